#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QWidget>

/// Circular avatars: image bytes cut to a circle, or a fallback icon on a tinted disc.
namespace AvatarPainter {
/// The bytes decoded and cut to a circle of `size` logical pixels; a null pixmap when they are no image.
QPixmap circle(const QByteArray& imageBytes, int size, qreal devicePixelRatio);
/// Paints `circle` into `rect`, or the fallback icon on a disc tinted with the primary colour.
void paint(class QPainter& painter, const QRect& rect, const QPixmap& circle, const QString& fallbackIcon);
} // namespace AvatarPainter

/// A circular avatar widget. The bytes are decoded only when the avatar is first painted, and once.
class Avatar : public QWidget
{
    Q_OBJECT
public:
    explicit Avatar(int diameter = 56, QWidget* parent = nullptr);

    /// Any image file's bytes (JPEG, PNG, ...); empty shows the fallback icon.
    void setImageBytes(const QByteArray& bytes);
    QByteArray imageBytes() const { return m_bytes; }
    void setFallbackIcon(const QString& iconName);
    /// Whether the bytes decode to an image (decodes them now if not yet done).
    bool showsImage();

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ensureDecoded();

    int m_diameter;
    QByteArray m_bytes;
    QString m_fallback = QStringLiteral("person");
    QPixmap m_circle;
    bool m_decoded = false;
};
