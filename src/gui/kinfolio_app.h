#pragma once

#include "platform/platform.h"
#include "screens/screen_context.h"

#include <QMainWindow>

#include <memory>

class AppState;
class BusyOverlay;
class MessageBar;
class Navigator;
class QStackedWidget;

/// The root of the user interface: the one main window. Its title is the organisation name
/// ("Kinfolio" while the settings have no value), its theme follows the dark-mode setting only, and
/// it starts on the home screen.
class KinfolioApp : public QMainWindow
{
    Q_OBJECT
public:
    KinfolioApp(AppState& state, Platform platform, QWidget* parent = nullptr);
    ~KinfolioApp() override;

    ScreenContext& context() { return *m_context; }
    Navigator& navigator() { return *m_navigator; }
    MessageBar& messageBar() { return *m_messageBar; }

    /// The title the application reports: the organisation name, or "Kinfolio" without settings.
    QString applicationTitle() const;
    bool isDarkTheme() const { return m_dark; }
    /// Whether a theme change is animated (off for screenshots and tests that grab at once).
    void setThemeAnimation(bool enabled) { m_animateTheme = enabled; }
    /// Takes the size and position of the last run (from `stateFile`), if they still fit a screen,
    /// and keeps them there when the window closes. Without it, the window opens at its first size.
    void rememberGeometry(const QString& stateFile);
    /// Where the application keeps the window's size and position between runs.
    static QString defaultGeometryFile();

    /// The first size: 1000 × 720, or less to fit the available area of `available`.
    static QSize firstSize(const QSize& available);
    /// Where the window first opens in `available` (the screen's area without panels): the top left
    /// is that of its frame, the size that of the window inside the frame.
    static QRect firstGeometry(const QRect& available);
    /// Room kept for the window's frame (borders, and the title bar above) on each side.
    static constexpr QSize frameRoom{20, 30};

    static constexpr int themeAnimationMs = 200;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLockWaitLayer();
    void showLockWait(bool waiting);
    void showSettings();
    void applyTheme(bool dark, bool animate);

    AppState& m_state;
    QStackedWidget* m_stack = nullptr;
    Navigator* m_navigator = nullptr;
    MessageBar* m_messageBar = nullptr;
    BusyOverlay* m_lockWait = nullptr;
    std::unique_ptr<ScreenContext> m_context;
    bool m_dark = false;
    bool m_animateTheme = true;
    QString m_geometryFile; ///< empty: the geometry is not remembered
};
