#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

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
    /// Rounds the layer's corners (over a dialog card, so the card keeps its shape).
    void setCornerRadius(qreal radius);
    /// A quiet layer still takes the input but draws nothing: another layer above it says what is
    /// happening, and two boxes and two shades would show through each other.
    void setQuiet(bool quiet);
    bool isQuiet() const { return m_quiet; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* m_target;
    QPointer<QWidget> m_previousFocus;
    QTimer* m_timer = nullptr;
    QString m_label;
    qreal m_radius = 0;
    int m_angle = 0;
    bool m_quiet = false;
};

/// A busy state held for as long as the scope lives: made busy on construction, idle again when the
/// scope ends in any way (a return, an error, a coroutine that stops because its screen closed) and
/// only while its owner still exists. `Screen::busy(label)` and `BusyOverlay::hold(label)` make one.
class BusyScope
{
public:
    /// Calls `setBusy(true)` now and `setBusy(false)` at the end, unless `owner` is gone by then.
    BusyScope(QObject* owner, std::function<void(bool)> setBusy);
    ~BusyScope();
    BusyScope(BusyScope&& other) noexcept;
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    BusyScope& operator=(BusyScope&&) = delete;

private:
    QPointer<QObject> m_owner;
    std::function<void(bool)> m_setBusy;
};
