/*
 * Turns image bytes into a round pixmap and paints it, or a tinted disc with an icon when there is
 * no usable image. The widget stores the bytes and leaves decoding to the first paint or
 * showsImage() call, then paints from the cached circle. New bytes clear that cache. The two
 * painter functions keep no state, so other painting code can call them directly.
 */
#include "widgets/avatar.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

QPixmap AvatarPainter::circle(const QByteArray& imageBytes, int size, qreal dpr)
{
    if (imageBytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(imageBytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Decode at about the size shown: a JPEG reader can scale while decoding, which keeps a long
    // list of photos fast and small in memory.
    const QSize full = reader.size();
    const int side = qRound(size * dpr);
    if (full.isValid() && full.width() > 0 && full.height() > 0) {
        // The larger ratio makes the shorter side fill the circle. A 1200x900 photo for 56 pixels
        // gives max(0.047, 0.062), so it is decoded at 75x56 and the excess width is cropped
        // evenly when drawn.
        const qreal scale = qMax(qreal(side) / full.width(), qreal(side) / full.height());
        if (scale < 1.0)
            reader.setScaledSize((QSizeF(full) * scale).toSize().expandedTo(QSize(side, side)));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap result(side, side);
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, side, side));
    p.setClipPath(clip);
    p.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    p.end();
    // Set only after painting, so that the drawing above works in device pixels.
    result.setDevicePixelRatio(dpr);
    return result;
}

void AvatarPainter::paint(QPainter& p, const QRect& rect, const QPixmap& circle, const QString& fallbackIcon)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!circle.isNull()) {
        p.drawPixmap(rect, circle);
    } else {
        const ThemeColors& c = Theme::current();
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(c.primary, 0.14));
        p.drawEllipse(rect);
        const int icon = rect.width() * 6 / 10;
        // center() rounds down for even widths, hence the + 1: in a 48-pixel rect at 0 the icon is
        // 28 wide and starts at 23 - 14 + 1 = 10, leaving 10 on both sides.
        const QRect iconRect(rect.center().x() - icon / 2 + 1, rect.center().y() - icon / 2 + 1, icon, icon);
        p.drawPixmap(iconRect, MaterialIcon::pixmap(fallbackIcon, c.primary, icon, p.device()->devicePixelRatioF()));
    }
    p.restore();
}

Avatar::Avatar(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setObjectName(QStringLiteral("avatar"));
    setFixedSize(diameter, diameter);
}

void Avatar::setImageBytes(const QByteArray& bytes)
{
    m_bytes = bytes;
    m_circle = QPixmap();
    m_decoded = false;
    update();
}

void Avatar::setFallbackIcon(const QString& iconName)
{
    m_fallback = iconName;
    update();
}

void Avatar::ensureDecoded()
{
    if (m_decoded)
        return;
    // Set even if decoding fails, so bad bytes are not tried again on each paint.
    m_decoded = true;
    m_circle = AvatarPainter::circle(m_bytes, m_diameter, devicePixelRatioF());
}

bool Avatar::showsImage()
{
    ensureDecoded();
    return !m_circle.isNull();
}

void Avatar::paintEvent(QPaintEvent*)
{
    ensureDecoded();
    QPainter p(this);
    AvatarPainter::paint(p, rect(), m_circle, m_fallback);
}
