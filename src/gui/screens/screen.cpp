#include "screens/screen.h"

#include "screens/navigator.h"
#include "widgets/busy_overlay.h"
#include "widgets/title_bar.h"

#include <QToolButton>
#include <QVBoxLayout>

Screen::Screen(ScreenContext& context, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    // The screen itself takes the focus when shown, so no control looks selected before the person
    // picks one, and the navigator's Escape and Alt+Left work at once.
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar = new TitleBar(this);
    m_titleBar->setTitle(title);
    connect(m_titleBar, &TitleBar::backRequested, this, [this] { m_context.navigator.back(); });
    column->addWidget(m_titleBar);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("screenBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    column->addWidget(m_body, 1);
}

Screen::~Screen() = default;

void Screen::setTitle(const QString& title)
{
    m_titleBar->setTitle(title);
}

QString Screen::title() const
{
    return m_titleBar->title();
}

QToolButton* Screen::addAction(const QString& iconName, const QString& label)
{
    QToolButton* button = m_titleBar->addAction(iconName, label);
    disableWhileBusy(button);
    return button;
}

void Screen::disableWhileBusy(QWidget* control)
{
    m_busyDisabled.append(control);
    if (m_busy)
        control->setEnabled(false);
}

void Screen::setBusy(bool busy, const QString& label)
{
    if (!m_overlay)
        m_overlay = new BusyOverlay(m_body);
    m_busy = busy;
    // The overlay takes the focus before the controls are disabled, and gives it back after they
    // are enabled again, so the focus never wanders off (and a scrolling page never jumps).
    if (busy)
        m_overlay->setBusy(true, label);
    for (const QPointer<QWidget>& control : std::as_const(m_busyDisabled)) {
        if (control)
            control->setEnabled(!busy);
    }
    if (!busy)
        m_overlay->setBusy(false, label);
    Q_EMIT busyChanged(busy);
}

BusyScope Screen::busy(const QString& label)
{
    return BusyScope(this, [this, label](bool on) { setBusy(on, label); });
}

QCoro::Task<void> Screen::track(QCoro::Task<void> operation)
{
    QPointer<Screen> self(this);
    try {
        co_await operation;
    } catch (...) {
        // The operations report their own failures; an escaped one still ends the operation.
    }
    if (self)
        Q_EMIT operationFinished();
}
