// bench_member_families ORG.db [RUNS]: opens the member families screen on a copy of ORG.db in Actual
// mode, in an offscreen window of 1400 × 1000, and prints for each run how long it took until the first
// load had drawn the list, until the add form (with its member list) was open, and until the member
// filter offered the members matching a few typed letters. Make the organisation with
// bench/make_org.py of the shared tools, for example 5,000 families without photos.

#include "kinfolio_app.h"
#include "platform/in_memory_preference_store.h"
#include "screens/manage_member_families_screen.h"
#include "screens/navigator.h"
#include "state/app_state.h"
#include "widgets/modal_dialog.h"
#include "widgets/record_list.h"
#include "widgets/searchable_drop_down_field.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>

namespace {

struct Times
{
    qint64 list = 0;
    qint64 form = 0;
    qint64 filter = 0;
    int rows = 0;
    int offered = 0;
};

Times runOnce(const QString& source)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kinfolio.db"));
    QFile::copy(source, path);
    auto store = std::make_unique<InMemoryPreferenceStore>();
    store->setString(QStringLiteral("db_mode"), QStringLiteral("actual"));
    AppState state(std::move(store), [path] { return path; });
    state.dbMode().build();
    KinfolioApp window(state, Platform{});
    window.setThemeAnimation(false);
    window.resize(1400, 1000);
    window.show();
    QCoreApplication::processEvents();

    Times times;
    QElapsedTimer clock;
    bool loaded = false;
    clock.start();
    auto* screen = new ManageMemberFamiliesScreen(window.context());
    QObject::connect(screen, &ListScreenBase::loadFinished, screen, [&] { loaded = true; });
    window.navigator().push(screen);
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    screen->listView()->viewport()->repaint();
    times.list = clock.elapsed();
    times.rows = screen->listView()->recordModel()->rowCount();

    clock.restart();
    screen->addButton()->click();
    while (!ModalDialog::topOpen(&window))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ModalDialog::topOpen(&window)->repaint();
    times.form = clock.elapsed();
    ModalDialog::topOpen(&window)->reject();
    QCoreApplication::processEvents();

    SearchableDropDownField* filter = screen->filterField();
    filter->lineEdit()->setFocus();
    clock.restart();
    QTest::keyClicks(filter->lineEdit(), QStringLiteral("ano"));
    times.offered = filter->completer()->completionModel()->rowCount();
    if (QWidget* popup = filter->completer()->popup(); popup->isVisible())
        popup->repaint();
    times.filter = clock.elapsed();
    window.close();
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || !QFile::exists(args.at(1))) {
        std::fprintf(stderr, "usage: bench_member_families ORG.db [RUNS]\n");
        return 2;
    }
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    QList<qint64> list;
    for (int run = 0; run < runs; ++run) {
        const Times t = runOnce(args.at(1));
        list.append(t.list);
        std::printf("run %d: list of %d rows %lld ms, add form %lld ms, filter offers %d members %lld ms\n", run + 1,
            t.rows, static_cast<long long>(t.list), static_cast<long long>(t.form), t.offered,
            static_cast<long long>(t.filter));
    }
    std::sort(list.begin(), list.end());
    std::printf("list shown: median %lld ms\n", static_cast<long long>(list.at(list.size() / 2)));
    return 0;
}
