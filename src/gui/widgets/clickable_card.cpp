/*
 * Lays out and paints a card button in three looks, whose sizes come from one table, metricsOf.
 * Labels show the texts, but the icons are only reserved as empty slots in the layout: paintEvent
 * draws them into the slots' geometry, so their colours follow the theme and the enabled state.
 * Text colours are fixed strings in the labels' stylesheets, so restyle must run again after each
 * theme or enabled change. The clickable flag gates the mouse, the Enter key, the hover tint and
 * the focus ring together.
 */
#include "widgets/clickable_card.h"

#include "theme/theme.h"
#include "widgets/button_text.h"
#include "widgets/material_icon.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int shadowMargin = 3;
constexpr double disabledOpacity = 0.38;

// The sizes of one look in logical pixels. Margins of the raised looks include shadowMargin, since
// their card is painted that far inside the widget; `minimum` is a floor under both size hints.
struct Metrics
{
    QMargins margins;
    int spacing;
    int iconSlot; ///< the room of the leading icon (Navigation: its tile)
    int iconSize;
    int trailingSize;
    qreal radius;
    QSize minimum;
};

Metrics metricsOf(ClickableCard::Look look)
{
    switch (look) {
    case ClickableCard::Look::Navigation:
        // The floor is 48 + 2 * (16 + 3) = 86 px high. With an icon the layout already asks for 19
        // + 48 + 21 = 88 px, so the floor counts for cards without one.
        return {QMargins(shadowMargin + 16, shadowMargin + 16, shadowMargin + 16, shadowMargin + 18), 16, 48, 26, 22, 8,
            QSize(200, 48 + 2 * (16 + shadowMargin))};
    case ClickableCard::Look::Filled:
        return {QMargins(shadowMargin + 18, shadowMargin + 14, shadowMargin + 16, shadowMargin + 16), 14, 30, 30, 20,
            12, QSize(200, 76)};
    case ClickableCard::Look::Row:
        break;
    }
    // A Row paints no shadow, so its margins leave shadowMargin out. The default QSize is (-1,
    // -1), which makes expandedTo keep the layout's own size, and the trailing size is 0 because a
    // Row's end belongs to the control from setTrailing.
    return {QMargins(16, 12, 16, 12), 16, 24, 24, 0, 8, QSize()};
}

// Relative luminance from 0 (black) to 1 (white): each sRGB channel is made linear before
// weighting, so a grey of 0.5 counts as about 0.21, not 0.5. Alpha is ignored.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor blend(const QColor& a, const QColor& b, double amountOfA)
{
    return QColor::fromRgbF(float(a.redF() * amountOfA + b.redF() * (1 - amountOfA)),
        float(a.greenF() * amountOfA + b.greenF() * (1 - amountOfA)),
        float(a.blueF() * amountOfA + b.blueF() * (1 - amountOfA)));
}

// An empty, fixed-size square that holds room in the layout. It lets the mouse through, so the
// card beneath still gets hover and presses there.
QWidget* slot(int size, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setFixedSize(size, size);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

} // namespace

// The order of the arguments does not matter, as the lighter colour goes on top: white and black
// give 1.05 / 0.05 = 21, equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The shadow goes from the widest, faintest layer to the narrowest, and the fill covers its
// middle. At elevation 3 the first layer has 0.45 / 3 = 0.15 of the shadow's alpha and reaches 3
// px below `rect`, so callers must leave that room inside the widget. Elevation 0 skips the loop
// and draws a flat card. The painter's state is restored for the caller.
void paintCard(QPainter& p, const QRectF& rect, qreal radius, int elevation, const QColor& fill, const QColor& border)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& c = Theme::current();
    // A soft shadow from a few widening, fading outlines below the card: elevation without the cost
    // (and the blur at small sizes) of a graphics effect.
    for (int i = elevation; i >= 1; --i) {
        QColor shade = c.shadow;
        shade.setAlphaF(float(c.shadow.alphaF() * (0.45 / i)));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(rect.adjusted(-i * 0.5, i * 0.5, i * 0.5, i * 1.0), radius + i * 0.5, radius + i * 0.5);
    }
    p.setBrush(fill);
    // An invalid colour, the default, means no border.
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

// The order matters: the row is filled from left to right, so the trailing slot must be added
// after the texts, and restyle comes last because it uses both labels.
ClickableCard::ClickableCard(Look look, std::optional<QColor> accent, const QString& iconName, const QString& title,
    const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_accent(accent)
    , m_iconName(iconName)
{
    // Only the button's text is doubled, to keep setText from making a shortcut of an ampersand.
    // The label gets the plain title, which is also what title() returns.
    setText(literalButtonText(title));
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    const Metrics m = metricsOf(look);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(m.margins);
    m_row->setSpacing(m.spacing);
    // Without an icon there is no slot, so the texts start at the left margin and paintEvent skips
    // the icon.
    if (!iconName.isEmpty()) {
        m_iconSlot = slot(m.iconSlot, this);
        m_row->addWidget(m_iconSlot, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(look == Look::Filled ? 3 : 2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setFont(look == Look::Navigation ? Theme::font(16, QFont::Bold)
            : look == Look::Filled            ? Theme::font(FontSize::bodyLarge, QFont::Bold)
                                              : Theme::font(FontSize::bodyLarge, QFont::DemiBold));
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("cardSubtitle"));
    m_subtitle->setFont(Theme::font(FontSize::small));
    for (QLabel* label : {m_title, m_subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    m_row->addLayout(texts, 1);
    if (look == Look::Navigation)
        setTrailingIcon(QStringLiteral("chevron_right"));

    setClickable(true);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &ClickableCard::restyle);
    restyle();
}

// `onTap` must hold a function, since calling an empty std::function throws. The card is the
// connection's context, so the callback goes away with it.
ClickableCard* ClickableCard::navigation(std::optional<QColor> accent, const QString& iconName, const QString& title,
    const QString& subtitle, std::function<void()> onTap, QWidget* parent)
{
    auto* card = new ClickableCard(Look::Navigation, accent, iconName, title, subtitle, parent);
    connect(card, &ClickableCard::clicked, card, [onTap = std::move(onTap)] { onTap(); });
    return card;
}

QString ClickableCard::title() const
{
    return m_title->text();
}

QString ClickableCard::subtitle() const
{
    return m_subtitle->text();
}

void ClickableCard::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // Kept equal to the label, or a screen reader would go on reading the old subtitle.
    setAccessibleDescription(subtitle);
}

// The slot is made once, for the first name that is not empty; later calls only swap the icon. An
// empty name then draws nothing but keeps the room.
void ClickableCard::setTrailingIcon(const QString& iconName)
{
    m_trailingIconName = iconName;
    if (!m_trailingSlot && !iconName.isEmpty()) {
        m_trailingSlot = slot(metricsOf(m_look).trailingSize, this);
        m_row->addWidget(m_trailingSlot, 0, Qt::AlignVCenter);
    }
    update();
}

// `control` must not be null. Each call appends to the row, so a second control stands beside the
// first and does not replace it.
void ClickableCard::setTrailing(QWidget* control)
{
    control->setParent(this);
    m_row->addWidget(control, 0, Qt::AlignVCenter);
}

void ClickableCard::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QColor ClickableCard::accentColor() const
{
    const ThemeColors& c = Theme::current();
    if (m_look == Look::Filled) {
        // White text on the fill must read at 4.5:1 whatever the accent: darken the light ones.
        QColor fill = m_accent ? *m_accent : Theme::light().primary;
        // Each round divides the colour's HSV value by 1.06. Against white text even a pure white
        // fill passes after 14 rounds (about 4.9:1), so the limit of 20 merely bounds the loop.
        for (int i = 0; i < 20 && contrastRatio(fill, Accent::onAccent) < 4.5; ++i)
            fill = fill.darker(106);
        return fill;
    }
    if (!m_accent)
        return c.primary;
    // The fixed accents are dark shades; on the dark surface they need more light to be seen.
    return c.dark ? m_accent->lighter(150) : *m_accent;
}

QSize ClickableCard::sizeHint() const
{
    return layout()->sizeHint().expandedTo(metricsOf(m_look).minimum);
}

QSize ClickableCard::minimumSizeHint() const
{
    return layout()->minimumSize().expandedTo(metricsOf(m_look).minimum);
}

// The area that is painted and that takes clicks, shared by paintEvent and hitButton. A raised
// card in a 200 x 76 widget is 194 x 70 at (3, 2); a Row has no card, and this is where its tint
// and ring go.
QRectF ClickableCard::cardRect() const
{
    if (m_look == Look::Row)
        return QRectF(rect()).adjusted(4, 2, -4, -2);
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin - 1, -shadowMargin, -shadowMargin - 1);
}

// QAbstractButton asks this before it reacts to the mouse, so a click in the shadow margin, or on
// a card that is not clickable, does not press it.
bool ClickableCard::hitButton(const QPoint& pos) const
{
    return m_clickable && cardRect().contains(pos);
}

void ClickableCard::restyle()
{
    // Labels follow the application stylesheet, which has no disabled text colour of its own, so the
    // text colours (and the dimming of a disabled card) are set here.
    const ThemeColors& c = Theme::current();
    const double opacity = isEnabled() ? 1.0 : disabledOpacity;
    QColor title = Theme::withAlpha(c.onSurface, opacity);
    QColor subtitle = Theme::withAlpha(c.onSurfaceVariant, opacity);
    if (m_look == Look::Filled) {
        // The fill fades when disabled; the white text stays whole so it still reads.
        title = Accent::onAccent;
        subtitle = Accent::onAccent;
    }
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(title)));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(subtitle)));
    update();
}

void ClickableCard::changeEvent(QEvent* event)
{
    // This also arrives when a parent is disabled or enabled, so the texts dim along with a whole
    // form.
    if (event->type() == QEvent::EnabledChange)
        restyle();
    QAbstractButton::changeEvent(event);
}

// Paints from back to front: card, state tint, focus ring, icons. The labels are child widgets and
// come on top of all of it.
void ClickableCard::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    const Metrics m = metricsOf(m_look);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const QColor accent = accentColor();
    const qreal dpr = devicePixelRatioF();

    QColor iconColor = accent;
    QColor trailingColor = c.onSurfaceVariant;
    QColor stateColor = c.primary;
    switch (m_look) {
    case Look::Navigation:
        paintCard(p, card, m.radius, 2, c.surface, c.dark ? c.outlineVariant : QColor());
        break;
    case Look::Filled:
        // Disabled: the colour fades into the page, so a busy layer's spinner is the only thing that
        // looks alive.
        paintCard(p, card, m.radius, isEnabled() ? (isDown() ? 1 : 3) : 0,
            isEnabled() ? accent : blend(accent, c.background, 0.45));
        iconColor = Accent::onAccent;
        trailingColor = Theme::withAlpha(Accent::onAccent, 0.86);
        stateColor = Accent::onAccent;
        break;
    case Look::Row:
        if (!isEnabled())
            iconColor = Theme::withAlpha(accent, disabledOpacity);
        break;
    }

    // State layers as in Material: a faint tint on hover, a stronger one while pressed or focused.
    const bool focusRing = m_clickable && isEnabled() && hasFocus() && m_keyboardFocus;
    // The first match wins, so pressing beats hover and hover beats keyboard focus.
    const double state = !m_clickable || !isEnabled() ? 0.0
        : isDown()                                    ? 0.12
        : underMouse()                                ? 0.06
        : focusRing                                   ? 0.10
                                                      : 0.0;
    if (state > 0) {
        p.setPen(Qt::NoPen);
        // On a Filled card the tint is stronger: pressed gives 0.12 * 1.3 = 0.156.
        p.setBrush(Theme::withAlpha(stateColor, m_look == Look::Filled ? state * 1.3 : state));
        p.drawRoundedRect(card, m.radius, m.radius);
    }
    if (focusRing) {
        p.setPen(QPen(c.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        // Filled puts the ring just outside its coloured fill; the other looks keep it inside the
        // card's edge.
        const QRectF ring = m_look == Look::Filled ? card.adjusted(-1, -1, 1, 1) : card.adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, m.radius, m.radius);
    }

    if (m_iconSlot) {
        const QRect slotRect = m_iconSlot->geometry();
        if (m_look == Look::Navigation) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withAlpha(accent, 0.12));
            p.drawRoundedRect(slotRect, 12, 12);
        }
        // QRect::center() rounds down for even sizes, hence the + 1: in a 48 px slot at 0 the
        // centre is 23, and a 26 px icon starts at 23 - 13 + 1 = 11, with 11 px left on both
        // sides.
        const QRect iconRect(slotRect.center().x() - m.iconSize / 2 + 1, slotRect.center().y() - m.iconSize / 2 + 1,
            m.iconSize, m.iconSize);
        p.drawPixmap(iconRect, MaterialIcon::pixmap(m_iconName, iconColor, m.iconSize, dpr));
    }
    if (m_trailingSlot && !m_trailingIconName.isEmpty()) {
        p.drawPixmap(
            m_trailingSlot->geometry(), MaterialIcon::pixmap(m_trailingIconName, trailingColor, m.trailingSize, dpr));
    }
}

void ClickableCard::focusInEvent(QFocusEvent* event)
{
    // Focus from a click or any other reason clears the flag, so the ring goes away.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ClickableCard::keyPressEvent(QKeyEvent* event)
{
    // Enter is handled here, while Space and the rest go to the base class. click() does nothing
    // on a disabled card.
    if (m_clickable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
