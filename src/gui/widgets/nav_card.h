#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QLabel;

/// A wholly clickable card in one row: the icon on a tile tinted with the accent colour, the title
/// (bold) with a grey subtitle under it, and a grey chevron. Emits clicked() on a click, Space or Enter.
class NavCard : public QAbstractButton
{
    Q_OBJECT
public:
    /// `accent` of nothing follows the theme's primary colour.
    NavCard(std::optional<QColor> accent, const QString& iconName, const QString& title, const QString& subtitle,
        QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QColor accentColor() const;
    QString iconName() const { return m_iconName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QRect cardRect() const;

    std::optional<QColor> m_accent;
    QString m_iconName;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    bool m_keyboardFocus = false; ///< the focus ring shows only for focus that came by keyboard
};

/// Paints a Material card (rounded surface with a soft elevation shadow) into `rect` of `painter`.
void paintCard(class QPainter& painter, const QRectF& rect, qreal radius, int elevation, const QColor& fill,
    const QColor& border = QColor());
