/*
 * Runs one command of the command line tool and returns its exit code. The line is parsed twice:
 * first the global options up to the command word, then the rest with the command's own options.
 * Help, version and usage errors are settled before the command runs. The command then gets a
 * `CliContext` through which it opens the database on first use, and any exception it throws is
 * turned into a message and a code here. The database is closed last, after the output is flushed.
 */
#include "cli/cli_context.h"
#include "cli/cli_help.h"

#include "database/app_database.h"
#include "database/history_defaults.h"
#include "sample_data/sample_data.h"
#include "state/database_provider.h"
#include "state/history_preferences.h"
#include "state/settings_file_store.h"
#include "utils/kinfolio_error.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

namespace {

// Returns a pointer into the list that `cliCommands()` gives, or null for an unknown name. Main
// uses the pointer until it ends, so the list must outlive this call.
const CliCommand* findCommand(const QString& name)
{
    for (const CliCommand& c : cliCommands())
        if (name == c.name)
            return &c;
    return nullptr;
}

void addOptions(QCommandLineParser& parser, const QList<CliOption>& options)
{
    for (const CliOption& option : options)
        parser.addOption(CliHelp::toParserOption(option));
}

/// Why `parser` refused `args`, in the words the rest of the tool uses.
QString parseProblem(const QCommandLineParser& parser, const QStringList& args, const QList<CliOption>& options)
{
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("unknown option %1").arg(CliHelp::dashed(parser.unknownOptionNames().first()));
    // An option that takes a value, last on the line.
    const QString last = args.isEmpty() ? QString() : args.last();
    // With --org as the last word this gives "--org needs a value (NAME)". Options without a value
    // name are flags and cannot be the cause.
    for (const CliOption& option : options)
        for (const QString& name : option.names)
            if (!option.valueName.isEmpty() && last == CliHelp::dashed(name))
                return QStringLiteral("%1 needs a value (%2)").arg(last, option.valueName);
    // The parser's own text is the fallback. Its first letter is lowered because it follows a
    // "kinfolio-cli: " prefix; an empty text has no first letter to change.
    QString text = parser.errorText();
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

/// Where the data lives, from --db and --sample (given before or after the command).
struct DatabaseChoice
{
    std::optional<QString> file;
    bool sample = false;

    // Called for the global parser first and the command's parser second, so a --db after the
    // command wins over one before it, while --sample counts from either place. An absent --db
    // leaves the earlier value alone.
    void take(const QCommandLineParser& parser)
    {
        if (const std::optional<QString> given = CliHelp::dbOption().valueIn(parser))
            file = given;
        sample = sample || CliHelp::sampleOption().isSetIn(parser);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kinfolio"));
    QCoreApplication::setApplicationName(QStringLiteral("Kinfolio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KINFOLIO_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);

    // The global options end at the first word that is not one of them: the command. Everything
    // after it belongs to the command's own parser.
    const QList<CliOption> globalOptions = CliHelp::globalOptions();
    QCommandLineParser global;
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    addOptions(global, globalOptions);
    const QStringList arguments = app.arguments();
    const bool globalParsed = global.parse(arguments);
    QStringList rest = global.positionalArguments();
    // Looked up before the help check, so that "kinfolio-cli --help stats" prints the help of
    // stats. An unknown name gives null and is reported further down.
    const CliCommand* command = rest.isEmpty() ? nullptr : findCommand(rest.first());

    // Version and help come before the check for a missing command, as both work without one.
    if (globalParsed && CliHelp::versionOption().isSetIn(global)) {
        out << "kinfolio-cli " << KINFOLIO_VERSION << '\n';
        return ExitCode::ok;
    }
    if (globalParsed && CliHelp::helpOption(QString()).isSetIn(global)) {
        out << (command ? CliHelp::commandHelp(*command) : CliHelp::mainHelp());
        return ExitCode::ok;
    }
    auto globalUsageError = [&](const QString& message) {
        err << "kinfolio-cli: " << message << "\nTry 'kinfolio-cli --help'.\n";
        return ExitCode::usage;
    };
    if (!globalParsed) {
        // Keeps the words up to the command, so that `parseProblem` looks at the right last word.
        // For "kinfolio-cli --bogus stats", 3 words less 1 positional leaves "kinfolio-cli
        // --bogus".
        const QStringList before = arguments.mid(0, arguments.size() - rest.size());
        return globalUsageError(parseProblem(global, before, globalOptions));
    }
    if (rest.isEmpty())
        return globalUsageError(QStringLiteral("no command given"));
    if (!command)
        return globalUsageError(QStringLiteral("unknown command %1").arg(rest.first()));

    const QString name = command->name;
    auto commandUsageError = [&](const QString& message) {
        err << "kinfolio-cli " << name << ": " << message << "\nUsage: " << CliHelp::synopsis(*command)
            << "\nTry 'kinfolio-cli " << name << " --help'.\n";
        return ExitCode::usage;
    };

    // The command's own options, and --db and --sample again: they may follow the command too.
    QCommandLineParser parser;
    const QList<CliOption> commandOptions
        = command->options + CliHelp::databaseOptions() + QList<CliOption>{CliHelp::helpOption(QString())};
    addOptions(parser, commandOptions);
    rest[0] = QStringLiteral("kinfolio-cli ") + name; // in the place of the program name, which the parser skips
    if (!parser.parse(rest))
        return commandUsageError(parseProblem(parser, rest, commandOptions));
    // Answered before the arguments and compulsory options are checked, so "append --help" works
    // without a workbook.
    if (CliHelp::helpOption(QString()).isSetIn(parser)) {
        out << CliHelp::commandHelp(*command);
        return ExitCode::ok;
    }
    DatabaseChoice choice;
    choice.take(global);
    choice.take(parser);
    // Checked after both parsers were taken in, so the pair is refused even when one stands before
    // the command and the other after it.
    if (choice.sample && choice.file)
        return globalUsageError(QStringLiteral("--db and --sample cannot be used together"));
    const QStringList positional = parser.positionalArguments();
    // The count must match exactly. Commands rely on this when they take `arguments.first()`
    // without a check of their own.
    if (positional.size() != command->arguments.size()) {
        QStringList names;
        for (const CliArgument& argument : command->arguments)
            names.append(argument.name);
        return commandUsageError(names.isEmpty() ? QStringLiteral("%1 takes no arguments").arg(name)
                : names.size() == 1              ? QStringLiteral("%1 takes one argument, %2").arg(name, names.first())
                                                 : QStringLiteral("%1 takes %2 arguments, %3")
                                          .arg(name, QString::number(names.size()), names.join(u' ')));
    }

    // Names the database in messages. For --db it is also the path that gets opened, made absolute
    // here.
    QString label;
    if (choice.sample) {
        label = QStringLiteral("the sample organisation");
    } else if (choice.file) {
        label = QFileInfo(*choice.file).absoluteFilePath();
    } else {
        label = QStringLiteral("kinfolio.db in the documents folder");
    }
    for (const CliOption& option : command->options) {
        const std::optional<QString> value = option.valueIn(parser);
        // A flag counts as given when it is set, but an option that takes a value needs one that
        // is not empty: an empty --org value would count as missing.
        const bool given = value && (option.valueName.isEmpty() || !value->isEmpty());
        // Only options with a `whenMissing` text are compulsory. The label is filled in only where
        // the text has a %1, as `QString::arg` warns when there is no placeholder.
        if (!option.whenMissing.isEmpty() && !given)
            return commandUsageError(
                option.whenMissing.contains(QLatin1String("%1")) ? option.whenMissing.arg(label) : option.whenMissing);
    }

    std::shared_ptr<AppDatabase> database;
    // Creates the database on the first call and returns the same one afterwards, so a command
    // that never asks for it opens nothing. The history defaults are set before the database
    // object is made.
    auto databaseOnce = [&]() {
        if (!database) {
            SettingsFileStore store;
            HistoryDefaults::set(HistoryPreferences::load(store));
            if (choice.sample) {
                database = AppDatabase::inMemory();
                // The sample rows are in place before the command gets the database, because the
                // call waits for the seeding transaction.
                database->transaction([](DbSession& s) { SampleData::seed(s); }).waitForFinished();
            } else if (choice.file) {
                database = AppDatabase::file([path = label] { return path; });
            } else {
                database = AppDatabase::file(&DatabaseProvider::defaultActualPath);
            }
        }
        return database;
    };

    // The path for commands to use, unlike `label`, which may be a description: it is empty for
    // the sample, which has no file.
    auto databasePath = [&]() {
        return choice.sample ? QString() : choice.file ? label : DatabaseProvider::defaultActualPath();
    };
    CliContext context{parser, positional, databaseOnce, label, databasePath, out, err};
    int code = ExitCode::failed;
    try {
        code = command->run(context);
    } catch (const CliUsageError& e) {
        code = commandUsageError(e.message);
    } catch (...) {
        // What the command printed so far is flushed before the error is written, which keeps the
        // two in order on a terminal.
        out.flush();
        err << "kinfolio-cli " << name << ": " << errorText(std::current_exception()) << '\n';
        code = ExitCode::failed;
    }
    out.flush();
    err.flush();
    // Null when the command never asked for the database. Closing lets operations still in the
    // queue finish before the process ends.
    if (database)
        database->close();
    return code;
}
