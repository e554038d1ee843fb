#pragma once

#include "cli/cli_context.h"

#include <QCommandLineOption>

/// The texts of --help, made from the commands' declarations so that they cannot disagree with what
/// the parser accepts.
namespace CliHelp {

/// --db FILE and --sample, which choose the database; before or after the command.
const CliOption& dbOption();
const CliOption& sampleOption();
QList<CliOption> databaseOptions();

/// -v, --version.
const CliOption& versionOption();

/// -h, --help; `description` says what it shows.
CliOption helpOption(const QString& description);

/// The options of the tool itself, before the command: the database options, help and version.
QList<CliOption> globalOptions();

/// The option as the parser takes it.
QCommandLineOption toParserOption(const CliOption& option);

/// "-o" or "--org": the name as typed on the command line.
QString dashed(const QString& name);

/// One line of usage: "kinfolio-cli pdf [--regionwise] [--org NAME] -o FILE.pdf".
QString synopsis(const CliCommand& command);

/// What `kinfolio-cli --help` prints.
QString mainHelp();

/// What `kinfolio-cli COMMAND --help` prints.
QString commandHelp(const CliCommand& command);

} // namespace CliHelp
