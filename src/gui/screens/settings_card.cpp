/*
 * Stacks rows in one column and paints the card behind them by hand, with the column's margins
 * keeping the rows clear of the shadow.
 */
#include "screens/settings_card.h"

#include "theme/theme.h"
#include "widgets/clickable_card.h"
#include "widgets/divider.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int shadowMargin = 3;

} // namespace

SettingsCard::SettingsCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("settingsCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_column = new QVBoxLayout(this);
    // Room for the shadow around the card, plus a little air above the first and below the last row.
    m_column->setContentsMargins(shadowMargin, shadowMargin + 4, shadowMargin, shadowMargin + 6);
    m_column->setSpacing(0);
}

void SettingsCard::addRow(QWidget* row)
{
    // Content added through column() counts too, so a row that follows it gets a divider.
    if (m_column->count() > 0)
        m_column->addWidget(new Divider(this, 16));
    row->setParent(this);
    m_column->addWidget(row);
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    // Shifted up by one pixel to leave more room for the shadow below: a 100 by 60 widget gets a
    // 94 by 54 card at (3, 2).
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin - 1, -shadowMargin, -shadowMargin - 1);
    paintCard(p, card, 12, 2, c.surface, c.dark ? c.outlineVariant : QColor());
}
