#pragma once

#include "screens/screen_context.h"

#include <QWidget>

class BusyOverlay;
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

    /// Covers the body with the busy overlay (spinner and optional label) and disables the actions.
    void setBusy(bool busy, const QString& label = QString());
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void busyChanged(bool busy);

protected:
    ScreenContext& m_context;

private:
    TitleBar* m_titleBar = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    BusyOverlay* m_overlay = nullptr;
    QList<QToolButton*> m_actions;
    bool m_busy = false;
};
