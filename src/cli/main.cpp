#include "cli/cli_context.h"

#include "database/app_database.h"
#include "sample_data/sample_data.h"
#include "state/database_provider.h"
#include "utils/kinfolio_error.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void printHelp(QTextStream& out)
{
    out << "Usage: kinfolio-cli [--db FILE | --sample] COMMAND [ARGUMENTS]\n"
           "\n"
           "Kinfolio's command-line companion: publish and back up a member directory from scripts.\n"
           "\n"
           "Options:\n"
           "  --db FILE    work on that database file (created with empty tables when missing)\n"
           "  --sample     work on a fresh sample organisation in memory; nothing is saved\n"
           "               (neither: kinfolio.db in your documents folder, as the app uses it)\n"
           "  --help       show this help\n"
           "  --version    show the version\n"
           "\n"
           "Commands:\n";
    for (const CliCommand& c : cliCommands()) {
        const QString head = QString::fromLatin1(c.name) + u' ' + QString::fromLatin1(c.usage);
        out << "  " << head.trimmed().leftJustified(40) << ' ' << c.summary << '\n';
    }
    out << "\nExit codes: 0 done, 1 failed, 2 wrong usage, 3 done with some items skipped.\n";
}

const CliCommand* findCommand(const QString& name)
{
    for (const CliCommand& c : cliCommands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kinfolio"));
    QCoreApplication::setApplicationName(QStringLiteral("Kinfolio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KINFOLIO_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);

    std::optional<QString> dbFile;
    bool sample = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help")) {
            printHelp(out);
            return ExitCode::ok;
        } else if (option == QLatin1String("--version")) {
            out << "kinfolio-cli " << KINFOLIO_VERSION << '\n';
            return ExitCode::ok;
        } else if (option == QLatin1String("--sample")) {
            sample = true;
        } else if (option == QLatin1String("--db")) {
            if (args.isEmpty()) {
                err << "kinfolio-cli: --db needs a file name\n";
                return ExitCode::usage;
            }
            dbFile = args.takeFirst();
        } else {
            err << "kinfolio-cli: unknown option " << option << "\nTry 'kinfolio-cli --help'.\n";
            return ExitCode::usage;
        }
    }
    if (sample && dbFile) {
        err << "kinfolio-cli: --db and --sample cannot be used together\n";
        return ExitCode::usage;
    }
    if (args.isEmpty()) {
        err << "kinfolio-cli: no command given\nTry 'kinfolio-cli --help'.\n";
        return ExitCode::usage;
    }
    const QString name = args.takeFirst();
    const CliCommand* command = findCommand(name);
    if (!command) {
        err << "kinfolio-cli: unknown command " << name << "\nTry 'kinfolio-cli --help'.\n";
        return ExitCode::usage;
    }

    std::shared_ptr<AppDatabase> database;
    QString label;
    if (sample) {
        label = QStringLiteral("the sample organisation");
    } else if (dbFile) {
        label = QFileInfo(*dbFile).absoluteFilePath();
    } else {
        label = QStringLiteral("kinfolio.db in the documents folder");
    }
    auto databaseOnce = [&]() {
        if (!database) {
            if (sample) {
                database = AppDatabase::inMemory();
                database->transaction([](DbSession& s) { SampleData::seed(s); }).waitForFinished();
            } else if (dbFile) {
                database = AppDatabase::file([path = label] { return path; });
            } else {
                database = AppDatabase::file(&DatabaseProvider::defaultActualPath);
            }
        }
        return database;
    };

    CliContext context{args, databaseOnce, label, out, err};
    int code = ExitCode::failed;
    try {
        code = command->run(context);
    } catch (const CliUsageError& e) {
        err << "kinfolio-cli " << name << ": " << e.message << "\nUsage: kinfolio-cli " << name << ' '
            << command->usage << '\n';
        code = ExitCode::usage;
    } catch (...) {
        out.flush();
        err << "kinfolio-cli " << name << ": " << errorText(std::current_exception()) << '\n';
        code = ExitCode::failed;
    }
    out.flush();
    err.flush();
    if (database)
        database->close();
    return code;
}
