#pragma once

#include "database/sql_row.h"

#include <QHash>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

/// A plain SQLite connection. Every value reaches SQLite as a bound parameter of a prepared
/// statement; statements are cached by their text. Not thread-safe: one thread uses it.
class SqliteConnection
{
public:
    /// Opens (and, when missing, creates) a file; ":memory:" gives an in-memory database.
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Runs one statement and returns its rows.
    QList<SqlRow> query(const QString& sql, const QVariantList& args = {});
    /// Runs one statement that returns no rows; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& args = {});
    qint64 lastInsertRowId() const;

    /// Calls `visit` for each row without collecting them, for large reads.
    template <typename Visit>
    void forEachRow(const QString& sql, const QVariantList& args, Visit visit);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3_stmt* prepared(const QString& sql, const QVariantList& args);
    bool step(sqlite3_stmt* stmt);
    SqlRow readRow(sqlite3_stmt* stmt, const std::shared_ptr<const QStringList>& columns) const;
    std::shared_ptr<const QStringList> columnsOf(sqlite3_stmt* stmt) const;
    [[noreturn]] void fail(const QString& what, int code) const;

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
};

template <typename Visit>
void SqliteConnection::forEachRow(const QString& sql, const QVariantList& args, Visit visit)
{
    sqlite3_stmt* stmt = prepared(sql, args);
    const auto columns = columnsOf(stmt);
    while (step(stmt))
        visit(readRow(stmt, columns));
}
