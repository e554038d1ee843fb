#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class AppDatabase;

/// Exit codes of kinfolio-cli.
namespace ExitCode {
constexpr int ok = 0;
constexpr int failed = 1; ///< the command stopped on an error
constexpr int usage = 2; ///< the command line was wrong
constexpr int partial = 3; ///< the command ran, but some items were skipped or had errors
} // namespace ExitCode

/// What a command gets: its parsed options and arguments, the database chosen by the global options,
/// and the streams to write to.
struct CliContext
{
    const QCommandLineParser& options;
    /// The positional arguments, as many as the command declares.
    QStringList arguments;
    std::function<std::shared_ptr<AppDatabase>()> database;
    /// A description of where the data lives, for messages ("kinfolio.db in …", "the sample organisation").
    QString databaseLabel;
    /// The database file the command works on (looked up when called, and so may throw); empty for the
    /// sample organisation, which lives in memory.
    std::function<QString()> databasePath;
    QTextStream& out;
    QTextStream& err;

    bool isSet(const QString& option) const { return options.isSet(option); }
    QString value(const QString& option) const { return options.value(option); }
};

/// A thrown usage error: printed with the command's usage, exit code 2.
struct CliUsageError
{
    QString message;
};

/// One option of a command. A switch has no value name; "-o FILE" has one.
struct CliOption
{
    QStringList names; ///< one-letter names take one dash ("o"), longer ones two ("org")
    QString valueName; ///< "FILE", "NAME"; empty for a switch
    QString description; ///< for --help
    /// Non-empty for an option the command cannot run without: what to say when it is missing.
    /// "%1" stands for the database the command would work on.
    QString whenMissing = {};
};

/// One positional argument of a command; every declared one is required.
struct CliArgument
{
    QString name; ///< "DIR", "FILE.xlsx"
    QString description; ///< for --help
};

/// The declaration of one command: everything --help says about it and the function that runs it.
struct CliCommand
{
    QString name;
    QString summary; ///< one line for the list of commands
    QList<CliOption> options = {};
    QList<CliArgument> arguments = {};
    std::function<int(CliContext&)> run = {};
    /// More about the command for its own --help (paragraphs separated by blank lines); may be empty.
    QString details = {};
};

/// Every command of kinfolio-cli, in the order --help lists them.
const QList<CliCommand>& cliCommands();
