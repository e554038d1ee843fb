#pragma once

#include <QAbstractButton>

class QVariantAnimation;

/// An on/off switch in the Material style.
///
/// By default it flips when clicked, like a check box. A switch that shows a stored value instead
/// (setControlled(true)) never moves on a click: it emits toggleRequested(wanted) and moves only when
/// its owner calls setChecked() after the value has changed.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void setControlled(bool controlled) { m_controlled = controlled; }
    bool isControlled() const { return m_controlled; }

    QSize sizeHint() const override;

Q_SIGNALS:
    /// A controlled switch was clicked: the user wants it `on`.
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void animateTo(bool on);

    bool m_controlled = false;
    bool m_keyboardFocus = false;
    qreal m_position = 0; ///< 0 = off, 1 = on, in between while moving
    QVariantAnimation* m_animation = nullptr;
};
