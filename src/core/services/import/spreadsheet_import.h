#pragma once

#include "import_mapping.h"
#include "import_plan.h"
#include "source_table.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

class AppDatabase;
class DbSession;

/// What an import stored.
struct ImportOutcome
{
    ImportPlan plan; ///< the plan the commit carried out (made inside its transaction)
    QString backupPath; ///< the backup workbook of the database as it was; empty when none was written
    int photosBackedUp = 0; ///< photos saved beside it, in PhotoFolder's folder
    int membersAdded = 0;
    int membersUpdated = 0;
    int personsAdded = 0;
    int personsUpdated = 0;
    int regionsAdded = 0;
    int relationshipsAdded = 0;
    int leftOut = 0; ///< families that needed attention and were not written
    int photosAdded = 0;
    /// Photo files that could not be used ("member 12 Anna (Oak): photo 'anna.jpg' not an image; left
    /// out"); their families were stored without them.
    QStringList photoProblems;

    /// " (with its 12 photos in NAME-photos)" after the backup's name, or nothing when it holds none.
    QString photosLine() const;

    /// "2 members added, 1 updated; 9 persons added, 1 updated; 1 region and 1 relationship added; 1 family
    /// left out".
    QString summaryLine() const;
};

/// Brings an office's own spreadsheet into the database: a preview of what would change, and the
/// commit, which writes everything in one transaction after saving a backup workbook. Static
/// operations; the database work runs on the database's own thread.
class SpreadsheetImport
{
public:
    /// What importing `table` with `mapping` would do to the database as it is now.
    static QCoro::Task<ImportPlan> preview(std::shared_ptr<AppDatabase> db, std::shared_ptr<const SourceTable> table,
        ImportMapping mapping, ImportOptions options = {});

    /// Imports `table`: plans it again inside one transaction and writes the families that need no
    /// attention, their persons and the regions and relationships they name. When anything is to be
    /// written and `backupPath` is not empty, a backup workbook of the database as it was is saved there
    /// first (a failed backup stops the import before anything is written).
    static QCoro::Task<ImportOutcome> commit(std::shared_ptr<AppDatabase> db, std::shared_ptr<const SourceTable> table,
        ImportMapping mapping, ImportOptions options, QString backupPath);

    /// "Kinfolio_Backup_before_import_yyyyMMdd_HHmmss.xlsx" for the local time `now`.
    static QString backupFileName(const QDateTime& now);

    /// The database as the planner needs it (members without their photos).
    static ExistingData readExisting(DbSession& session);
    /// Writes what `plan` says; the caller holds the transaction.
    static ImportOutcome apply(
        DbSession& session, const ImportPlan& plan, const QHash<QString, QString>& photosByFile = {});
};
