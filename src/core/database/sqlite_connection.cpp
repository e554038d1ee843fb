/*
 * Opens an SQLite database, runs statements on it through a cache keyed by their SQL text, and
 * turns SQLite's result codes into exceptions with readable messages. query() and execute() both
 * fetch their statement from cached(), bind the values and step it to the end; failures in
 * Statement come back to fail() here, with the SQL and values needed for the message. While the
 * file is locked, SQLite calls waitForLock(), which keeps its state per thread.
 */
#include "database/sqlite_connection.h"

#include "database/lock_wait.h"
#include "database/schema.h"
#include "database/storage_error.h"
#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <thread>
#include <utility>

namespace {

/// "A region with code N already exists." for SQLite's "UNIQUE constraint failed: regions.region_code".
QString duplicateMessage(const QString& sqliteText, const QString& sql, const QVariantList& bound)
{
    // Captures table and column. For "UNIQUE constraint failed: members.member_code" with 12 bound
    // to that column, the result is "A member with code 12 already exists."
    static const QRegularExpression failed(QStringLiteral(R"(constraint failed: (\w+)\.(\w+))"));
    const auto m = failed.match(sqliteText);
    if (!m.hasMatch())
        return sqliteText;
    const QString table = m.captured(1);
    const QString column = m.captured(2);
    const QString noun = Schema::rowNoun(table);
    // In the four record tables the unique columns are the id and one code each, so a column other
    // than id is called a code.
    const QString what = column == QLatin1String("id") ? QStringLiteral("id") : QStringLiteral("code");
    const int parameter = Statement::parameterOf(sql, column);
    // Without a usable parameter or value, the message below leaves the value out.
    if (parameter >= 0 && parameter < bound.size() && !bound.at(parameter).isNull())
        return QStringLiteral("A %1 with %2 %3 already exists.").arg(noun, what, bound.at(parameter).toString());
    return QStringLiteral("A %1 with this %2 already exists.").arg(noun, what);
}

// The leading space belongs to the result, so "The database%1 is" reads correctly both with a path
// and without one.
QString named(const QString& path)
{
    return path.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(QDir::toNativeSeparators(path));
}

// A connection is used on one thread only (the database's worker): what a wait has reached is
// that thread's.
thread_local std::chrono::steady_clock::time_point t_waitStarted;
thread_local bool t_waited = false;

/// SQLite's busy handler: waits up to the connection's busy timeout, and reports the wait once.
int waitForLock(void* busyTimeout, int count)
{
    const auto limit = *static_cast<const std::chrono::milliseconds*>(busyTimeout);
    const auto now = std::chrono::steady_clock::now();
    // SQLite passes 0 for the first call of each new wait, which restarts the clock. The flag
    // outlives the wait, so later waits are not reported again until takeWaitedOnThisThread()
    // clears it.
    if (count == 0) {
        t_waitStarted = now;
        if (!t_waited)
            LockWaitNotifier::instance().report(true);
        t_waited = true;
    }
    if (now - t_waitStarted >= limit)
        return 0; // gives up: the statement fails as locked
    // Four short sleeps (20 ms together) catch brief locks quickly; after that it tries again
    // every 25 ms until the limit is reached.
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 4 ? 5 : 25));
    return 1;
}

} // namespace

bool LockWaitNotifier::takeWaitedOnThisThread()
{
    return std::exchange(t_waited, false);
}

SqliteConnection::SqliteConnection(const QString& path, std::chrono::milliseconds busyTimeout)
    : m_path(path == QLatin1String(":memory:") ? QString() : path)
    , m_busyTimeout(busyTimeout)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        try {
            fail(rc);
        } catch (...) {
            // SQLite usually hands out a handle even when opening fails, and the destructor does
            // not run after a throwing constructor, so it is closed here. fail() must come first
            // because it reads the error text from that handle.
            sqlite3_close(m_db);
            m_db = nullptr;
            throw;
        }
    }
    // Without extended codes, fail() could not tell a duplicate from other constraint failures,
    // nor a read-only folder from a read-only file.
    sqlite3_extended_result_codes(m_db, 1);
    // Another program (a second kinfolio-cli, the app beside a script) may hold the file for a
    // moment: wait for it rather than fail at once, and say that we wait.
    sqlite3_busy_handler(m_db, &waitForLock, &m_busyTimeout);
}

SqliteConnection::~SqliteConnection()
{
    // Every statement is finalized before the connection closes.
    m_statements.clear();
    // sqlite3_close refuses to close while a statement is left, so a Statement made outside the
    // cache must be destroyed before the connection.
    sqlite3_close(m_db);
}

void SqliteConnection::fail(int rc, const QString& sql, const QVariantList& bound) const
{
    const QString sqliteText = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw StorageError(StorageError::Cause::Locked,
            QStringLiteral("The database%1 is in use by another program and stayed locked for %2 seconds.")
                .arg(named(m_path))
                .arg(double(m_busyTimeout.count()) / 1000.0),
            rc);
    case SQLITE_FULL:
        throw StorageError(StorageError::Cause::DiskFull,
            QStringLiteral("The disk is full: the database%1 cannot grow.").arg(named(m_path)), rc);
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: {
        if (m_path.isEmpty())
            break;
        const QFileInfo file(m_path);
        // The folder matters as well as the file, because SQLite creates its journal beside the
        // database.
        const QFileInfo folder(file.absolutePath());
        if (file.exists() && !file.isWritable())
            throw StorageError(StorageError::Cause::ReadOnly,
                QStringLiteral("The database file%1 is read-only.").arg(named(m_path)), rc);
        if (rc == SQLITE_READONLY_DIRECTORY || (folder.exists() && !folder.isWritable()))
            throw StorageError(StorageError::Cause::ReadOnly,
                QStringLiteral("The folder of the database%1 is read-only.").arg(named(m_path)), rc);
        if ((rc & 0xff) == SQLITE_READONLY)
            throw StorageError(StorageError::Cause::ReadOnly,
                QStringLiteral("The database%1 cannot be written to (it is open read-only).").arg(named(m_path)), rc);
        break;
    }
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw DatabaseError(duplicateMessage(sqliteText, sql, bound), rc);
        break;
    default:
        break;
    }
    throw DatabaseError(sqliteText, rc);
}

// Callers with the same SQL text share one statement. A forEachRow() visitor must therefore not
// run the text it is being called from, as that would reset the outer read.
Statement& SqliteConnection::cached(const QString& sql)
{
    std::shared_ptr<Statement>& statement = m_statements[sql];
    if (!statement) {
        try {
            statement = std::make_shared<Statement>(*this, sql);
        } catch (...) {
            // The lookup above has already inserted an empty entry; it is removed so that failed
            // texts do not pile up in the cache.
            m_statements.remove(sql);
            throw;
        }
    }
    return *statement;
}

QList<SqlRow> SqliteConnection::query(const QString& sql, const QVariantList& args)
{
    QList<SqlRow> rows;
    forEachRow(sql, args, [&rows](SqlRow row) { rows.append(std::move(row)); });
    return rows;
}

int SqliteConnection::execute(const QString& sql, const QVariantList& args)
{
    Statement& statement = cached(sql);
    statement.reset();
    statement.bindAll(args);
    const Statement::ResetOnExit reset(statement);
    while (statement.next()) { }
    // Meaningful after INSERT, UPDATE or DELETE; other statements leave the earlier count in
    // place. Rows removed by ON DELETE CASCADE are not counted.
    return sqlite3_changes(m_db);
}

void SqliteConnection::defineFunction(const char* name, std::function<std::optional<qint64>()> answer)
{
    // SQLite keeps the address of this element, and a std::list does not move its elements when
    // more are added. The function must not throw, since it is called through SQLite's C code.
    auto& stored = m_functions.emplace_back(std::move(answer));
    const int rc = sqlite3_create_function_v2(
        m_db, name, 0, SQLITE_UTF8, &stored,
        [](sqlite3_context* context, int, sqlite3_value**) {
            const auto& function = *static_cast<std::function<std::optional<qint64>()>*>(sqlite3_user_data(context));
            if (const std::optional<qint64> value = function())
                sqlite3_result_int64(context, *value);
            else
                sqlite3_result_null(context);
        },
        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// SQLite turns autocommit off at BEGIN and on again at COMMIT or ROLLBACK, including a rollback it
// does by itself.
bool SqliteConnection::inTransaction() const
{
    return !sqlite3_get_autocommit(m_db);
}
