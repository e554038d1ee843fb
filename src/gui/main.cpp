#include "kinfolio_app.h"
#include "platform/platform_services.h"
#include "state/app_state.h"
#include "state/settings_file_store.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

#include <cstdio>

namespace {

// Without a display Qt would abort with a message about platform plugins; say plainly what to do.
bool haveDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
            "Kinfolio needs a graphical display, and this session has none (DISPLAY is not set).\n"
            "Run it from a desktop session, or on a virtual display with:\n"
            "    xvfb-run -a %s\n",
            argv[0]);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kinfolio"));
    QApplication::setApplicationName(QStringLiteral("Kinfolio"));
    QApplication::setApplicationVersion(QStringLiteral(KINFOLIO_VERSION));
    // The desktop entry's id, so that task bars match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kinfolio.Kinfolio"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/org.kinfolio.Kinfolio.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // The only supported locale: dates, numbers and the calendar read as in the United States.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    PlatformServices services([] { return std::make_unique<SettingsFileStore>(); });
    AppState state(services.takeStore());
    KinfolioApp window(state, services.platform());
    window.rememberGeometry(KinfolioApp::defaultGeometryFile());
    window.show();
    return app.exec();
}
