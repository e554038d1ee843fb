#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QWidget>

/// The form's 90 × 90 photo box: the photo cut to a rounded square, or a grey person icon when there
/// is none or the bytes are no image. Clicking it, or Space or Enter while it has the focus (Tab reaches
/// it; it then shows the focus ring), asks for a photo.
class MemberPhotoBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 90;

    explicit MemberPhotoBox(QWidget* parent = nullptr);

    /// The JPEG (or any image) bytes to show; empty shows the person icon.
    void setImageBytes(const QByteArray& bytes);
    /// Whether the box shows a photo (false for no bytes or bytes that are no image).
    bool showsImage() const { return !m_photo.isNull(); }

    QSize sizeHint() const override { return {side, side}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPixmap m_photo;
};
