#include "kinfolio_app.h"

#include "database/lock_wait.h"
#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "widgets/busy_overlay.h"
#include "widgets/message_bar.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

KinfolioApp::KinfolioApp(AppState& state, Platform platform, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("kinfolioApp"));
    // Light until the settings say otherwise: also while they load or after they failed.
    Theme::apply(Theme::light());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralHost"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(central);
    m_stack->setObjectName(QStringLiteral("navigationStack"));
    layout->addWidget(m_stack);
    setCentralWidget(central);

    m_navigator = new Navigator(m_stack, this);
    m_messageBar = new MessageBar(central);
    // An error belongs to the screen that showed it: it goes when that screen is left (or another is
    // opened over it).
    connect(m_navigator, &Navigator::changed, m_messageBar, &MessageBar::dismissError);
    m_context = std::make_unique<ScreenContext>(ScreenContext{state, platform, *m_navigator, *m_messageBar});
    buildLockWaitLayer();

    setWindowTitle(QStringLiteral("Kinfolio"));
    // Sized to the screen's available area (logical pixels: at scale factor 2 a 1400 × 1000 screen
    // offers 700 × 500), and centred in it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1000, 720);
    const QRect first = firstGeometry(available);
    setMinimumSize(QSize(360, 480).boundedTo(first.size()));
    resize(first.size());
    move(first.topLeft());

    // The first look at the settings is what loads them.
    connect(&state.settings(), &SettingsNotifier::changed, this, &KinfolioApp::showSettings);
    showSettings();

    m_navigator->push(new HomeScreen(*m_context));
}

void KinfolioApp::buildLockWaitLayer()
{
    // While another program holds the database file, whatever the person started waits (up to a
    // few seconds): say so over the screen rather than leave it looking idle or empty. A wait too
    // short to notice shows nothing. The layer covers the whole window, an open dialog too: a save
    // from a form waits as well, and a layer under the dialog would not be seen.
    m_lockWait = new BusyOverlay(this);
    m_lockWait->setObjectName(QStringLiteral("lockWaitLayer"));
    auto* delay = new QTimer(this);
    delay->setSingleShot(true);
    delay->setInterval(250);
    connect(delay, &QTimer::timeout, this, [this] { showLockWait(true); });
    connect(&LockWaitNotifier::instance(), &LockWaitNotifier::waitingChanged, this, [this, delay](bool waiting) {
        if (waiting) {
            if (!m_lockWait->isBusy())
                delay->start();
        } else {
            delay->stop();
            showLockWait(false);
        }
    });
}

void KinfolioApp::showLockWait(bool waiting)
{
    // One layer says what happens: the busy layers under it (a list's first load, a photo being
    // converted) draw nothing meanwhile, so no second box shows beneath and nothing is shaded twice.
    for (BusyOverlay* layer : findChildren<BusyOverlay*>()) {
        if (layer != m_lockWait)
            layer->setQuiet(waiting);
    }
    if (!waiting) {
        m_lockWait->setBusy(false);
        return;
    }
    m_lockWait->setBusy(true, tr("Waiting for another program to finish…")); // raised over open dialogs
    // The message bar stays above everything, as it does above dialogs.
    for (MessageBar* bar : findChildren<MessageBar*>()) {
        if (bar->isShowing())
            bar->raise();
    }
}

KinfolioApp::~KinfolioApp()
{
    // Screens refer to the context; they go before it does.
    delete m_stack;
    m_stack = nullptr;
}

QSize KinfolioApp::firstSize(const QSize& available)
{
    // Leave room for the window's frame (the title bar above, borders) and a little of the desktop: as
    // little as that below, since forms need every line of a small screen.
    const QSize room(
        qMax(360, available.width() - 2 * frameRoom.width()), qMax(360, available.height() - frameRoom.height() - 10));
    return QSize(1000, 720).boundedTo(room);
}

QRect KinfolioApp::firstGeometry(const QRect& available)
{
    const QSize size = firstSize(available.size());
    // A window is moved by the top left of its frame, whose title bar is not known before it is shown:
    // centre the window with its frame's room above it, so that its lower edge stays on the screen.
    const int x = available.x() + qMax(0, (available.width() - size.width()) / 2);
    const int y = available.y() + qMax(0, (available.height() - size.height() - frameRoom.height()) / 2);
    return QRect(QPoint(x, y), size);
}

QString KinfolioApp::defaultGeometryFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/window.ini");
}

void KinfolioApp::rememberGeometry(const QString& stateFile)
{
    m_geometryFile = stateFile;
    const QSettings saved(stateFile, QSettings::IniFormat);
    const QByteArray geometry = saved.value(QStringLiteral("geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return;
    // A screen that has gone since (or got smaller) must not keep the window out of sight or
    // larger than it.
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        resize(size().boundedTo(available.size()));
        move(available.center() - rect().center());
    }
}

void KinfolioApp::closeEvent(QCloseEvent* event)
{
    if (!m_geometryFile.isEmpty()) {
        QSettings saved(m_geometryFile, QSettings::IniFormat);
        saved.setValue(QStringLiteral("geometry"), saveGeometry());
    }
    QMainWindow::closeEvent(event);
}

QString KinfolioApp::applicationTitle() const
{
    const auto value = m_state.settings().value();
    return value ? value->orgName : QStringLiteral("Kinfolio");
}

void KinfolioApp::showSettings()
{
    const QString title = applicationTitle();
    QGuiApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    const auto value = m_state.settings().value();
    const bool dark = value && value->darkMode;
    if (dark != m_dark)
        applyTheme(dark, m_animateTheme && isVisible());
}

void KinfolioApp::applyTheme(bool dark, bool animate)
{
    m_dark = dark;
    if (!animate) {
        Theme::apply(Theme::forDarkMode(dark));
        return;
    }
    // A cross-fade: a picture of the window in the old theme fades out over the re-themed window.
    auto* snapshot = new QLabel(this);
    snapshot->setObjectName(QStringLiteral("themeFade"));
    snapshot->setPixmap(grab());
    snapshot->setGeometry(rect());
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    Theme::apply(Theme::forDarkMode(dark));
    snapshot->show();
    snapshot->raise();
    auto* effect = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", snapshot);
    fade->setDuration(themeAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
}
