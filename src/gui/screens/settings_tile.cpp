/*
 * Builds one settings row as a button whose visible content is child labels in a layout, while the
 * button itself paints only the hover, press and focus highlight. Colouring of the labels and icon
 * happens in restyle(), which the constructor, a theme change and an enabled change all lead to.
 * The m_clickable flag is shared by painting, mouse hit testing and the Return key, so
 * setClickable() switches them together.
 */
#include "screens/settings_tile.h"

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

namespace {
constexpr int leadingIconSize = 24;
// The same 0.38 that Theme uses for disabled text in its palette and stylesheet; change them
// together so that dimmed rows match other disabled widgets.
constexpr double disabledOpacity = 0.38;
} // namespace

SettingsTile::SettingsTile(
    const QString& iconName, const QColor& accent, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_accent(accent)
{
    // The button's own text is not painted, because paintEvent() draws just the highlight; the
    // visible title is the m_title label.
    setText(literalButtonText(title));
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    // Makes Qt repaint the tile when the pointer enters or leaves, which the underMouse() test in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 12, 16, 12);
    m_row->setSpacing(16);
    if (!iconName.isEmpty()) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(leadingIconSize, leadingIconSize);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("tileTitle"));
    m_title->setFont(Theme::font(FontSize::bodyLarge, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    m_subtitle->setFont(Theme::font(FontSize::small));
    m_subtitle->setWordWrap(true);
    for (QLabel* label : {m_title, m_subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    m_row->addLayout(texts, 1);

    setClickable(true);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &SettingsTile::restyle);
    // Has to come after the labels are created, since restyle() dereferences m_title and
    // m_subtitle; m_icon may stay null.
    restyle();
}

QString SettingsTile::title() const
{
    return m_title->text();
}

QString SettingsTile::subtitle() const
{
    return m_subtitle->text();
}

void SettingsTile::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    setAccessibleDescription(subtitle);
}

// `control` must not be null. A second call adds another control to the right of the first instead
// of replacing it.
void SettingsTile::setTrailing(QWidget* control)
{
    control->setParent(this);
    m_row->addWidget(control, 0, Qt::AlignVCenter);
}

void SettingsTile::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

QSize SettingsTile::sizeHint() const
{
    return layout()->sizeHint();
}

QSize SettingsTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool SettingsTile::hitButton(const QPoint& pos) const
{
    return m_clickable && rect().contains(pos);
}

void SettingsTile::restyle()
{
    // Labels follow the application stylesheet, which has no disabled text colour of its own, so
    // the dimming of a disabled row is set here.
    const ThemeColors& c = Theme::current();
    const double opacity = isEnabled() ? 1.0 : disabledOpacity;
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::withAlpha(c.onSurface, opacity))));
    m_subtitle->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::css(Theme::withAlpha(c.onSurfaceVariant, opacity))));
    if (m_icon) {
        // The fixed accents are dark shades; on the dark surface they need more light to be seen.
        const QColor accent = c.dark ? m_accent.lighter(150) : m_accent;
        m_icon->setPixmap(MaterialIcon::pixmap(m_iconName, Theme::withAlpha(accent, opacity), leadingIconSize));
    }
    update();
}

void SettingsTile::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        restyle();
    QAbstractButton::changeEvent(event);
}

void SettingsTile::paintEvent(QPaintEvent*)
{
    if (!m_clickable || !isEnabled())
        return;
    const ThemeColors& c = Theme::current();
    const bool focusRing = hasFocus() && m_keyboardFocus;
    // Pressed wins over hovered, and hovered over focused. A focus ring implies a state of at
    // least 0.06, so the early return below cannot drop the ring.
    const double state = isDown() ? 0.12 : (underMouse() ? 0.06 : (focusRing ? 0.10 : 0.0));
    if (state <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(focusRing ? QPen(c.focusRing, 2) : QPen(Qt::NoPen));
    p.setBrush(Theme::withAlpha(c.primary, state));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
}

void SettingsTile::focusInEvent(QFocusEvent* event)
{
    // Focus gained by a click or by the window becoming active clears the flag, so the ring shows
    // only after Tab or Shift+Tab.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SettingsTile::keyPressEvent(QKeyEvent* event)
{
    if (m_clickable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Returning without the base call leaves the event accepted, so a parent does not act on
        // the same key press as well.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
