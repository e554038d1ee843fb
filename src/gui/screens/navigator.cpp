#include "screens/navigator.h"

#include "screens/screen.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

Navigator::Navigator(QStackedWidget* stack, QObject* parent)
    : QObject(parent)
    , m_stack(stack)
{
    // Shortcuts of the stack only: inside a dialog over the window, Escape belongs to the dialog.
    // The platform's Back key is often Alt+Left already; two shortcuts on one key would both go dead.
    QList<QKeySequence> keys{QKeySequence(Qt::ALT | Qt::Key_Left)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Back)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    for (const QKeySequence& key : std::as_const(keys)) {
        auto* shortcut = new QShortcut(key, stack);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &Navigator::back);
    }
    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), stack);
    escapeKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escapeKey, &QShortcut::activated, this, &Navigator::escape);
    // Which Escape belongs to an open list is known only while the key is delivered.
    qApp->installEventFilter(this);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && !m_escapeForPopup
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && QApplication::activePopupWidget()) {
        // The key is delivered (to the list, then perhaps to the window's shortcut) before the
        // event loop turns again: until then it is the list's.
        m_escapeForPopup = true;
        QTimer::singleShot(0, this, [this] { m_escapeForPopup = false; });
    }
    return QObject::eventFilter(watched, event);
}

bool Navigator::escape()
{
    // A drop-down list that is open takes the key: it closes, and nothing else happens. The list may
    // have closed itself on the same key before the window's shortcut is asked (the window system
    // delivers it to the list first), so the key pressed over an open list is remembered too.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    if (m_escapeForPopup)
        return true;
    if (Screen* screen = top(); screen && screen->handleEscape())
        return true;
    return back();
}

void Navigator::push(Screen* screen)
{
    screen->titleBar()->setBackVisible(m_stack->count() > 0);
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    screen->setFocus(Qt::OtherFocusReason);
    Q_EMIT changed();
}

bool Navigator::back()
{
    if (m_stack->count() <= 1)
        return false;
    QWidget* leaving = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(leaving);
    m_stack->setCurrentIndex(m_stack->count() - 1);
    // Deleted later: back() may run from a slot of the leaving screen's own title bar.
    leaving->hide();
    leaving->deleteLater();
    if (QWidget* now = m_stack->currentWidget())
        now->setFocus(Qt::OtherFocusReason);
    Q_EMIT changed();
    return true;
}

Screen* Navigator::top() const
{
    return qobject_cast<Screen*>(m_stack->currentWidget());
}

int Navigator::depth() const
{
    return m_stack->count();
}
