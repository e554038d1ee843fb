#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

/// A translucent dark layer with a spinner and an optional label that covers its parent and takes
/// all of its input (mouse, keys, focus) while shown.
class BusyOverlay : public QWidget
{
    Q_OBJECT
public:
    /// An overlay over `target` (hidden until setBusy(true)).
    explicit BusyOverlay(QWidget* target);

    /// Shows the layer and takes the focus; hiding it gives the focus back to the control that had it
    /// (without scrolling the page to another one).
    void setBusy(bool busy, const QString& label = QString());
    bool isBusy() const { return !isHidden(); }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* m_target;
    QPointer<QWidget> m_previousFocus;
    QTimer* m_timer = nullptr;
    QString m_label;
    int m_angle = 0;
};
