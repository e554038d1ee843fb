/*
 * Blocks a widget while work runs, by laying a child over it that takes the focus and swallows
 * key, mouse button and wheel events. setBusy() drives it: on the way in it remembers the focused
 * control, covers the target and starts the spinner's timer; on the way out it returns the focus
 * before hiding. BusyScope ties such a pair of busy and idle calls to the lifetime of an object.
 */
#include "widgets/busy_overlay.h"

#include "theme/theme.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <utility>

BusyOverlay::BusyOverlay(QWidget* target)
    : QWidget(target)
    , m_target(target)
{
    setObjectName(QStringLiteral("busyOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BusyCursor);
    m_timer = new QTimer(this);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms is 60 steps, so a turn takes about a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
    // A child does not follow its parent's size by itself; eventFilter() does that on each resize.
    target->installEventFilter(this);
    hide();
}

void BusyOverlay::setBusy(bool busy, const QString& label)
{
    m_label = label;
    if (busy) {
        // Only on the change from hidden to shown: a second setBusy(true), say for a new label,
        // would otherwise record the overlay itself as the previous focus.
        if (isHidden()) {
            QWidget* focus = window()->focusWidget();
            m_previousFocus = focus && m_target->isAncestorOf(focus) ? focus : nullptr;
        }
        setGeometry(m_target->rect());
        show();
        raise();
        // Whatever had the focus in the body must not keep receiving keys.
        setFocus(Qt::OtherFocusReason);
        m_timer->start();
    } else {
        m_timer->stop();
        // Hiding the focused layer would pass the focus to the next control in the chain, and a
        // scrolling page would jump to show it: hand it back to where it was first.
        if (hasFocus()) {
            if (m_previousFocus && m_previousFocus->isEnabled() && m_previousFocus->isVisible())
                m_previousFocus->setFocus(Qt::OtherFocusReason);
            else
                m_target->setFocus(Qt::OtherFocusReason);
        }
        m_previousFocus = nullptr;
        hide();
    }
    update();
}

void BusyOverlay::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void BusyOverlay::setQuiet(bool quiet)
{
    m_quiet = quiet;
    update();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize)
        setGeometry(m_target->rect());
    return QWidget::eventFilter(watched, event);
}

bool BusyOverlay::event(QEvent* event)
{
    // Accepting these keeps them from travelling up to the target. Accepting ShortcutOverride also
    // makes Qt deliver the key as an ordinary press, which ends here, instead of triggering a
    // shortcut.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void BusyOverlay::paintEvent(QPaintEvent*)
{
    if (m_quiet)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withAlpha(Theme::current().scrim, 0.26));
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);

    const int hasLabel = m_label.isEmpty() ? 0 : 1;
    const QFont font = Theme::font(FontSize::bodyMedium, QFont::DemiBold);
    const QFontMetrics fm(font);
    // A 200-pixel label asks for 248; in a target 240 wide the box is held to 208 and the text is
    // elided to 176.
    const int boxWidth = hasLabel ? qMin(width() - 32, qMax(160, fm.horizontalAdvance(m_label) + 48)) : 88;
    const int boxHeight = hasLabel ? 120 : 88;
    const QRect box(width() / 2 - boxWidth / 2, height() / 2 - boxHeight / 2, boxWidth, boxHeight);
    const ThemeColors& c = Theme::current();
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface);
    p.drawRoundedRect(box, 16, 16);

    const QRectF ring(box.center().x() - 18, box.top() + 22, 36, 36);
    p.setPen(QPen(Theme::withAlpha(c.primary, 0.18), 4));
    p.drawEllipse(ring);
    p.setPen(QPen(c.primary, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the minus sign makes the
    // 100-degree arc turn clockwise.
    p.drawArc(ring, -m_angle * 16, 100 * 16);

    if (hasLabel) {
        p.setFont(font);
        p.setPen(c.onSurface);
        p.drawText(QRect(box.left() + 16, int(ring.bottom()) + 10, box.width() - 32, fm.height() + 4), Qt::AlignCenter,
            fm.elidedText(m_label, Qt::ElideRight, box.width() - 32));
    }
}

BusyScope::BusyScope(QObject* owner, std::function<void(bool)> setBusy)
    : m_owner(owner)
    , m_setBusy(std::move(setBusy))
{
    m_setBusy(true);
}

// The moved-from scope loses its owner, so its destructor does nothing and the idle call is made
// once, by the new scope.
BusyScope::BusyScope(BusyScope&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_setBusy(std::move(other.m_setBusy))
{
}

BusyScope::~BusyScope()
{
    if (m_owner && m_setBusy)
        m_setBusy(false);
}
