// The backup workbook commands: backup, append, restore, reset.
#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"

#include "database/app_database.h"
#include "services/workbook/excel_service.h"
#include "utils/wait_for.h"

#include <QFileInfo>

namespace {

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

int runBackup(CliContext& context)
{
    CliFileDialogs dialogs(outputIn(context));
    const std::optional<QString> path = Kinfolio::waitFor(ExcelService::exportAll(context.database(), dialogs));
    if (!path) {
        context.err << "No workbook was written.\n";
        return ExitCode::failed;
    }
    reportSaved(context, *path);
    return ExitCode::ok;
}

int runAppend(CliContext& context)
{
    CliFileDialogs dialogs(context.arguments.first());
    return reportImport(context, Kinfolio::waitFor(ExcelService::appendFromExcel(context.database(), dialogs)));
}

int runRestore(CliContext& context)
{
    CliFileDialogs dialogs(context.arguments.first());
    return reportImport(context, Kinfolio::waitFor(ExcelService::resetAndRestore(context.database(), dialogs)));
}

int runReset(CliContext& context)
{
    Kinfolio::waitFor(ExcelService::resetAllData(context.database()));
    context.out << "All data has been reset.\n";
    return ExitCode::ok;
}

CliArgument workbookArgument()
{
    return {QStringLiteral("FILE.xlsx"), QStringLiteral("a backup workbook, as backup writes it")};
}

} // namespace

CliCommand backupCommand()
{
    return {QStringLiteral("backup"), QStringLiteral("Save all data except photos to a backup workbook."),
        {outputOption(QStringLiteral("FILE.xlsx"))}, {}, runBackup,
        QStringLiteral("Every region, relationship, member and family member goes into the workbook. A failed "
                       "write leaves an existing file as it was.")};
}

CliCommand appendCommand()
{
    return {QStringLiteral("append"), QStringLiteral("Add the records of a backup workbook whose codes are new."), {},
        {workbookArgument()}, runAppend,
        QStringLiteral("Prints \"N records imported, N skipped, N errors\" and each error. Exit status 3 when rows "
                       "had errors, 1 when the file is not a usable backup.")};
}

CliCommand restoreCommand()
{
    return {QStringLiteral("restore"), QStringLiteral("Replace all data with the content of a backup workbook."), {},
        {workbookArgument()}, runRestore,
        QStringLiteral("All or nothing: the data is replaced in one transaction. Prints the same result line and "
                       "errors as append. Exit status 3 when rows had errors, 1 (nothing changed) when the file is "
                       "not a usable backup.")};
}

CliCommand resetCommand()
{
    return {QStringLiteral("reset"), QStringLiteral("Delete all data."),
        {{{QStringLiteral("yes")}, {}, QStringLiteral("confirm that all data is to be deleted"),
            QStringLiteral("reset deletes all data of %1; confirm with --yes")}},
        {}, runReset,
        QStringLiteral("Deletes every region, relationship, member and family member of the chosen database.")};
}
