#include "database/statement.h"

#include "database/sqlite_connection.h"
#include "utils/kinfolio_error.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace {

QString unquoted(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

/// Where to keep the value bound to `parameter`, when it writes a unique column. Checked before a
/// value is copied, so the rows of a restore pay nothing for it.
QVariant* slotOf(QList<std::pair<int, QVariant>>& uniqueParameters, int parameter)
{
    for (auto& [index, kept] : uniqueParameters)
        if (index == parameter)
            return &kept;
    return nullptr;
}

} // namespace

Statement::Statement(SqliteConnection& connection, const QString& sql)
    : m_connection(connection)
    , m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(connection.m_db, text.constData(), int(text.size()), &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        connection.fail(rc, sql);
    }
    for (const char* column : {"id", "region_code", "relation_code", "member_code", "family_member_code"}) {
        const int parameter = parameterOf(sql, QString::fromLatin1(column));
        if (parameter >= 0)
            m_uniqueParameters.append({parameter + 1, QVariant()});
    }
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
    QVariantList bound(sqlite3_bind_parameter_count(m_statement));
    for (const auto& [parameter, value] : std::as_const(m_uniqueParameters))
        bound[parameter - 1] = value;
    rewind();
    m_connection.fail(rc, m_sql, bound);
}

void Statement::remember(const QVariant& value)
{
    if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
        *kept = value;
}

void Statement::rewind()
{
    sqlite3_reset(m_statement);
    m_index = 0;
}

Statement& Statement::bind(qint64 value)
{
    check(sqlite3_bind_int64(m_statement, ++m_index, value));
    if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
        *kept = QVariant::fromValue(value);
    return *this;
}

Statement& Statement::bind(const QString& text)
{
    // A null QString has no data pointer, which SQLite would take for NULL.
    const void* data = text.isNull() ? u"" : static_cast<const void*>(text.utf16());
    check(sqlite3_bind_text16(m_statement, ++m_index, data, int(text.size() * 2), SQLITE_TRANSIENT));
    if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
        *kept = text;
    return *this;
}

Statement& Statement::bindNull()
{
    check(sqlite3_bind_null(m_statement, ++m_index));
    if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
        *kept = QVariant();
    return *this;
}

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
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return bind(qint64(value.toLongLong()));
    case QMetaType::Double:
        check(sqlite3_bind_double(m_statement, ++m_index, value.toDouble()));
        if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
            *kept = value;
        return *this;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        check(sqlite3_bind_blob64(
            m_statement, ++m_index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
        if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
            *kept = value;
        return *this;
    }
    default: {
        // The generic layer hands over UTF-8, which never carries a lone surrogate into the file.
        const QString text = value.toString();
        const QByteArray bytes = text.toUtf8();
        check(sqlite3_bind_text64(
            m_statement, ++m_index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
        if (QVariant* kept = slotOf(m_uniqueParameters, m_index))
            *kept = text;
        return *this;
    }
    }
}

Statement& Statement::bindAll(const QVariantList& values)
{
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
        rewind();
        return false;
    }
    fail(rc);
}

bool Statement::run()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        rewind();
        return rc == SQLITE_ROW;
    }
    fail(rc);
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_index = 0;
    for (auto& [parameter, kept] : m_uniqueParameters)
        kept = QVariant();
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

QByteArrayView Statement::utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}

QString Statement::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

SqlRow Statement::row(const std::shared_ptr<const QStringList>& columns) const
{
    QList<QVariant> values;
    values.reserve(columns->size());
    for (int i = 0; i < columns->size(); ++i) {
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
            values.append(QVariant());
        }
    }
    return SqlRow(columns, std::move(values));
}

int Statement::parameterOf(const QString& sql, const QString& column)
{
    static const QRegularExpression insert(
        QStringLiteral(R"(^\s*INSERT\s+(?:OR\s+\w+\s+)?INTO\s+\S+\s*\(([^)]*)\)\s*VALUES\s*\(([^)]*)\))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression update(QStringLiteral(R"(^\s*UPDATE\s+\S+\s+SET\s+(.*?)(?:\s+WHERE\s|$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = insert.match(sql); m.hasMatch()) {
        const QStringList columns = m.captured(1).split(u',');
        const QStringList values = m.captured(2).split(u',');
        int parameter = 0;
        for (int i = 0; i < columns.size() && i < values.size(); ++i) {
            const bool bound = values.at(i).trimmed() == QLatin1String("?");
            if (bound && unquoted(columns.at(i)) == column)
                return parameter;
            parameter += int(values.at(i).count(u'?'));
        }
        return -1;
    }
    if (const auto m = update.match(sql); m.hasMatch()) {
        int parameter = 0;
        for (const QString& assignment : m.captured(1).split(u',')) {
            const qsizetype equals = assignment.indexOf(u'=');
            if (equals > 0 && unquoted(assignment.left(equals)) == column
                && assignment.mid(equals + 1).trimmed() == QLatin1String("?"))
                return parameter;
            parameter += int(assignment.count(u'?'));
        }
    }
    return -1;
}
