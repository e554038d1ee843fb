/*
 * Lays out a fixed-height bar with a back button at the left and a container of action buttons at
 * the right, and paints the title itself in the gap the stretch leaves between them. Because the
 * title is no child widget, its place is worked out from the geometry of those two at each
 * repaint, and a change to the text or to the back button has to call update().
 */
#include "widgets/title_bar.h"

#include "theme/theme.h"
#include "widgets/button_text.h"
#include "widgets/material_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int barHeight = 56;
}

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(barHeight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setProperty("kfRole", QStringLiteral("appBarBack"));
    m_back->setIcon(MaterialIcon::icon(QStringLiteral("arrow_back"), Theme::current().onAppBar));
    m_back->setIconSize(QSize(24, 24));
    m_back->setToolTip(tr("Back (Esc)"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setVisible(false);
    connect(m_back, &QToolButton::clicked, this, &TitleBar::backRequested);
    layout->addWidget(m_back);

    layout->addStretch(1);

    m_actions = new QWidget(this);
    m_actionsLayout = new QHBoxLayout(m_actions);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(4);
    layout->addWidget(m_actions);
}

void TitleBar::setTitle(const QString& title)
{
    m_title = title;
    // The title is only painted, so a screen reader gets it from here.
    setAccessibleName(title);
    update();
}

void TitleBar::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
    update();
}

bool TitleBar::isBackVisible() const
{
    // isHidden() tells the button's own setting; isVisible() would also be false while the bar's
    // window is not yet shown.
    return !m_back->isHidden();
}

QToolButton* TitleBar::addAction(const QString& iconName, const QString& label)
{
    auto* button = new QToolButton(m_actions);
    button->setProperty("kfRole", QStringLiteral("appBarAction"));
    button->setIcon(MaterialIcon::icon(iconName, Theme::current().onAppBar, 20));
    button->setIconSize(QSize(20, 20));
    button->setText(literalButtonText(label));
    button->setToolButtonStyle(label.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    m_actionsLayout->addWidget(button);
    return button;
}

QSize TitleBar::sizeHint() const
{
    return {320, barHeight};
}

QRect TitleBar::titleRect() const
{
    // With the back button at x 8 and 40 wide, right() is 47 and the title starts at 59; without
    // it the title starts at 20.
    const int left = isBackVisible() ? m_back->geometry().right() + 12 : 20;
    const int right = m_actions->geometry().left() - 8;
    // Wide actions in a narrow bar can leave less than nothing, which becomes a width of zero.
    return QRect(left, 0, qMax(0, right - left), height());
}

void TitleBar::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.fillRect(rect(), c.appBar);
    p.setFont(Theme::font(FontSize::appBarTitle, QFont::Bold));
    p.setPen(c.onAppBar);
    const QRect r = titleRect();
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_title, Qt::ElideRight, r.width()));
}

void TitleBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}
