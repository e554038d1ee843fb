/*
 * Builds a filled button from child labels in a layout and paints everything behind them itself.
 * The constructor fixes the icons and texts, while paintEvent takes the card, the state tint and
 * the focus ring from the current theme and button state. focusInEvent records how focus arrived,
 * and paintEvent reads that record to decide on the ring. The button's own text is never painted:
 * the labels show the words.
 */
#include "widgets/card_button.h"

#include "theme/theme.h"
#include "widgets/button_text.h"
#include "widgets/material_icon.h"
#include "widgets/nav_card.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int shadowMargin = 3;
constexpr int radius = 12;

QColor blend(const QColor& a, const QColor& b, double amountOfA)
{
    return QColor::fromRgbF(float(a.redF() * amountOfA + b.redF() * (1 - amountOfA)),
        float(a.greenF() * amountOfA + b.greenF() * (1 - amountOfA)),
        float(a.blueF() * amountOfA + b.blueF() * (1 - amountOfA)));
}

QLabel* whiteLabel(const QString& text, const QFont& font, double opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    // Plain text, so that a title with markup-like characters is shown as written and not detected
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(Theme::css(Theme::withAlpha(Accent::onAccent, opacity))));
    return label;
}

} // namespace

CardButton::CardButton(std::optional<QColor> color, const QString& iconName, const QString& title,
    const QString& subtitle, const QString& trailingIconName, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Doubled because setText derives a shortcut from a single ampersand; the label and the
    // accessible name take the title as it is.
    setText(literalButtonText(title));
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(shadowMargin + 18, shadowMargin + 14, shadowMargin + 16, shadowMargin + 16);
    row->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcon::pixmap(iconName, Accent::onAccent, 30));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = whiteLabel(title, Theme::font(FontSize::bodyLarge, QFont::Bold), 1.0, this);
    m_subtitle = whiteLabel(subtitle, Theme::font(FontSize::small), 0.82, this);
    texts->addWidget(titleLabel);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    auto* trailing = new QLabel(this);
    trailing->setPixmap(MaterialIcon::pixmap(trailingIconName, Theme::withAlpha(Accent::onAccent, 0.86), 20));
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    // The labels cover much of the button, so presses over them must pass through to it.
    for (QLabel* label : {icon, titleLabel, m_subtitle, trailing})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor CardButton::color() const
{
    return m_color ? *m_color : Theme::light().primary;
}

QString CardButton::subtitle() const
{
    return m_subtitle->text();
}

QSize CardButton::sizeHint() const
{
    return layout()->sizeHint().expandedTo(QSize(280, 76));
}

QSize CardButton::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(200, 76));
}

void CardButton::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 280 x 76 widget gives a 274 x 70 card at (3, 2), which leaves 4 px below it for the
    // shadow.
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin - 1, -shadowMargin, -shadowMargin - 1);
    // Disabled: the colour fades into the page, so a busy layer's spinner is the only thing that
    // looks alive.
    QColor fill = color();
    if (!isEnabled())
        fill = blend(fill, c.background, 0.45);
    paintCard(p, card, radius, isEnabled() ? (isDown() ? 1 : 3) : 0, fill);
    const bool focusRing = hasFocus() && m_keyboardFocus;
    // The first match wins: a pressed card takes 0.16 even under the mouse, and hover's 0.08 comes
    // before the focus tint.
    const double state = !isEnabled() ? 0.0 : isDown() ? 0.16 : underMouse() ? 0.08 : focusRing ? 0.12 : 0.0;
    if (state > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(Accent::onAccent, state));
        p.drawRoundedRect(card, radius, radius);
    }
    if (focusRing) {
        p.setPen(QPen(c.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen runs 1 px outside the card, so the ring covers the 2 px around it and still
        // fits the margin.
        p.drawRoundedRect(card.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

void CardButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CardButton::keyPressEvent(QKeyEvent* event)
{
    // click() does nothing while the button is disabled; Space is left to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
