#include "kinfolio_app.h"

#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "widgets/message_bar.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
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
    m_context = std::make_unique<ScreenContext>(ScreenContext{state, platform, *m_navigator, *m_messageBar});

    setWindowTitle(QStringLiteral("Kinfolio"));
    resize(1000, 720);
    setMinimumSize(360, 480);

    // The first look at the settings is what loads them.
    connect(&state.settings(), &SettingsNotifier::changed, this, &KinfolioApp::showSettings);
    showSettings();

    m_navigator->push(new HomeScreen(*m_context));
}

KinfolioApp::~KinfolioApp()
{
    // Screens refer to the context; they go before it does.
    delete m_stack;
    m_stack = nullptr;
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
