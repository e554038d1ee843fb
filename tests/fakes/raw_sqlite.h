#pragma once

// A database file reached the way another program would: through a connection of its own,
// behind the application's back.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace RawSqlite {

/// Runs `sql` on the file at `path`; the SQLite result code (SQLITE_OK when every statement ran).
inline int execute(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open(path.toUtf8().constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

/// The file's schema version (PRAGMA user_version), or -1 when it cannot be read.
inline int userVersion(const QString& path)
{
    sqlite3* db = nullptr;
    int version = -1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

/// Another program's connection that opens a write transaction with `begin` (which may go on to
/// write) and keeps the file locked until released or destroyed.
class LockHolder
{
public:
    explicit LockHolder(const QString& path, const QByteArray& begin = "BEGIN EXCLUSIVE")
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        m_locked = sqlite3_exec(m_db, begin.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~LockHolder()
    {
        release();
        sqlite3_close(m_db);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool locked() const { return m_locked; }
    void release()
    {
        if (m_locked)
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        m_locked = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_locked = false;
};

} // namespace RawSqlite
