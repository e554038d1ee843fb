// bench_import_preview ROSTER.csv [RUNS]: opens "Import from a spreadsheet" in Actual mode in an
// offscreen window of the default size (1000 × 720), chooses ROSTER.csv through a scripted file
// dialog and prints for each run how long it took until the mapping table was drawn (the file read)
// and from the mapping page's Preview until the preview was drawn, first on an empty database and then
// on one that already holds the roster (every family matched). Then it times the phases of a preview
// on their own, and prints the peak resident memory of the process. Make the roster with
// bench/import/make_roster.py.

#include "database/app_database.h"
#include "kinfolio_app.h"
#include "platform/file_dialogs.h"
#include "platform/in_memory_preference_store.h"
#include "screens/import_spreadsheet_screen.h"
#include "screens/navigator.h"
#include "services/import/spreadsheet_import.h"
#include "state/app_state.h"
#include "state/database_provider.h"
#include "state/db_mode_notifier.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

/// Answers every "open" with the one file.
class AnswerFile : public FileDialogs
{
public:
    explicit AnswerFile(QString path)
        : m_path(std::move(path))
    {
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> openFile(QString, QStringList) override { co_return m_path; }

private:
    QString m_path;
};

struct Times
{
    qint64 mapping = 0;
    qint64 preview = 0;
    int columns = 0;
    int lines = 0;
};

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

/// The state of a run in Actual mode on a new database file at `path`.
std::unique_ptr<AppState> actualState(const QString& path)
{
    auto store = std::make_unique<InMemoryPreferenceStore>();
    store->setString(QStringLiteral("db_mode"), QStringLiteral("actual"));
    auto state = std::make_unique<AppState>(std::move(store), [path] { return path; });
    state->dbMode().build();
    return state;
}

/// Imports the roster as the wizard would, so that the next preview matches every family.
void fill(AppState& state, const QString& csv)
{
    auto table = std::make_shared<const SourceTable>(
        SpreadsheetSource::read(csv, SpreadsheetSource::sheetNames(csv).value(0)));
    const ImportMapping mapping = ImportMappingMemory::recall(state.store(), table->headers());
    QCoro::waitFor(SpreadsheetImport::commit(state.databases().current(), table, mapping, ImportOptions(), QString()));
}

int treeLines(QTreeWidget* tree)
{
    int lines = tree->topLevelItemCount();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        lines += tree->topLevelItem(i)->childCount();
    return lines;
}

Times runOnce(const QString& csv, bool filled)
{
    QTemporaryDir dir;
    const std::unique_ptr<AppState> owned = actualState(dir.filePath(QStringLiteral("kinfolio.db")));
    AppState& state = *owned;
    if (filled)
        fill(state, csv);
    AnswerFile dialogs(csv);
    Platform platform;
    platform.fileDialogs = &dialogs;
    KinfolioApp window(state, platform);
    window.setThemeAnimation(false);
    window.resize(1000, 720);
    window.show();
    auto* screen = new ImportSpreadsheetScreen(window.context());
    window.navigator().push(screen);
    QCoreApplication::processEvents();

    Times times;
    QElapsedTimer clock;
    clock.start();
    screen->findChild<QPushButton*>(QStringLiteral("chooseFileButton"))->click();
    waitFor([screen] { return screen->page() == ImportSpreadsheetScreen::ColumnsPage && !screen->isBusy(); });
    window.repaint();
    times.mapping = clock.elapsed();
    times.columns = screen->findChild<QTableWidget*>(QStringLiteral("mappingTable"))->rowCount();

    clock.restart();
    screen->findChild<QPushButton*>(QStringLiteral("previewButton"))->click();
    waitFor([screen] { return screen->page() == ImportSpreadsheetScreen::PreviewPage && !screen->isBusy(); });
    window.repaint();
    times.preview = clock.elapsed();
    times.lines = treeLines(screen->findChild<QTreeWidget*>(QStringLiteral("previewTree")));
    window.close();
    return times;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

/// The phases of a preview on their own, on an empty database: reading the file, and planning
/// (reading the database and matching every family).
void phases(const QString& csv)
{
    QTemporaryDir dir;
    const std::unique_ptr<AppState> owned = actualState(dir.filePath(QStringLiteral("kinfolio.db")));
    AppState& state = *owned;
    QElapsedTimer clock;
    clock.start();
    auto table = std::make_shared<const SourceTable>(
        SpreadsheetSource::read(csv, SpreadsheetSource::sheetNames(csv).value(0)));
    const qint64 read = clock.restart();
    const ImportMapping mapping = ImportMappingMemory::recall(state.store(), table->headers());
    const qint64 suggest = clock.restart();
    const ImportPlan plan
        = QCoro::waitFor(SpreadsheetImport::preview(state.databases().current(), table, mapping, ImportOptions()));
    const qint64 planned = clock.elapsed();
    std::printf("phases: read %lld ms (%lld rows), mapping %lld ms, plan %lld ms (%lld families)\n",
        static_cast<long long>(read), static_cast<long long>(table->rows.size()), static_cast<long long>(suggest),
        static_cast<long long>(planned), static_cast<long long>(plan.families.size()));
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || !QFile::exists(args.at(1))) {
        std::fprintf(stderr, "usage: bench_import_preview ROSTER.csv [RUNS]\n");
        return 2;
    }
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    for (const bool filled : {false, true}) {
        QList<qint64> mapping;
        QList<qint64> preview;
        for (int run = 0; run < runs; ++run) {
            const Times t = runOnce(args.at(1), filled);
            mapping.append(t.mapping);
            preview.append(t.preview);
            std::printf("%s run %d: mapping of %d columns %lld ms, preview of %d lines %lld ms\n",
                filled ? "filled" : "empty", run + 1, t.columns, static_cast<long long>(t.mapping), t.lines,
                static_cast<long long>(t.preview));
        }
        std::printf("%s database: median mapping %lld ms, preview %lld ms, file to preview %lld ms\n",
            filled ? "filled" : "empty", static_cast<long long>(median(mapping)),
            static_cast<long long>(median(preview)), static_cast<long long>(median(mapping) + median(preview)));
    }
    phases(args.at(1));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
