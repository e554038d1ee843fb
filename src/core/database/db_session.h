#pragma once

#include "database/companions.h"
#include "database/filter.h"
#include "database/history.h"
#include "database/records.h"
#include "database/sqlite_connection.h"
#include "database/statement.h"
#include "utils/kinfolio_error.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

/// How an insert treats a row whose `id` already exists.
enum class InsertMode {
    Insert, ///< fail on the constraint
    InsertOrUpdate, ///< overwrite the present columns of the existing row
};

/// The synchronous face of an open database. It lives on the database's worker thread: AppDatabase
/// hands it to each operation and transaction in turn, so code that holds one owns the database.
class DbSession
{
public:
    explicit DbSession(SqliteConnection& connection);
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    template <typename Record> QList<Record> select(const Filter& where = {}, const QList<OrderBy>& orderBy = {})
    {
        QList<Record> records;
        m_connection.forEachRow(selectSql(TableOf<Record>::name(), where, orderBy), where.args(),
            [&records](const SqlRow& row) { records.append(Record::fromRow(row)); });
        return records;
    }

    /// Inserts one partial row and returns the new row's id. Required columns must be present.
    template <typename Companion> qint64 insert(const Companion& row, InsertMode mode = InsertMode::Insert)
    {
        const QStringList missing = row.missingForInsert();
        if (!missing.isEmpty())
            throw DatabaseError(missingMessage(Companion::tableName(), missing));
        return insertRow(Companion::tableName(), row.presentColumns(), mode);
    }

    /// Sets the present columns of every row that matches; returns the number of rows changed.
    template <typename Companion> int update(const Companion& row, const Filter& where)
    {
        return updateRows(Companion::tableName(), row.presentColumns(), where);
    }

    /// Deletes every row that matches (all rows for an empty filter); returns the number deleted.
    template <typename Record> int remove(const Filter& where = {})
    {
        return deleteRows(TableOf<Record>::name(), where);
    }

    /// The code for the next person of member `memberCode`'s family: one above the highest code in
    /// memberCode × 100 … memberCode × 100 + 99, or memberCode × 100 + 1 when the block is empty.
    qint64 nextFamilyMemberCode(qint64 memberCode);

    // ---- transactions ----

    /// Starts a transaction that takes the file's write lock at once (waiting up to the busy
    /// timeout for another program to let go), so that it never fails half-way for a lock.
    void begin();
    void commit();
    /// Rolls back the open transaction, if any; never throws.
    void rollback() noexcept;
    /// Whether a transaction is open (SQLite ends one by itself after some failures).
    bool inTransaction() const { return m_connection.inTransaction(); }

    // ---- reads named for their purpose ----

    /// Every member without its photo text, with whether one is stored.
    QList<MemberListRow> memberListRows(const QList<OrderBy>& orderBy = {});
    /// The stored photo texts of `ids` by id; "" for a member without one and for an id not found.
    QHash<qint64, QString> photosOf(const QList<qint64>& ids);
    /// Calls `visit(id, stored)` for each of `ids` in order: the stored photo text as UTF-8 bytes,
    /// valid during the call only, or nothing for NULL and for an id not found. One statement,
    /// prepared once for the connection, serves every call.
    template <typename Visit> void forEachPhoto(const QList<qint64>& ids, Visit visit);
    /// The members whose stored photo text is empty (not NULL).
    QSet<qint64> memberIdsWithEmptyPhoto();
    /// Gives `photo` to every member whose stored photo is NULL or empty; returns how many.
    int setPhotoWhereMissing(const QString& photo);
    /// Whether each member has a photo (a stored text that is not empty), by member code.
    QHash<qint64, bool> photoPresenceByMemberCode();
    /// The number of rows of each table.
    TableCounts tableCounts();
    /// Member id by member code: the first member of each code in the table's natural order.
    QHash<qint64, qint64> memberIdsByCode();
    /// Member code by member id.
    QHash<qint64, qint64> memberCodesById();
    /// Sets the photos of all members aside by member code, for `restorePhotosSetAside` later in the
    /// same transaction; returns how many there are.
    int setPhotosAside();
    /// Gives each photo set aside to the member that now has its code and forgets the rest; returns
    /// how many went back.
    int restorePhotosSetAside();
    /// Calls `visit(row)` with every row of `Record`'s table in its natural order, every column in
    /// table order except the photo text. `row` reads the columns by position, texts as the UTF-8
    /// bytes SQLite holds: a backup reads hundreds of thousands of cells this way.
    template <typename Record, typename Visit> void forEachStoredRow(Visit visit);

    /// The connection under the session, for the database layer itself and its tests.
    SqliteConnection& connection() { return m_connection; }

    // ---- history: every write of the four tables, recorded in the same transaction ----

    /// The bounds the next pruning applies.
    void setHistoryLimits(const HistoryLimits& limits) { m_historyLimits = limits; }
    /// The families changed at or after `sinceUtc`, as far as the history reaches back (it is
    /// bounded, and a file written by an older version has none from before). A bulk change counts
    /// every member it touched as changed.
    FamilyChanges familiesChangedSince(const QDateTime& sinceUtc);
    /// Creates the history table (a file of an older version gains it with its first write) and this
    /// connection's recording of writes, when missing. Each write of the layer calls it first.
    void ensureHistory();
    /// The last change an operation of this session recorded, while the history still holds it.
    std::optional<qint64> lastChange();
    /// Takes back every write of `change`, newest first: an insert is deleted, an update gets its
    /// values before, a deleted row comes back as it was (same id and codes). Refused, with nothing
    /// changed when run in a transaction, for a bulk change, a change no longer in the history, and a
    /// row that was changed again since. The undo is itself recorded as a change.
    void undoChange(qint64 change);
    /// The newest `limit` entries of member `memberCode`: its own rows, its persons', and the bulk
    /// changes that touched it; newest first.
    QList<HistoryEntry> historyOfMember(qint64 memberCode, int limit = 50);
    /// Called by the worker around each operation: the writes of one operation are one change.
    void startOperation();
    /// Prunes the history to its bounds when the operation added to it; never throws.
    void finishOperation() noexcept;

private:
    friend class HistoryBatch;
    struct PendingBatch;
    /// The change id of the running operation, drawn at its first recorded write.
    qint64 currentBatch();
    /// Writes (or rewrites) the entry of the open bulk change.
    void writeBatchEntry();
    void pruneHistory();
    /// What a commit or a rollback ends of the open bulk change.
    void afterCommit();
    void afterRollback() noexcept;
    bool historyPresent();

    static QString storedRowsSql(const QString& table);
    static QString selectSql(const QString& table, const Filter& where, const QList<OrderBy>& orderBy);
    static QString missingMessage(const QString& table, const QStringList& missing);
    qint64 insertRow(const QString& table, const QList<ColumnValue>& values, InsertMode mode);
    int updateRows(const QString& table, const QList<ColumnValue>& values, const Filter& where);
    int deleteRows(const QString& table, const Filter& where);

    SqliteConnection& m_connection;
    bool m_historyReady = false;
    bool m_historyWritten = false;
    std::optional<qint64> m_batch;
    std::optional<qint64> m_lastChange;
    HistoryLimits m_historyLimits;
    std::unique_ptr<PendingBatch> m_pendingBatch;
};

template <typename Visit> void DbSession::forEachPhoto(const QList<qint64>& ids, Visit visit)
{
    Statement& statement
        = m_connection.cached(QStringLiteral(R"(SELECT "family_photo_base64" FROM "members" WHERE "id" = ?)"));
    statement.reset();
    const Statement::ResetOnExit reset(statement);
    for (const qint64 id : ids) {
        statement.bind(id);
        if (statement.next() && !statement.isNull(0)) {
            visit(id, std::optional<QByteArrayView>(statement.utf8(0)));
            statement.reset();
        } else {
            statement.reset();
            visit(id, std::optional<QByteArrayView>());
        }
    }
}

template <typename Record, typename Visit> void DbSession::forEachStoredRow(Visit visit)
{
    Statement& statement = m_connection.cached(storedRowsSql(QString::fromLatin1(TableOf<Record>::name())));
    statement.reset();
    const Statement::ResetOnExit reset(statement);
    while (statement.next())
        visit(std::as_const(statement));
}
