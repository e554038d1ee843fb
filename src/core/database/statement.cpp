/*
 * Wraps one prepared SQLite statement: values are bound in order, rows are stepped through, and
 * columns are read as Qt types. Each bind advances m_index and also records the value in m_bound,
 * so that a failure can be reported with the values that caused it. reset() clears both and has to
 * come before a new round of binding. Errors go through fail(), which leaves the statement reset
 * and lets the connection throw.
 */
#include "database/statement.h"

#include "database/sqlite_connection.h"
#include "utils/kinfolio_error.h"

#include <sqlite3.h>

Statement::Statement(SqliteConnection& connection, const QString& sql)
    : m_connection(connection)
    , m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    // The null tail pointer means that only the first statement in the text is compiled; anything
    // after it is ignored.
    const int rc = sqlite3_prepare_v2(connection.m_db, text.constData(), int(text.size()), &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        connection.fail(rc, sql);
    }
    m_bound.reserve(sqlite3_bind_parameter_count(m_statement));
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::check(int rc)
{
    if (rc != SQLITE_OK)
        fail(rc);
}

void Statement::fail(int rc)
{
    // Copied before the clearing below, because the connection looks up the duplicate value in
    // this list. The reset comes before the throw, so a cached statement does not stay active and
    // hold its lock.
    const QVariantList bound = m_bound;
    sqlite3_reset(m_statement);
    m_index = 0;
    m_bound.clear();
    m_connection.fail(rc, m_sql, bound);
}

Statement& Statement::bind(qint64 value)
{
    m_bound.append(QVariant::fromValue(value));
    // SQLite numbers parameters from 1, hence the increment before use; the matching entry in
    // m_bound is one lower.
    check(sqlite3_bind_int64(m_statement, ++m_index, value));
    return *this;
}

Statement& Statement::bind(const QString& text)
{
    m_bound.append(text);
    // A null QString has no data pointer, which SQLite would take for NULL.
    const void* data = text.isNull() ? u"" : static_cast<const void*>(text.utf16());
    // The length is in bytes, two for each UTF-16 unit: "abc" passes 6. SQLITE_TRANSIENT makes
    // SQLite copy the text before the call returns.
    check(sqlite3_bind_text16(m_statement, ++m_index, data, int(text.size() * 2), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull()
{
    m_bound.append(QVariant());
    check(sqlite3_bind_null(m_statement, ++m_index));
    return *this;
}

// Empty text is stored as NULL here, unlike bind(), which keeps it as empty text.
Statement& Statement::bindOptional(const QString& text)
{
    return text.isEmpty() ? bindNull() : bind(text);
}

Statement& Statement::bindOptional(const std::optional<QString>& text)
{
    return text ? bindOptional(*text) : bindNull();
}

Statement& Statement::bind(const QVariant& value)
{
    if (value.isNull())
        return bindNull();
    // The listed integer types share one 64-bit binding, so true is stored as 1. A type without a
    // case of its own is bound as its text form.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return bind(qint64(value.toLongLong()));
    case QMetaType::Double:
        m_bound.append(value);
        check(sqlite3_bind_double(m_statement, ++m_index, value.toDouble()));
        return *this;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        m_bound.append(value);
        check(sqlite3_bind_blob64(
            m_statement, ++m_index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    default: {
        // The generic layer hands over UTF-8, which never carries a lone surrogate into the file.
        const QString text = value.toString();
        const QByteArray bytes = text.toUtf8();
        m_bound.append(text);
        check(sqlite3_bind_text64(
            m_statement, ++m_index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    }
}

Statement& Statement::bindAll(const QVariantList& values)
{
    // Checked before binding, because SQLite would silently treat a parameter left unbound as
    // NULL. The count assumes that binding starts at the first parameter, so callers reset first.
    const int expected = sqlite3_bind_parameter_count(m_statement);
    if (values.size() != expected)
        throw DatabaseError(QStringLiteral("Statement expects %1 values, got %2").arg(expected).arg(values.size()));
    for (const QVariant& value : values)
        bind(value);
    return *this;
}

bool Statement::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // The end of the rows also clears the bindings, so calling next() again without binding
        // would run the statement anew with NULL parameters.
        reset();
        return false;
    }
    fail(rc);
}

// Takes a single step and tells whether it produced a row. The reset discards that row, so its
// columns cannot be read afterwards.
bool Statement::run()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        reset();
        return rc == SQLITE_ROW;
    }
    fail(rc);
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps the bound values; clearing them stops an old value from reaching the
    // next run and frees large texts.
    sqlite3_clear_bindings(m_statement);
    m_index = 0;
    m_bound.clear();
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

std::shared_ptr<const QStringList> Statement::columnNames() const
{
    QStringList names;
    const int count = columnCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(columnName(i));
    return std::make_shared<const QStringList>(std::move(names));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

// The view points into SQLite's memory and is valid until the next step or reset, so it must be
// copied to be kept. NULL gives an empty view.
QByteArrayView Statement::utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The size is asked for after sqlite3_column_text, which may convert the value, so it is the
    // length of the UTF-8 form.
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}

QString Statement::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

// Copies the values, so the row outlives the next step; the column names are shared between the
// rows of a result.
SqlRow Statement::row(const std::shared_ptr<const QStringList>& columns) const
{
    QList<QVariant> values;
    values.reserve(columns->size());
    for (int i = 0; i < columns->size(); ++i) {
        // Follows the type of the stored value, not the declared type of the column, since SQLite
        // may hold different types in one column.
        switch (sqlite3_column_type(m_statement, i)) {
        case SQLITE_INTEGER:
            values.append(QVariant::fromValue(qint64(sqlite3_column_int64(m_statement, i))));
            break;
        case SQLITE_FLOAT:
            values.append(sqlite3_column_double(m_statement, i));
            break;
        case SQLITE_TEXT:
            values.append(text(i));
            break;
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, i));
            values.append(QByteArray(data, sqlite3_column_bytes(m_statement, i)));
            break;
        }
        default:
            // An invalid QVariant stands for NULL, which is what the isNull() tests in SqlRow look
            // for.
            values.append(QVariant());
        }
    }
    return SqlRow(columns, std::move(values));
}
