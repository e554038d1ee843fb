#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QLabel;

/// A raised, rounded button filled with an accent colour: an icon, a bold title over a lighter
/// subtitle, and a small trailing icon, all in white. Space, Enter and a click press it; while
/// disabled it fades into the page. The focus ring shows for focus that came by keyboard.
class CardButton : public QAbstractButton
{
    Q_OBJECT
public:
    /// `color` of nothing: the teal of the light theme (the dark theme's primary is too light for
    /// white text), in both themes.
    CardButton(std::optional<QColor> color, const QString& iconName, const QString& title, const QString& subtitle,
        const QString& trailingIconName, QWidget* parent = nullptr);

    QColor color() const;
    QString subtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QColor> m_color;
    QLabel* m_subtitle = nullptr;
    bool m_keyboardFocus = false;
};
