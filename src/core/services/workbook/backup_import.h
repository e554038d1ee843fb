#pragma once

#include "import_result.h"
#include "sheet.h"

#include <QStringList>

class DbSession;

/// The four sheets of a backup workbook as read from the file, or the names of those it lacks.
struct BackupSheets
{
    QStringList missing;
    Sheet regions;
    Sheet relationships;
    Sheet members;
    Sheet memberFamilies;

    /// Reads the workbook file at `path`. Throws WorkbookError for a file that cannot be read.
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
    static ImportResult restore(DbSession& session, const BackupSheets& sheets);
    /// Deletes all rows of the four tables, families first.
    static void deleteAll(DbSession& session);
};
