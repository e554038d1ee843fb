#include "screens/member_photo_box.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal radius = 10;
}

MemberPhotoBox::MemberPhotoBox(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("photoBox"));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // Not in the Tab chain: the dialog's first focus belongs to the first text field, and "Choose
    // Photo" beside the box does the same from the keyboard.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Choose Photo"));
    setAccessibleName(QStringLiteral("Family photo"));
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void MemberPhotoBox::setImageBytes(const QByteArray& bytes)
{
    m_photo = QPixmap();
    if (!bytes.isEmpty()) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            // Scaled once here, not on every paint: the box is tiny and the photo up to 500 pixels.
            const qreal dpr = devicePixelRatioF();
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
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, c.dark ? c.surfaceHigh : QColor(0xEE, 0xEE, 0xEE));
    if (!m_photo.isNull()) {
        p.save();
        p.setClipPath(path);
        p.drawPixmap(rect(), m_photo);
        p.restore();
    } else {
        const int icon = 44;
        const QColor grey = c.dark ? c.onSurfaceVariant : QColor(0x9E, 0x9E, 0x9E);
        p.drawPixmap(QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon),
            MaterialIcon::pixmap(QStringLiteral("person"), grey, icon, devicePixelRatioF()));
    }
    p.setPen(QPen(c.dark ? c.outline : QColor(0xBD, 0xBD, 0xBD), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void MemberPhotoBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
