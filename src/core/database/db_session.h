#pragma once

#include "database/companions.h"
#include "database/filter.h"
#include "database/records.h"
#include "database/sqlite_connection.h"
#include "utils/kinfolio_error.h"

#include <QList>

/// How an insert treats a row whose `id` already exists.
enum class InsertMode {
    Insert,         ///< fail on the constraint
    InsertOrUpdate, ///< overwrite the present columns of the existing row
};

/// The synchronous face of an open database. It lives on the database's worker thread: AppDatabase
/// hands it to each operation and transaction in turn, so code that holds one owns the database.
class DbSession
{
public:
    explicit DbSession(SqliteConnection& connection) : m_connection(connection) {}

    template <typename Record>
    QList<Record> select(const Filter& where = {}, const QList<OrderBy>& orderBy = {})
    {
        QList<Record> records;
        m_connection.forEachRow(selectSql(TableOf<Record>::name(), where, orderBy), where.args(),
                                [&records](const SqlRow& row) { records.append(Record::fromRow(row)); });
        return records;
    }

    /// Inserts one partial row and returns the new row's id. Required columns must be present.
    template <typename Companion>
    qint64 insert(const Companion& row, InsertMode mode = InsertMode::Insert)
    {
        const QStringList missing = row.missingForInsert();
        if (!missing.isEmpty())
            throw DatabaseError(missingMessage(Companion::tableName(), missing));
        return insertRow(Companion::tableName(), row.presentColumns(), mode);
    }

    /// Sets the present columns of every row that matches; returns the number of rows changed.
    template <typename Companion>
    int update(const Companion& row, const Filter& where)
    {
        return updateRows(Companion::tableName(), row.presentColumns(), where);
    }

    /// Deletes every row that matches (all rows for an empty filter); returns the number deleted.
    template <typename Record>
    int remove(const Filter& where = {})
    {
        return deleteRows(TableOf<Record>::name(), where);
    }

    /// The code for the next person of member `memberCode`'s family: one above the highest code in
    /// memberCode × 100 … memberCode × 100 + 99, or memberCode × 100 + 1 when the block is empty.
    qint64 nextFamilyMemberCode(qint64 memberCode);

    SqliteConnection& connection() { return m_connection; }

private:
    static QString selectSql(const QString& table, const Filter& where, const QList<OrderBy>& orderBy);
    static QString missingMessage(const QString& table, const QStringList& missing);
    qint64 insertRow(const QString& table, const QList<ColumnValue>& values, InsertMode mode);
    int updateRows(const QString& table, const QList<ColumnValue>& values, const Filter& where);
    int deleteRows(const QString& table, const Filter& where);

    SqliteConnection& m_connection;
};
