#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

/// The kit's one clickable card: a title with a subtitle under it, an icon before them and something
/// at the end, in one of three looks. The whole card is the button: a click, Space or Enter presses
/// it (at once, the same way for every look); the focus ring shows for focus that came by keyboard;
/// a disabled card is dimmed and ignores clicks and keys.
class ClickableCard : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look {
        /// A raised surface card: the icon on a tile tinted with the accent, a bold title, a grey
        /// subtitle and a chevron (a place to go to).
        Navigation,
        /// A raised card filled with the accent: white icon, title, subtitle and trailing icon (an
        /// action that makes something).
        Filled,
        /// A flat row inside a card (`SettingsCard`): an optional icon in the accent, title, subtitle
        /// and an optional control at its end (`setTrailing`).
        Row,
    };

    /// `accent` of nothing: the theme's primary colour (Filled: the light theme's teal, which white
    /// text reads on in both themes). `iconName` empty: no icon.
    ClickableCard(Look look, std::optional<QColor> accent, const QString& iconName, const QString& title,
        const QString& subtitle, QWidget* parent = nullptr);

    /// A navigation card that runs `onTap` when pressed.
    static ClickableCard* navigation(std::optional<QColor> accent, const QString& iconName, const QString& title,
        const QString& subtitle, std::function<void()> onTap, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);
    QString iconName() const { return m_iconName; }
    QString trailingIconName() const { return m_trailingIconName; }
    /// The icon at the end of a Filled card (Navigation: the chevron).
    void setTrailingIcon(const QString& iconName);
    /// The accent as painted: fixed accents get lighter on the dark surface, and a Filled card's fill
    /// is darkened until its white text reads at 4.5:1.
    QColor accentColor() const;
    /// Puts `control` at the end of a Row (the card takes ownership).
    void setTrailing(QWidget* control);
    /// A row that only carries its control is not clickable itself: no hover, no focus, no clicks.
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF cardRect() const;
    void restyle();

    Look m_look;
    std::optional<QColor> m_accent;
    QString m_iconName;
    QString m_trailingIconName;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_iconSlot = nullptr; ///< keeps the room where paintEvent draws the icon
    QWidget* m_trailingSlot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    bool m_keyboardFocus = false;
    bool m_clickable = true;
};

/// Paints a Material card (rounded surface with a soft elevation shadow) into `rect` of `painter`.
void paintCard(class QPainter& painter, const QRectF& rect, qreal radius, int elevation, const QColor& fill,
    const QColor& border = QColor());

/// The contrast ratio of two opaque colours (1 to 21), as the accessibility guidelines define it.
double contrastRatio(const QColor& a, const QColor& b);
