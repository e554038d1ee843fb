/*
 * Decodes the given picture bytes once into a square pixmap and afterwards only draws that pixmap,
 * so painting does not touch the encoded data. A null m_photo is the one sign for "no photo":
 * setImageBytes() clears it first, and paintEvent() then falls back to the icon. Mouse and
 * keyboard both end in clicked(), and the shown picture stays as it is until setImageBytes() is
 * called again. Colours are read while painting, so a theme change needs no more than a repaint.
 */
#include "screens/member_photo_box.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QAccessibleWidget>
#include <QBuffer>
#include <QFocusEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal radius = 10;
}

namespace {

/// The box is a button to assistive technology, named after what it does.
QAccessibleInterface* photoBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("MemberPhotoBox"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Button);
    // Null passes the object on, so other widgets get their interface from another factory or from
    // Qt itself.
    return nullptr;
}

} // namespace

MemberPhotoBox::MemberPhotoBox(QWidget* parent)
    : QWidget(parent)
{
    // A static local runs its initialiser once, so the factory is installed a single time however
    // many boxes are created.
    static const bool accessibleAsButton = (QAccessible::installFactory(&photoBoxAccessible), true);
    Q_UNUSED(accessibleAsButton);
    setAccessibleName(QStringLiteral("Choose Photo"));
    setObjectName(QStringLiteral("photoBox"));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not taken by a click; the dialog gives its first focus to the first text field.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Choose Photo"));
    setAccessibleName(QStringLiteral("Family photo"));
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void MemberPhotoBox::setImageBytes(const QByteArray& bytes)
{
    // Cleared first, so bytes that cannot be decoded leave no earlier photo behind.
    m_photo = QPixmap();
    if (!bytes.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        // Applies the orientation stored in the file; without it, pictures taken with a turned
        // camera would lie on their side.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            // Scaled once here, not on every paint: the box is tiny and the photo up to 500 pixels.
            const qreal dpr = devicePixelRatioF();
            // Device pixels, so the photo stays sharp on scaled screens. At a ratio of 2, px is
            // 180: a 500 × 250 photo is scaled to 360 × 180, and the middle 180 columns are cut
            // out starting at x = 90.
            const int px = qRound(side * dpr);
            QImage cover = image.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            cover = cover.copy((cover.width() - px) / 2, (cover.height() - px) / 2, px, px);
            m_photo = QPixmap::fromImage(cover);
            m_photo.setDevicePixelRatio(dpr);
        }
    }
    update();
}

void MemberPhotoBox::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half a pixel inwards, so the 1 wide outline falls on whole pixels and is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, c.surfaceHigh);
    if (!m_photo.isNull()) {
        p.save();
        p.setClipPath(path);
        p.drawPixmap(rect(), m_photo);
        // Ends the clipping, which would otherwise cut away the outer half of the border drawn
        // below.
        p.restore();
    } else {
        const int icon = 44;
        p.drawPixmap(QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon),
            MaterialIcon::pixmap(QStringLiteral("person"), c.onSurfaceVariant, icon, devicePixelRatioF()));
    }
    p.setBrush(Qt::NoBrush);
    if (hasFocus()) {
        p.setPen(QPen(c.focusRing, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    } else {
        p.setPen(QPen(c.outline, 1));
        p.drawPath(path);
    }
}

void MemberPhotoBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        // The event stays accepted, so the key does not travel on to the parent, where Return
        // could press a dialog's default button.
        return;
    }
    QWidget::keyPressEvent(event);
}

void MemberPhotoBox::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void MemberPhotoBox::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void MemberPhotoBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the box calls the click off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
