/*
 * Paints a clickable card by hand on top of QAbstractButton, which supplies the press state and
 * clicked(). Two child labels carry the texts; the margins of their layout leave room for the tile
 * and the chevron that paintEvent() draws, so margins, size hints and paint positions rest on the
 * constants below and must change together. cardRect() is the visible card inside the widget, used
 * for both painting and hit testing.
 */
#include "widgets/nav_card.h"

#include "theme/theme.h"
#include "widgets/button_text.h"
#include "widgets/material_icon.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int shadowMargin = 3;
constexpr int tileSize = 48;
constexpr int cardIconSize = 26;
constexpr int padding = 16;
} // namespace

// Draws the shadow, then the surface over it. With `elevation` 0 there is no shadow, and an
// invalid `border` means no outline. The shadow reaches `elevation` pixels below `rect` and half
// of that to each side, so the caller must leave that room.
void paintCard(QPainter& p, const QRectF& rect, qreal radius, int elevation, const QColor& fill, const QColor& border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& c = Theme::current();
    // A soft shadow from a few widening, fading outlines below the card: elevation without the cost
    // (and the blur at small sizes) of a graphics effect.
    for (int i = elevation; i >= 1; --i) {
        // With elevation 2 the wider shape comes first at 0.225 of the shadow's alpha, then the
        // narrower one at 0.45; they add up where they overlap, so the shade is darkest next to
        // the card.
        QColor shade = c.shadow;
        shade.setAlphaF(float(c.shadow.alphaF() * (0.45 / i)));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(rect.adjusted(-i * 0.5, i * 0.5, i * 0.5, i * 1.0), radius + i * 0.5, radius + i * 0.5);
    }
    p.setBrush(fill);
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

NavCard::NavCard(std::optional<QColor> accent, const QString& iconName, const QString& title, const QString& subtitle,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_accent(accent)
    , m_iconName(iconName)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setText(literalButtonText(title));
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto* row = new QHBoxLayout(this);
    // Left 3 + 16 + 48 + 16 = 83 px puts the texts 16 px to the right of the tile; right 3 + 16 +
    // 28 = 47 px keeps them clear of the chevron.
    row->setContentsMargins(shadowMargin + padding + tileSize + 16, shadowMargin + padding, shadowMargin + padding + 28,
        shadowMargin + padding + 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("navCardTitle"));
    m_title->setFont(Theme::font(16, QFont::Bold));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("navCardSubtitle"));
    m_subtitle->setProperty("kfRole", QStringLiteral("secondary"));
    m_subtitle->setFont(Theme::font(FontSize::small));
    m_subtitle->setWordWrap(true);
    for (QLabel* label : {m_title, m_subtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
}

QString NavCard::title() const
{
    return m_title->text();
}

QString NavCard::subtitle() const
{
    return m_subtitle->text();
}

QColor NavCard::accentColor() const
{
    if (!m_accent)
        return Theme::current().primary;
    // The fixed accents are dark shades; on the dark surface they need more light to be seen.
    return Theme::current().dark ? m_accent->lighter(150) : *m_accent;
}

QSize NavCard::sizeHint() const
{
    QSize s = QAbstractButton::sizeHint().expandedTo(layout()->sizeHint());
    // At least 48 + 2 * 19 + 2 = 88 px, so that a card with short texts still has room for the
    // tile.
    s.setHeight(qMax(s.height(), tileSize + 2 * (padding + shadowMargin) + 2));
    return s;
}

QSize NavCard::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(QSize(200, tileSize + 2 * (padding + shadowMargin)));
}

QRect NavCard::cardRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin - 1, -shadowMargin, -shadowMargin - 1);
}

bool NavCard::hitButton(const QPoint& pos) const
{
    // A press in the margin kept for the shadow does not count.
    return cardRect().contains(pos);
}

void NavCard::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect();
    paintCard(p, card, 8, 2, c.surface, c.dark ? c.outlineVariant : QColor());

    // State layers as in Material: a faint tint on hover, a stronger one while pressed or focused.
    const bool focusRing = hasFocus() && m_keyboardFocus;
    // The first match wins: a focused card under the mouse gets 0.06, not 0.10, but keeps its
    // ring.
    double state = isDown() ? 0.12 : (underMouse() ? 0.06 : (focusRing ? 0.10 : 0.0));
    if (state > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(c.primary, state));
        p.drawRoundedRect(card, 8, 8);
    }
    if (focusRing) {
        p.setPen(QPen(c.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 8, 8);
    }

    const QColor accent = accentColor();
    // QRect::center() rounds down for even heights, hence the + 1: a card on rows 2 to 83 has
    // centre 42, and 42 - 24 + 1 = 19 puts the tile on rows 19 to 66, with 17 px above and below.
    const QRect tile(card.left() + padding, card.center().y() - tileSize / 2 + 1, tileSize, tileSize);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withAlpha(accent, 0.12));
    p.drawRoundedRect(tile, 12, 12);
    const QRect iconRect(
        tile.center().x() - cardIconSize / 2 + 1, tile.center().y() - cardIconSize / 2 + 1, cardIconSize, cardIconSize);
    p.drawPixmap(iconRect, MaterialIcon::pixmap(m_iconName, accent, cardIconSize, devicePixelRatioF()));

    const QRect chevron(card.right() - padding - 20, card.center().y() - 11, 22, 22);
    p.drawPixmap(
        chevron, MaterialIcon::pixmap(QStringLiteral("chevron_right"), c.onSurfaceVariant, 22, devicePixelRatioF()));
}

void NavCard::focusInEvent(QFocusEvent* event)
{
    // Focus from a click or from code clears the flag, so no ring is drawn for it.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void NavCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shows the press and emits clicked() a moment later; Space is left to the base class.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
