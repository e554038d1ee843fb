#pragma once

#include "database/sql_row.h"
#include "database/statement.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

struct sqlite3;

/// A plain SQLite connection. Every value reaches SQLite as a bound parameter of a prepared
/// statement; the statements of the generic layer are prepared once and kept by their text. Not
/// thread-safe: one thread uses it.
class SqliteConnection
{
public:
    /// How long a statement waits for another program that holds the file before it fails.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    /// Opens (and, when missing, creates) a file; ":memory:" gives an in-memory database.
    explicit SqliteConnection(const QString& path, std::chrono::milliseconds busyTimeout = defaultBusyTimeout);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Runs one statement and returns its rows.
    QList<SqlRow> query(const QString& sql, const QVariantList& args = {});
    /// Runs one statement that returns no rows; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& args = {});
    qint64 lastInsertRowId() const;

    /// Calls `visit` for each row without collecting them, for large reads.
    template <typename Visit> void forEachRow(const QString& sql, const QVariantList& args, Visit visit);

    /// The statement of `sql`, prepared at its first use and kept for the connection's life.
    Statement& cached(const QString& sql);

    /// Whether a transaction is open (SQLite ends one by itself after some failures).
    bool inTransaction() const;

    /// Makes `name()`, without arguments, callable from this connection's SQL: it answers what
    /// `answer` returns, an integer or NULL. Runs on the connection's thread, inside statements.
    void defineFunction(const char* name, std::function<std::optional<qint64>()> answer);

    /// The file, as the user should see it named (empty for an in-memory database).
    QString path() const { return m_path; }
    std::chrono::milliseconds busyTimeout() const { return m_busyTimeout; }

    /// Throws the error for a failed SQLite call: StorageError for a locked database, a full disk
    /// or a read-only file or folder; a plain sentence for a duplicate code; SQLite's text otherwise.
    /// `sql` and `bound` are the failed statement and its values, when there is one.
    [[noreturn]] void fail(int rc, const QString& sql = {}, const QVariantList& bound = {}) const;

private:
    friend class Statement;
    sqlite3* m_db = nullptr;
    QString m_path;
    std::chrono::milliseconds m_busyTimeout;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
    std::list<std::function<std::optional<qint64>()>> m_functions;
};

template <typename Visit> void SqliteConnection::forEachRow(const QString& sql, const QVariantList& args, Visit visit)
{
    Statement& statement = cached(sql);
    statement.reset();
    statement.bindAll(args);
    const Statement::ResetOnExit reset(statement);
    const auto columns = statement.columnNames();
    while (statement.next())
        visit(statement.row(columns));
}
