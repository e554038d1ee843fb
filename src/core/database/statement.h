#pragma once

#include "database/sql_row.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

struct sqlite3_stmt;
class SqliteConnection;

/// One prepared statement: prepared once, run as often as needed with new values, and finalized
/// when it goes, whatever happened in between. Values are always bound, never written into the
/// SQL text. Failures arrive as DatabaseError (StorageError for a locked database, a full disk or
/// a read-only file), never with SQLite's raw constraint text.
///
/// While it is on a row it doubles as the view of that row: the column readers below read the
/// current row straight from SQLite, without copying.
class Statement
{
public:
    Statement(SqliteConnection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// The next parameter. Texts go to SQLite as UTF-16, without a conversion on our side.
    Statement& bind(qint64 value);
    Statement& bind(const QString& text);
    Statement& bindNull();
    /// Any value as the generic layer holds it: a null QVariant binds NULL.
    Statement& bind(const QVariant& value);
    /// An optional column: nothing and the empty text are both stored as NULL.
    Statement& bindOptional(const QString& text);
    Statement& bindOptional(const std::optional<QString>& text);
    /// Binds all parameters at once; their number must match the statement's.
    Statement& bindAll(const QVariantList& values);

    /// Steps to the next result row: true while there is one. At the end (or on a failure) the
    /// statement is reset, so it holds no lock on the file, and is ready for new values.
    bool next();
    /// Runs the statement once with the values bound so far and resets it; true when it gave a row.
    bool run();
    /// Drops the current run and the bound values.
    void reset();

    // ---- the current row ----
    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    /// The stored text as UTF-8 bytes; valid until the next step. Empty for NULL.
    QByteArrayView utf8(int column) const;
    QString text(int column) const;
    /// The current row with values by column name, for the generic layer.
    SqlRow row(const std::shared_ptr<const QStringList>& columns) const;
    std::shared_ptr<const QStringList> columnNames() const;

    /// Resets the statement when it leaves scope, so that a loop that throws leaves no read
    /// open (an open read would keep other programs from writing to the file).
    class ResetOnExit
    {
    public:
        explicit ResetOnExit(Statement& statement)
            : m_statement(statement)
        {
        }
        ~ResetOnExit() { m_statement.reset(); }
        ResetOnExit(const ResetOnExit&) = delete;
        ResetOnExit& operator=(const ResetOnExit&) = delete;

    private:
        Statement& m_statement;
    };

private:
    void check(int rc);
    [[noreturn]] void fail(int rc);

    SqliteConnection& m_connection;
    QString m_sql;
    sqlite3_stmt* m_statement = nullptr;
    int m_index = 0;
    /// The values of the current run, kept to name a duplicate code in plain words.
    QVariantList m_bound;
};
