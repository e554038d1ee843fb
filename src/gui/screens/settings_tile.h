#pragma once

#include <QAbstractButton>
#include <QColor>

class QHBoxLayout;
class QLabel;

/// One row of a settings card: an optional leading icon in an accent colour, a title with a grey
/// subtitle under it, and an optional trailing control (a switch, a drop-down). The whole row is
/// clickable; a disabled row is dimmed and ignores clicks and keys.
class SettingsTile : public QAbstractButton
{
    Q_OBJECT
public:
    /// `iconName` empty: no leading icon.
    SettingsTile(const QString& iconName, const QColor& accent, const QString& title, const QString& subtitle,
        QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);
    /// Puts `control` at the right end of the row (the tile takes ownership).
    void setTrailing(QWidget* control);
    /// A tile that only carries a control is not clickable itself: no hover, no focus, no clicks.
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
    void restyle();

    QString m_iconName;
    QColor m_accent;
    QHBoxLayout* m_row = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    bool m_keyboardFocus = false;
    bool m_clickable = true;
};
