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
    m_actions.append(button);
    return button;
}

void Screen::setBusy(bool busy, const QString& label)
{
    if (!m_overlay)
        m_overlay = new BusyOverlay(m_body);
    m_busy = busy;
    m_overlay->setBusy(busy, label);
    for (QToolButton* action : std::as_const(m_actions))
        action->setEnabled(!busy);
    Q_EMIT busyChanged(busy);
}
