#pragma once

#include "import_result.h"
#include "sheet.h"
#include "sheet_header.h"

#include <QStringList>

class DbSession;

/// One sheet of a backup with the columns its header row names.
struct BackupTable
{
    Sheet sheet;
    SheetHeader header;
};

/// The four sheets of a backup workbook as read from the file, or the names of those it lacks.
struct BackupSheets
{
    QStringList missing;
    BackupTable regions;
    BackupTable relationships;
    BackupTable members;
    BackupTable memberFamilies;

    /// The columns each sheet is read by, by their header names, in the order the import uses them.
    static const QStringList& columnsOf(const QString& sheet);

    /// Reads the workbook file at `path` and finds each sheet's columns by its header row. Throws
    /// WorkbookError for a file that cannot be read or a sheet that lacks a column it needs.
    static BackupSheets readFile(const QString& path);
};

/// The row handling of append and restore, run on the database's thread with its session.
class BackupImport
{
public:
    /// Adds the rows whose codes are not in the database yet. Rows are committed in batches as they
    /// go; a failing row is reported and changes nothing, and what went in before an error stays.
    static ImportResult append(DbSession& session, const BackupSheets& sheets);
    /// Deletes all data and inserts every row; run it inside a transaction. A row that fails is
    /// reported and passed over; anything else (or a row failure that ended the transaction) throws.
    /// A member whose code the workbook holds keeps the photo it had; the others' photos go.
    static ImportResult restore(DbSession& session, const BackupSheets& sheets);
    /// Deletes all rows of the four tables, families first.
    static void deleteAll(DbSession& session);
};
