#include "widgets/modal_dialog.h"

#include "theme/theme.h"
#include "widgets/button_text.h"
#include "widgets/message_bar.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QCoroFuture>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

/// The room kept free around the content inside the scrolling part, so focus rings at its edges are
/// never clipped; the card's padding is that much smaller, so nothing moves.
constexpr int contentInset = 4;

/// The part of the card between title and buttons. It asks for the height its content needs at the
/// card's width (placeCard() tells it) and takes less when the card has to be lower than that: its
/// content then scrolls, and never gets squeezed out of its outlined boxes.
class DialogScrollArea : public QScrollArea
{
public:
    explicit DialogScrollArea(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("dialogScroll"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // No Tab stop of its own: the view follows the focused field.
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    void setNaturalHeight(int height)
    {
        if (height != m_naturalHeight) {
            m_naturalHeight = height;
            updateGeometry();
        }
    }

    QSize sizeHint() const override { return {widget() ? widget()->sizeHint().width() : 0, m_naturalHeight}; }
    QSize minimumSizeHint() const override
    {
        return {widget() ? widget()->minimumSizeHint().width() : 0, qMin(m_naturalHeight, 48)};
    }

private:
    int m_naturalHeight = 0;
};

/// What assistive technology sees of a dialog: a dialog, named after its title.
class DialogAccessible : public QAccessibleWidget
{
public:
    explicit DialogAccessible(ModalDialog* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<ModalDialog*>(widget())->title();
        return QAccessibleWidget::text(t);
    }
};

/// What assistive technology sees of the main window: while a dialog is open, only that dialog
/// (and the message bar, which stays above it); the screen behind the scrim is out of reach, as it
/// is for the mouse and the keyboard.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }

    int childCount() const override
    {
        if (!ModalDialog::topOpen(widget()))
            return QAccessibleWidget::childCount();
        return int(reachable().size());
    }

    QAccessibleInterface* child(int index) const override
    {
        if (!ModalDialog::topOpen(widget()))
            return QAccessibleWidget::child(index);
        const QList<QWidget*> shown = reachable();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!ModalDialog::topOpen(widget()))
            return QAccessibleWidget::indexOfChild(child);
        return child ? int(reachable().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> reachable() const
    {
        QList<QWidget*> shown = {ModalDialog::topOpen(widget())};
        for (MessageBar* bar : widget()->findChildren<MessageBar*>()) {
            if (bar->isShowing())
                shown.append(bar);
        }
        return shown;
    }
};

QAccessibleInterface* kitAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ModalDialog"))
        return new DialogAccessible(static_cast<ModalDialog*>(object));
    // The application's main window, asked for under its own class name (Qt's own view of a main
    // window would answer first under "QMainWindow").
    if (object && object->inherits("QMainWindow") && className == QLatin1String(object->metaObject()->className()))
        return new WindowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

/// Installed before the first window exists: the accessible view of an object is made once and kept.
const bool kitAccessibleInstalled = (QAccessible::installFactory(&kitAccessible), true);

} // namespace

ModalDialog::ModalDialog(QWidget* anchor)
    : QWidget(anchor->window())
    , m_window(anchor->window())
{
    Q_UNUSED(kitAccessibleInstalled);
    setObjectName(QStringLiteral("modalDialog"));
    setFocusPolicy(Qt::StrongFocus);
    hide();

    // The card is placed by placeCard(), not by a layout: its height is the height of its content
    // for its width, which nested box layouts do not pass on for wrapped texts.
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->installEventFilter(this);

    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(24 - contentInset, 22 - contentInset, 24 - contentInset, 16);
    cardLayout->setSpacing(16 - contentInset);
    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setProperty("kfRole", QStringLiteral("dialogTitle"));
    m_title->setFont(Theme::font(20));
    m_title->setWordWrap(true);
    m_title->setContentsMargins(contentInset, contentInset, contentInset, 0);
    m_title->hide();
    cardLayout->addWidget(m_title);
    // Title and buttons stay in view; what lies between them scrolls when the card cannot be as tall
    // as its content.
    m_scroll = new DialogScrollArea(m_card);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("dialogContent"));
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    m_content->setSpacing(12);
    m_scroll->setWidget(content);
    cardLayout->addWidget(m_scroll, 1);
    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(contentInset, 0, contentInset, 0);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    cardLayout->addSpacing(4 + contentInset);
    cardLayout->addLayout(m_buttons);
    // The content's own changes (a message shown under a field) resize the card too.
    content->installEventFilter(this);
    // Whatever takes the focus inside the content is scrolled into view: Tab, a click, or a form
    // that puts the focus on the field to correct.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_open && now)
            showInView(now);
    });

    m_window->installEventFilter(this);
}

ModalDialog::~ModalDialog()
{
    // Whoever waits for the answer must not wait forever: a dialog torn down while open says no.
    if (m_open)
        done(Rejected);
}

void ModalDialog::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString ModalDialog::title() const
{
    return m_title->text();
}

void ModalDialog::setCardWidth(int width)
{
    m_cardWidth = width;
    placeCard();
}

QRect ModalDialog::availableArea() const
{
    // The window may reach past the screen (a window larger than a small screen at a high scale):
    // the card keeps to the part of it that can be seen.
    QRect area = rect();
    if (const QScreen* screen = m_window->screen()) {
        const QRect shown = screen->availableGeometry();
        const QRect visible = area & QRect(mapFromGlobal(shown.topLeft()), shown.size());
        if (visible.width() >= 200 && visible.height() >= 120)
            area = visible;
    }
    return area;
}

void ModalDialog::placeCard()
{
    constexpr int margin = 24;
    const QRect area = availableArea();
    auto* cardLayout = static_cast<QVBoxLayout*>(m_card->layout());
    const int width = qMax(200, qMin(m_cardWidth, area.width() - 2 * margin));
    // The content's height at the width it gets inside the card (its border and padding off).
    const QMargins padding = cardLayout->contentsMargins();
    const int contentWidth = width - padding.left() - padding.right() - 2 * m_card->frameWidth();
    QLayout* content = m_content;
    static_cast<DialogScrollArea*>(m_scroll)->setNaturalHeight(
        content->hasHeightForWidth() ? content->totalHeightForWidth(contentWidth) : content->totalSizeHint().height());
    // "total": the card's own frame (its border) counts too.
    int height = cardLayout->hasHeightForWidth() ? cardLayout->totalHeightForWidth(width)
                                                 : cardLayout->totalSizeHint().height();
    height = qMin(height, qMax(120, area.height() - 2 * margin));
    m_card->setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

void ModalDialog::showInView(QWidget* focused)
{
    QWidget* content = m_scroll->widget();
    if (!content->isAncestorOf(focused))
        return;
    // The whole field (its label in the border and the message under it), not only the text box
    // inside it: the largest box around the focused widget that still fits the view.
    QWidget* shown = focused;
    const int room = m_scroll->viewport()->height();
    for (QWidget* up = focused->parentWidget(); up && up != content; up = up->parentWidget()) {
        if (up->height() > room)
            break;
        shown = up;
    }
    m_scroll->ensureWidgetVisible(shown, 0, contentInset);
}

void ModalDialog::resizeEvent(QResizeEvent* event)
{
    placeCard();
    QWidget::resizeEvent(event);
}

QPushButton* ModalDialog::addButton(const QString& text, ButtonRole role)
{
    auto* button = new QPushButton(literalButtonText(text), m_card);
    button->setCursor(Qt::PointingHandCursor);
    switch (role) {
    case ButtonRole::Cancel:
        button->setObjectName(QStringLiteral("dialogCancel"));
        connect(button, &QPushButton::clicked, this, &ModalDialog::reject);
        break;
    case ButtonRole::Confirm:
        button->setObjectName(QStringLiteral("dialogConfirm"));
        button->setProperty("kfRole", QStringLiteral("filled"));
        connect(button, &QPushButton::clicked, this, &ModalDialog::accept);
        break;
    case ButtonRole::Destructive:
        button->setObjectName(QStringLiteral("dialogConfirm"));
        button->setProperty("kfRole", QStringLiteral("destructive"));
        connect(button, &QPushButton::clicked, this, &ModalDialog::accept);
        break;
    }
    m_buttons->addWidget(button);
    return button;
}

void ModalDialog::cover()
{
    setGeometry(m_window->rect());
    placeCard();
}

QStringList ModalDialog::inputState() const
{
    QStringList state;
    for (const QLineEdit* edit : m_card->findChildren<QLineEdit*>())
        state.append(edit->text());
    for (const QPlainTextEdit* edit : m_card->findChildren<QPlainTextEdit*>())
        state.append(edit->toPlainText());
    for (const QComboBox* combo : m_card->findChildren<QComboBox*>())
        state.append(QString::number(combo->currentIndex()));
    return state;
}

bool ModalDialog::hasChanges() const
{
    return m_changed || (m_open && inputState() != m_openState);
}

QCoro::Task<void> ModalDialog::requestClose()
{
    if (!m_open || m_askingDiscard)
        co_return;
    if (!m_asksBeforeDiscard || !hasChanges()) {
        reject();
        co_return;
    }
    QPointer<ModalDialog> self(this);
    m_askingDiscard = true;
    const QString title = tr("Discard changes?");
    const QString text = tr("What you typed in this form will be lost.");
    const QString confirm = tr("Discard");
    const QString keep = tr("Keep Editing");
    const bool discard = co_await ConfirmDialog::ask(this, title, text, confirm, true, keep);
    if (!self)
        co_return;
    m_askingDiscard = false;
    if (discard)
        reject();
}

void ModalDialog::open()
{
    if (m_open)
        return;
    m_open = true;
    m_result = Rejected;
    m_previousFocus = m_window->focusWidget();
    m_openState = inputState();
    m_changed = false;
    cover();
    show();
    raise();
    announceReorder();
    // The window's message bar stays above every dialog, so what it says is never dimmed or hidden.
    for (MessageBar* bar : m_window->findChildren<MessageBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->isShowing())
            bar->raise();
    }
    // Focus goes where typing is expected: the first text input that takes typing, else the first
    // other input, else the first button — for a confirmation that is "Cancel", so a stray Enter
    // never confirms.
    const QList<QWidget*> focusable = focusableChildren();
    QWidget* first = nullptr;
    for (QWidget* w : focusable) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        auto* box = qobject_cast<QPlainTextEdit*>(w);
        if ((edit && !edit->isReadOnly()) || (box && !box->isReadOnly())) {
            first = w;
            break;
        }
    }
    for (QWidget* w : focusable) {
        if (!first && !qobject_cast<QPushButton*>(w))
            first = w;
    }
    if (!first && !focusable.isEmpty())
        first = focusable.first();
    (first ? first : static_cast<QWidget*>(this))->setFocus(Qt::PopupFocusReason);
}

QCoro::Task<int> ModalDialog::run()
{
    // A future rather than the finished signal: it is kept by the waiting coroutine, so the answer
    // arrives even when the dialog is destroyed while open.
    auto answer = std::make_shared<QPromise<int>>();
    answer->start();
    m_answer = answer;
    open();
    const int result = co_await answer->future();
    co_return result;
}

void ModalDialog::done(int result)
{
    if (!m_open)
        return;
    m_open = false;
    m_result = result;
    hide();
    announceReorder();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    if (auto answer = std::exchange(m_answer, nullptr)) {
        answer->addResult(result);
        answer->finish();
    }
    Q_EMIT finished(result);
    if (result == Accepted)
        Q_EMIT accepted();
    else
        Q_EMIT rejected();
}

void ModalDialog::announceReorder()
{
    // The window's accessible children change (the screen behind goes out of reach, or comes back).
    if (QAccessible::isActive()) {
        QAccessibleEvent event(m_window, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

ModalDialog* ModalDialog::topOpen(QWidget* anchor)
{
    ModalDialog* top = nullptr;
    const QObjectList& children = anchor->window()->children();
    for (QObject* child : children) {
        if (auto* dialog = qobject_cast<ModalDialog*>(child); dialog && dialog->isOpen())
            top = dialog; // later children are stacked higher
    }
    return top;
}

void ModalDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::current().scrim);
}

void ModalDialog::mousePressEvent(QMouseEvent* event)
{
    // A press on the scrim, outside the card, closes the dialog without an answer.
    if (!m_card->geometry().contains(event->position().toPoint()))
        requestClose();
    event->accept();
}

void ModalDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        requestClose();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && isAncestorOf(button)) {
            button->click();
            return;
        }
        if (m_default && m_default->isEnabled()) {
            m_default->click();
            return;
        }
        break;
    default:
        break;
    }
    event->accept(); // keys never fall through to the window under the scrim
}

QList<QWidget*> ModalDialog::focusableChildren() const
{
    QList<QWidget*> result;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // A widget whose focus goes to another (an editable drop-down's text field) is no stop of
        // its own: Tab would land on it and be sent back to where it came from.
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            result.append(w);
    }
    return result;
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    // Tab cycles inside the dialog and never reaches the window below.
    const QList<QWidget*> focusable = focusableChildren();
    if (focusable.isEmpty())
        return true;
    const int index = focusable.indexOf(QApplication::focusWidget());
    const int count = int(focusable.size());
    const int target = index < 0 ? (next ? 0 : count - 1) : (index + (next ? 1 : count - 1)) % count;
    focusable.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ModalDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize && m_open)
        cover();
    if ((watched == m_card || watched == m_scroll->widget()) && event->type() == QEvent::LayoutRequest && isVisible())
        placeCard();
    return QWidget::eventFilter(watched, event);
}

ConfirmDialog::ConfirmDialog(QWidget* anchor, const QString& title, const QString& text, const QString& confirmLabel,
    bool destructive, const QString& cancelLabel)
    : ModalDialog(anchor)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setTitle(title);
    m_text = new QLabel(text, card());
    m_text->setObjectName(QStringLiteral("dialogText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    contentLayout()->addWidget(m_text);
    addButton(cancelLabel.isEmpty() ? tr("Cancel") : cancelLabel, ButtonRole::Cancel);
    addButton(confirmLabel, destructive ? ButtonRole::Destructive : ButtonRole::Confirm);
}

QString ConfirmDialog::text() const
{
    return m_text->text();
}

QCoro::Task<bool> ConfirmDialog::ask(
    QWidget* anchor, QString title, QString text, QString confirmLabel, bool destructive, QString cancelLabel)
{
    auto* dialog = new ConfirmDialog(anchor, title, text, confirmLabel, destructive, cancelLabel);
    // The window may go (and take the dialog with it) before the answer is delivered.
    QPointer<ConfirmDialog> guard(dialog);
    const int result = co_await dialog->run();
    if (guard)
        guard->deleteLater();
    co_return result == Accepted;
}
