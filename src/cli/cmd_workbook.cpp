// The backup workbook commands: backup, append, restore, reset.
#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"

#include "database/app_database.h"
#include "services/photos/photo_folder.h"
#include "services/photos/photo_import.h"
#include "services/workbook/excel_service.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One shared object serves both as the declaration in `backupCommand` and as the key that
// `runBackup` asks with, so the name that is parsed and the name that is looked up cannot drift
// apart.
const CliOption& photosOption()
{
    static const CliOption option{{QStringLiteral("photos")}, {},
        QStringLiteral("also write each member's photo to NAME-photos/CODE.jpg beside the workbook")};
    return option;
}

/// Takes in the photos folder that a backup wrote beside `workbook`, when there is one: one line for
/// each entry that was not stored, and a count. Exit status 3 when any entry was skipped.
int importPhotoFolder(CliContext& context, const QString& workbook, int code)
{
    // No folder beside the workbook is a normal case, since photos are written only with --photos:
    // the code of the row import is then returned as it came and nothing is printed.
    const std::optional<QString> folder = PhotoFolder::existingBeside(workbook);
    if (!folder)
        return code;
    const PhotoImportResult result = PhotoImport(context.database(), *folder).start().result();
    for (const PhotoImportEntry& entry : result.entries)
        if (!entry.stored)
            context.out << QDir(*folder).dirName() << '/' << entry.fileName << ": skipped, " << entry.reason << '\n';
    // The counts are taken from the result as a whole, while the loop above prints only the
    // entries that were not stored, so a folder without problems gives just the summary line.
    const int stored = result.storedCount();
    const int skipped = result.skippedCount();
    context.out << "Photos from " << QFileInfo(*folder).absoluteFilePath() << ": " << stored
                << (stored == 1 ? " photo" : " photos") << " stored, " << skipped << (skipped == 1 ? " file" : " files")
                << " skipped\n";
    // Skipped files can only worsen a clean result. With 2 files skipped, ok becomes partial,
    // while a partial that came from row errors stays partial.
    return skipped > 0 && code == ExitCode::ok ? ExitCode::partial : code;
}

// Prints what an import did and turns it into the exit code that append and restore share. Both
// callers go on to the photos unless the code is failed, so every outcome in which no rows were
// taken in has to return failed here.
int reportImport(CliContext& context, const std::optional<ImportResult>& result)
{
    if (!result) {
        context.err << "No workbook was read.\n";
        return ExitCode::failed;
    }
    // A workbook without the needed sheets still arrives as a result, not as an empty optional, so
    // it has to be told apart before the summary is printed. `errors.first()` relies on such a
    // result carrying at least one error.
    if (ExcelService::isMissingSheetsResult(*result)) {
        context.err << result->errors.first() << '\n' << "Nothing was changed.\n";
        return ExitCode::failed;
    }
    // The summary and the row errors go to standard output, as they are the result of a completed
    // import; only the two failures above go to the error stream.
    context.out << result->summaryLine() << '\n';
    for (const QString& error : result->errors)
        context.out << error << '\n';
    return result->errors.isEmpty() ? ExitCode::ok : ExitCode::partial;
}

// Writes the workbook first and the photos second, because the photo folder's name is derived from
// the path that the export returned. If writing the photos throws, main reports the error and
// returns failed, though the workbook has already been reported as saved.
int runBackup(CliContext& context)
{
    // The service asks a dialogs object for its file; this one is given the path from the command
    // line.
    CliFileDialogs dialogs(outputIn(context));
    const std::optional<QString> path = Kinfolio::waitFor(ExcelService::exportAll(context.database(), dialogs));
    if (!path) {
        context.err << "No workbook was written.\n";
        return ExitCode::failed;
    }
    reportSaved(context, *path);
    if (photosOption().isSetIn(context)) {
        // Waits for the photos to be written, so the count printed next is final.
        const int written = PhotoFolder::write(context.database(), *path).result();
        context.out << "Saved " << written << (written == 1 ? " photo" : " photos") << " to "
                    << QFileInfo(PhotoFolder::besideWorkbook(*path)).absoluteFilePath() << '\n';
    }
    return ExitCode::ok;
}

// Adds the rows first, then the photos from the folder beside the same file. A partial import
// still goes on to the photos; only a failed one stops here.
int runAppend(CliContext& context)
{
    // `first()` needs a non-empty list. That holds because main compares the number of words given
    // with the one argument declared in `appendCommand` before it runs the command.
    CliFileDialogs dialogs(context.arguments.first());
    const std::optional<ImportResult> result
        = Kinfolio::waitFor(ExcelService::appendFromExcel(context.database(), dialogs));
    const int code = reportImport(context, result);
    return code == ExitCode::failed ? code : importPhotoFolder(context, context.arguments.first(), code);
}

// Follows the same path as `runAppend` but replaces the data. The photos come after the restore
// has finished, as a separate step, so a skipped photo does not undo the restored rows.
int runRestore(CliContext& context)
{
    CliFileDialogs dialogs(context.arguments.first());
    const std::optional<ImportResult> result
        = Kinfolio::waitFor(ExcelService::resetAndRestore(context.database(), dialogs));
    const int code = reportImport(context, result);
    return code == ExitCode::failed ? code : importPhotoFolder(context, context.arguments.first(), code);
}

// Deletes without asking: the confirmation is the --yes option declared in `resetCommand`, which
// main checks before it calls this function.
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
    return {QStringLiteral("backup"),
        QStringLiteral("Save all data except photos to a backup workbook (photos beside it with --photos)."),
        {photosOption(), outputOption(QStringLiteral("FILE.xlsx"))}, {}, runBackup,
        QStringLiteral("Every region, relationship, member and family member goes into the workbook. With "
                       "--photos, each member's photo goes to NAME-photos/CODE.jpg beside NAME.xlsx; append and "
                       "restore take that folder back when it is there. A failed write leaves an existing file as "
                       "it was.")};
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
    // The last text of the option is its `whenMissing` message, which makes --yes compulsory. Main
    // puts the database label in place of %1, for example "reset deletes all data of the sample
    // organisation; confirm with --yes".
    return {QStringLiteral("reset"), QStringLiteral("Delete all data."),
        {{{QStringLiteral("yes")}, {}, QStringLiteral("confirm that all data is to be deleted"),
            QStringLiteral("reset deletes all data of %1; confirm with --yes")}},
        {}, runReset,
        QStringLiteral("Deletes every region, relationship, member and family member of the chosen database.")};
}
