#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
struct CliContext;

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
};

/// A thrown usage error: printed with the command's usage, exit code 2.
struct CliUsageError
{
    QString message;
};

/// One option of a command. A switch has no value name; "-o FILE" has one. The same object that
/// declares an option reads it back, so a command never spells an option's name twice.
struct CliOption
{
    QStringList names; ///< one-letter names take one dash ("o"), longer ones two ("org")
    QString valueName; ///< "FILE", "NAME"; empty for a switch
    QString description; ///< for --help
    /// Non-empty for an option the command cannot run without: what to say when it is missing.
    /// "%1" stands for the database the command would work on.
    QString whenMissing = {};

    /// Whether the command line holds the option.
    bool isSetIn(const QCommandLineParser& parser) const { return parser.isSet(names.first()); }
    bool isSetIn(const CliContext& context) const;
    /// The option's value, or nothing when it was not given.
    std::optional<QString> valueIn(const QCommandLineParser& parser) const
    {
        return isSetIn(parser) ? std::optional<QString>(parser.value(names.first())) : std::nullopt;
    }
    std::optional<QString> valueIn(const CliContext& context) const;
    /// Every value of an option that may be repeated, in command-line order.
    QStringList valuesIn(const CliContext& context) const;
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

inline bool CliOption::isSetIn(const CliContext& context) const
{
    return isSetIn(context.options);
}

inline std::optional<QString> CliOption::valueIn(const CliContext& context) const
{
    return valueIn(context.options);
}

inline QStringList CliOption::valuesIn(const CliContext& context) const
{
    return context.options.values(names.first());
}
