#pragma once

#include "screens/screen_context.h"
#include "widgets/busy_overlay.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QToolButton;
class QVBoxLayout;
class TitleBar;

/// The base of every screen: a title bar (title, back arrow, actions) over a body.
/// Subclasses fill body() (or bodyLayout()), add title-bar actions with addAction(), and cover the
/// body with the busy overlay through setBusy() while a long operation runs.
class Screen : public QWidget
{
    Q_OBJECT
public:
    Screen(ScreenContext& context, const QString& title, QWidget* parent = nullptr);
    ~Screen() override;

    ScreenContext& context() const { return m_context; }
    TitleBar* titleBar() const { return m_titleBar; }
    /// The area under the title bar.
    QWidget* body() const { return m_body; }
    /// The body's layout (vertical, no margins).
    QVBoxLayout* bodyLayout() const { return m_bodyLayout; }

    void setTitle(const QString& title);
    QString title() const;
    /// A white icon-and-label button at the right of the title bar; disabled while the screen is busy.
    QToolButton* addAction(const QString& iconName, const QString& label);

    /// Registers a control of the body that is disabled while the screen is busy (the title-bar
    /// actions are registered by addAction).
    void disableWhileBusy(QWidget* control);
    /// The one busy state of the screen: covers the body with the busy overlay (spinner and optional
    /// label) and disables the registered controls; emits busyChanged.
    void setBusy(bool busy, const QString& label = QString());
    bool isBusy() const { return m_busy; }
    /// The busy state held for the life of the returned scope: an operation writes
    /// `const BusyScope busy = this->busy(label);` and the screen is idle again however it ends.
    [[nodiscard]] BusyScope busy(const QString& label = QString());

    /// Escape was pressed on the screen (no list or dialog open): true when the screen closed
    /// something of its own (cleared a search), false to let the navigator go back.
    virtual bool handleEscape() { return false; }

    /// Waits for `operation` (a coroutine a slot started: a generation, an import, a form) and emits
    /// operationFinished() when it has ended in any way, if the screen still exists.
    QCoro::Task<void> track(QCoro::Task<void> operation);

Q_SIGNALS:
    void busyChanged(bool busy);
    /// An operation started by the person has ended (see track()): tests wait for it before they
    /// check that nothing else happened.
    void operationFinished();

protected:
    ScreenContext& m_context;

private:
    TitleBar* m_titleBar = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    BusyOverlay* m_overlay = nullptr;
    QList<QPointer<QWidget>> m_busyDisabled;
    bool m_busy = false;
};
