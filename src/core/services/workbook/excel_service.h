#pragma once

#include "database/records.h"
#include "import_result.h"
#include "sheet.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AppDatabase;
class FileDialogs;

/// The backup workbook: export of all data to an .xlsx file, append and restore from one, and the
/// reset of all data. Static operations that keep nothing between calls; each works on the database
/// it is given and asks `dialogs` where to save or what to read. Workbook coding runs on the thread
/// pool, database work on the database's own thread, so the calling (UI) thread stays free.
/// Failures (database, file system, a file that is not a workbook) reach the caller as KinfolioError.
/// `dialogs` must outlive the returned task; the database is kept alive by the task itself.
class ExcelService
{
public:
    /// Writes every record except photos to a workbook the user saves; the path written, or nothing
    /// when the save dialog was cancelled. The file is replaced atomically: a failed write leaves any
    /// existing file as it was.
    static QCoro::Task<std::optional<QString>> exportAll(std::shared_ptr<AppDatabase> db, FileDialogs& dialogs);

    /// Writes every record except photos to a backup workbook at `path` (".xlsx" is not added), with no
    /// dialog: the copy a bulk change keeps of the database as it was, before it writes anything.
    static QCoro::Task<void> backupTo(std::shared_ptr<AppDatabase> db, QString path);

    /// Adds the records of a chosen workbook whose codes are not in the database yet; nothing when the
    /// open dialog was cancelled.
    static QCoro::Task<std::optional<ImportResult>> appendFromExcel(
        std::shared_ptr<AppDatabase> db, FileDialogs& dialogs);

    /// Replaces all data with the content of a chosen workbook, in one transaction: rows that fail
    /// are reported and the rest committed; a failure outside the rows leaves the database unchanged.
    /// Nothing when the open dialog was cancelled.
    static QCoro::Task<std::optional<ImportResult>> resetAndRestore(
        std::shared_ptr<AppDatabase> db, FileDialogs& dialogs);

    /// Deletes all rows of the four tables in one transaction.
    static QCoro::Task<void> resetAllData(std::shared_ptr<AppDatabase> db);

    /// Whether `result` is the one-message outcome of a file that lacks required sheets (nothing changed).
    static bool isMissingSheetsResult(const ImportResult& result);

    /// "Kinfolio_Backup_yyyyMMdd_HHmm.xlsx" for the local time `now`.
    static QString proposedFileName(const QDateTime& now);
    /// `path` with ".xlsx" appended unless it already ends in exactly ".xlsx".
    static QString withXlsxExtension(const QString& path);

    /// The required sheet names (Regions, Relationships, Members, MemberFamilies, in this order) that
    /// `sheetNames` lacks, compared exactly.
    static QStringList _missingSheets(const QStringList& sheetNames);
    /// Text of column `column`, trimmed; "" when the row is shorter or the cell has no value.
    static QString _safeStr(const SheetRow& row, int column);
    /// Integer of column `column`: integers as they are, decimals truncated toward zero, anything
    /// else its trimmed text read as an integer (decimal, or hexadecimal after 0x); 0 otherwise.
    static qint64 _safeInt(const SheetRow& row, int column);
    /// A date read from a cell: the day as "yyyy-MM-dd", or null. `unreadable` holds the cell as
    /// written when it held something that is no date (the date is then null, never guessed).
    struct DateField
    {
        OptionalText date;
        QString unreadable;
    };
    /// Date of column `column`: a date or date-time cell gives its day, a number its day as a date
    /// serial, a text what `readDate` reads (day before month); "" or no value give null.
    static DateField _safeDate(const SheetRow& row, int column);
};
