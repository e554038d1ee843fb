// kinfolio-screenshots OUTDIR: renders every screen, light and dark, to OUTDIR/<screen>-<theme>.png
// offscreen, on the sample organisation. Add a screen with one line in the table below.

#include "kinfolio_app.h"
#include "platform/in_memory_preference_store.h"
#include "screens/data_management_screen.h"
#include "screens/member_screenshot.h"
#include "screens/navigator.h"
#include "screens/screen_factory.h"
#include "state/app_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

struct Shot
{
    const char* name;
    DbMode mode;
    std::function<Screen*(ScreenContext&)> make; ///< null: the home screen itself
};

// A list screen with its add form open, once its rows have loaded.
Screen* pressAddSoon(Screen* screen)
{
    QTimer::singleShot(400, screen, [screen] {
        if (auto* add = screen->findChild<QAbstractButton*>(QStringLiteral("addButton")))
            add->click();
    });
    return screen;
}

const QList<Shot>& shots()
{
    static const QList<Shot> table = {
        {"home", DbMode::sample, nullptr},
        {"home-actual", DbMode::actual, nullptr},
        {"data-management", DbMode::sample, &ScreenFactory::dataManagement},
        {"data-management-actual", DbMode::actual, &ScreenFactory::dataManagement},
        {"regions", DbMode::sample, &ScreenFactory::regions},
        {"relationships", DbMode::sample, &ScreenFactory::relationships},
        {"members", DbMode::sample, &ScreenFactory::members},
        {"members-photos", DbMode::sample, &membersScreenWithPhotos},
        {"member-families", DbMode::sample, &ScreenFactory::memberFamilies},
        {"regions-empty", DbMode::actual, &ScreenFactory::regions},
        {"regions-form", DbMode::sample, [](ScreenContext& c) { return pressAddSoon(ScreenFactory::regions(c)); }},
        {"member-families-empty", DbMode::actual, &ScreenFactory::memberFamilies},
        {"member-families-form", DbMode::sample, [](ScreenContext& c) { return pressAddSoon(ScreenFactory::memberFamilies(c)); }},
        {"print-directory", DbMode::sample, &ScreenFactory::printDirectory},
        {"print-directory-actual", DbMode::actual, &ScreenFactory::printDirectory},
        {"utility-settings", DbMode::sample, &ScreenFactory::utilitySettings},
        {"utility-settings-actual", DbMode::actual, &ScreenFactory::utilitySettings},
    };
    return table;
}

// Screens load their rows asynchronously; give them time to settle before the picture.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool render(const Shot& shot, bool dark, const QDir& out, const QSize& size)
{
    QTemporaryDir dataDir;
    auto store = std::make_unique<InMemoryPreferenceStore>();
    store->setBool(QStringLiteral("dark_mode"), dark);
    store->setString(QStringLiteral("db_mode"), dbModeName(shot.mode));
    const QString dbPath = dataDir.filePath(QStringLiteral("kinfolio.db"));
    AppState state(std::move(store), [dbPath] { return dbPath; });
    KinfolioApp window(state, Platform{});
    window.setThemeAnimation(false);
    window.resize(size);
    window.show();
    if (shot.make)
        window.navigator().push(shot.make(window.context()));
    settle(700);
    const QString file
        = out.filePath(QStringLiteral("%1-%2.png")
                           .arg(QLatin1String(shot.name), dark ? QStringLiteral("dark") : QStringLiteral("light")));
    const bool ok = window.grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    window.close();
    settle(50);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kinfolio"));
    QApplication::setApplicationName(QStringLiteral("Kinfolio"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: kinfolio-screenshots OUTDIR [WIDTHxHEIGHT] [SCREEN...]\n");
        return 2;
    }
    QDir out(args.at(1));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QSize size(900, 760);
    QStringList only;
    for (const QString& arg : args.mid(2)) {
        const QStringList wh = arg.split(QLatin1Char('x'));
        if (wh.size() == 2 && wh.at(0).toInt() > 0 && wh.at(1).toInt() > 0)
            size = QSize(wh.at(0).toInt(), wh.at(1).toInt());
        else
            only.append(arg);
    }
    int failures = 0;
    for (const Shot& shot : shots()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(shot.name)))
            continue;
        for (bool dark : {false, true})
            failures += render(shot, dark, out, size) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
