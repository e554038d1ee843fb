#include "state/app_state.h"
#include "state/settings_file_store.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>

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
                     "    xvfb-run -a build/src/gui/kinfolio\n");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kinfolio"));
    QApplication::setApplicationName(QStringLiteral("Kinfolio"));

    AppState state(std::make_unique<SettingsFileStore>());
    QMainWindow window;
    window.setWindowTitle(state.settings().current().orgName);
    window.setCentralWidget(new QLabel(QStringLiteral("Kinfolio")));
    window.resize(1000, 720);
    window.show();
    return app.exec();
}
