// The backup workbook commands: backup, append, restore, reset.
#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"

#include "database/app_database.h"
#include "services/workbook/excel_service.h"
#include "utils/wait_for.h"

#include <QFileInfo>

namespace {

QString singleFileArgument(const CliContext& context, const char* command)
{
    if (context.args.size() != 1 || context.args.first().startsWith(QLatin1String("-")))
        throw CliUsageError{QStringLiteral("%1 takes one workbook file").arg(QLatin1String(command))};
    return context.args.first();
}

int reportImport(CliContext& context, const std::optional<ImportResult>& result)
{
    if (!result) {
        context.err << "No workbook was read.\n";
        return ExitCode::failed;
    }
    if (ExcelService::isMissingSheetsResult(*result)) {
        context.err << result->errors.first() << '\n' << "Nothing was changed.\n";
        return ExitCode::failed;
    }
    context.out << result->summaryLine() << '\n';
    for (const QString& error : result->errors)
        context.out << error << '\n';
    return result->errors.isEmpty() ? ExitCode::ok : ExitCode::partial;
}

} // namespace

int runBackup(CliContext& context)
{
    if (context.args.size() != 2 || context.args.first() != QLatin1String("-o"))
        throw CliUsageError{QStringLiteral("backup needs -o FILE.xlsx")};
    CliFileDialogs dialogs(context.args.at(1));
    const std::optional<QString> path = Kinfolio::waitFor(ExcelService::exportAll(context.database(), dialogs));
    if (!path) {
        context.err << "No workbook was written.\n";
        return ExitCode::failed;
    }
    context.out << "Saved to: " << QFileInfo(*path).absoluteFilePath() << '\n';
    return ExitCode::ok;
}

int runAppend(CliContext& context)
{
    CliFileDialogs dialogs(singleFileArgument(context, "append"));
    return reportImport(context, Kinfolio::waitFor(ExcelService::appendFromExcel(context.database(), dialogs)));
}

int runRestore(CliContext& context)
{
    CliFileDialogs dialogs(singleFileArgument(context, "restore"));
    return reportImport(context, Kinfolio::waitFor(ExcelService::resetAndRestore(context.database(), dialogs)));
}

int runReset(CliContext& context)
{
    if (context.args != QStringList{QStringLiteral("--yes")})
        throw CliUsageError{
            QStringLiteral("reset deletes all data of %1; confirm with --yes").arg(context.databaseLabel)};
    Kinfolio::waitFor(ExcelService::resetAllData(context.database()));
    context.out << "All data has been reset.\n";
    return ExitCode::ok;
}
