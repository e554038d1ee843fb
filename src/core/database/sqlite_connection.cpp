#include "database/sqlite_connection.h"

#include "utils/kinfolio_error.h"

#include <sqlite3.h>

SqliteConnection::SqliteConnection(const QString& path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(reason, rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection()
{
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void SqliteConnection::fail(const QString& what, int code) const
{
    Q_UNUSED(what);
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)), code);
}

sqlite3_stmt* SqliteConnection::prepared(const QString& sql, const QVariantList& args)
{
    sqlite3_stmt* stmt = m_statements.value(sql);
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(sql, rc);
        m_statements.insert(sql, stmt);
    } else {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    if (args.size() != sqlite3_bind_parameter_count(stmt))
        throw DatabaseError(QStringLiteral("Statement expects %1 values, got %2")
                                .arg(sqlite3_bind_parameter_count(stmt))
                                .arg(args.size()));
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        int rc = SQLITE_OK;
        const int index = i + 1;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Long:
                rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(sql, rc);
    }
    return stmt;
}

bool SqliteConnection::step(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        return false;
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(stmt);
    throw DatabaseError(message, rc);
}

std::shared_ptr<const QStringList> SqliteConnection::columnsOf(sqlite3_stmt* stmt) const
{
    QStringList names;
    const int count = sqlite3_column_count(stmt);
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    return std::make_shared<const QStringList>(std::move(names));
}

SqlRow SqliteConnection::readRow(sqlite3_stmt* stmt, const std::shared_ptr<const QStringList>& columns) const
{
    QList<QVariant> values;
    values.reserve(columns->size());
    for (int i = 0; i < columns->size(); ++i) {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            values.append(QVariant::fromValue(qint64(sqlite3_column_int64(stmt, i))));
            break;
        case SQLITE_FLOAT:
            values.append(sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            values.append(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
            break;
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            values.append(QByteArray(data, sqlite3_column_bytes(stmt, i)));
            break;
        }
        default:
            values.append(QVariant());
        }
    }
    return SqlRow(columns, std::move(values));
}

QList<SqlRow> SqliteConnection::query(const QString& sql, const QVariantList& args)
{
    QList<SqlRow> rows;
    forEachRow(sql, args, [&rows](SqlRow row) { rows.append(std::move(row)); });
    return rows;
}

int SqliteConnection::execute(const QString& sql, const QVariantList& args)
{
    sqlite3_stmt* stmt = prepared(sql, args);
    while (step(stmt)) {
    }
    return sqlite3_changes(m_db);
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}
