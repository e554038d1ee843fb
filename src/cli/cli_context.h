#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class AppDatabase;

/// Exit codes of kinfolio-cli.
namespace ExitCode {
constexpr int ok = 0;
constexpr int failed = 1;    ///< the command stopped on an error
constexpr int usage = 2;     ///< the command line was wrong
constexpr int partial = 3;   ///< the command ran, but some items were skipped or had errors
} // namespace ExitCode

/// What a command gets: its own arguments, the database chosen by the global options, and the
/// streams to write to.
struct CliContext
{
    QStringList args;
    std::function<std::shared_ptr<AppDatabase>()> database;
    /// A description of where the data lives, for messages ("kinfolio.db in …", "the sample organisation").
    QString databaseLabel;
    QTextStream& out;
    QTextStream& err;
};

/// A thrown usage error: printed with the command's usage, exit code 2.
struct CliUsageError
{
    QString message;
};

struct CliCommand
{
    const char* name;
    const char* usage;   ///< arguments after the command name
    const char* summary; ///< one line for --help
    std::function<int(CliContext&)> run;
};

/// Every command of kinfolio-cli, in the order --help lists them.
const QList<CliCommand>& cliCommands();
