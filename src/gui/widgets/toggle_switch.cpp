/*
 * Draws an animated switch from a single position between 0 (off) and 1 (on), which sets the
 * thumb's place and size and the colour blend. A click goes through nextCheckState(), a changed
 * state emits toggled(), and that runs animateTo(), whose animation moves the position and
 * repaints. In controlled mode a click only emits a request, so nothing moves until other code
 * calls setChecked().
 */
#include "widgets/toggle_switch.h"

#include "theme/theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QVariantAnimation>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(120);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::animateTo);
}

QSize ToggleSwitch::sizeHint() const
{
    // The track is 52 × 32; the rest is room for the focus ring around it.
    return {58, 38};
}

void ToggleSwitch::nextCheckState()
{
    if (m_controlled) {
        Q_EMIT toggleRequested(!isChecked());
        return;
    }
    QAbstractButton::nextCheckState();
}

void ToggleSwitch::checkStateSet()
{
    // setChecked() also calls this; the toggled() signal drives the animation.
    QAbstractButton::checkStateSet();
}

void ToggleSwitch::focusInEvent(QFocusEvent* event)
{
    // Tab and Backtab turn the focus ring on; focus gained in another way, such as by a click,
    // turns it off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ToggleSwitch::animateTo(bool on)
{
    // A run still under way would overwrite the position set below. While not visible the switch
    // jumps to its end; otherwise it starts from where the thumb is, so a reversal at 0.4 runs
    // from 0.4 back to 0.
    m_animation->stop();
    if (!isVisible()) {
        m_position = on ? 1 : 0;
        update();
        return;
    }
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(on ? 1.0 : 0.0);
    m_animation->start();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the size hint of 58 × 38 this gives a track at (4, 4) of 50 × 30. The focus ring, 3
    // pixels further out with a 2-pixel pen, then just reaches the widget's edges.
    const QRectF track
        = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0).adjusted(1, 1, -1, -1);
    const qreal t = m_position;
    const bool enabled = isEnabled();

    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
            float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    QColor trackOff = c.surfaceHigh;
    QColor trackOn = c.primary;
    QColor border = mix(c.outline, c.primary);
    QColor fill = mix(trackOff, trackOn);
    QColor thumb = mix(c.outline, c.onPrimary);
    if (!enabled) {
        fill = Theme::withAlpha(fill, 0.38);
        border = Theme::withAlpha(border, 0.38);
        thumb = Theme::withAlpha(thumb, 0.5);
    }

    p.setPen(QPen(border, 2));
    p.setBrush(fill);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), track.height() / 2 - 1, track.height() / 2 - 1);

    // The thumb grows from 16 to 24 as it moves to "on", as Material switches do.
    const qreal diameter = 16 + 8 * t + (isDown() ? 4 : 0);
    // The centre travels the track's width less its height: from x 19 when off to 39 when on, at
    // the hinted size.
    const qreal cx = track.left() + track.height() / 2 + t * (track.width() - track.height());
    const QPointF centre(cx, track.center().y());
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(c.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), track.height() / 2 + 3, track.height() / 2 + 3);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(centre, diameter / 2, diameter / 2);
}
