#include "database/db_session.h"

#include "database/schema.h"
#include "utils/kinfolio_error.h"

#include <limits>

namespace {

QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

void checkColumns(const QString& table, const QList<ColumnValue>& values)
{
    const QStringList& allowed = Schema::columns(table);
    for (const ColumnValue& v : values)
        if (!allowed.contains(v.column))
            throw DatabaseError(QStringLiteral("Unknown column \"%1\" in table \"%2\"").arg(v.column, table));
}

} // namespace

QString DbSession::selectSql(const QString& table, const Filter& where, const QList<OrderBy>& orderBy)
{
    const QStringList& columns = Schema::columns(table);
    QStringList quotedColumns;
    for (const QString& c : columns)
        quotedColumns.append(quoted(c));
    QString sql = QStringLiteral("SELECT ") + quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + quoted(table) + where.whereSql(columns);
    if (!orderBy.isEmpty()) {
        QStringList terms;
        for (const OrderBy& o : orderBy) {
            if (!columns.contains(o.column))
                throw DatabaseError(QStringLiteral("Unknown column \"%1\"").arg(o.column));
            terms.append(quoted(o.column) + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
        }
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    return sql;
}

QString DbSession::missingMessage(const QString& table, const QStringList& missing)
{
    QStringList lines;
    for (const QString& field : missing)
        lines.append(QStringLiteral("%1: This value was required, but isn't present").arg(field));
    return QStringLiteral("Invalid data for %1: ").arg(table) + lines.join(QStringLiteral("; "));
}

qint64 DbSession::insertRow(const QString& table, const QList<ColumnValue>& values, InsertMode mode)
{
    checkColumns(table, values);
    QStringList names;
    QStringList marks;
    QVariantList args;
    for (const ColumnValue& v : values) {
        names.append(quoted(v.column));
        marks.append(QStringLiteral("?"));
        args.append(v.value);
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoted(table) + QStringLiteral(" (") + names.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
    if (mode == InsertMode::InsertOrUpdate) {
        QStringList sets;
        for (const ColumnValue& v : values)
            if (v.column != QLatin1String("id"))
                sets.append(quoted(v.column) + QStringLiteral(" = excluded.") + quoted(v.column));
        sql += sets.isEmpty() ? QStringLiteral(" ON CONFLICT(\"id\") DO NOTHING")
                              : QStringLiteral(" ON CONFLICT(\"id\") DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    // RETURNING gives the id of the row written, also when an existing row was updated.
    sql += QStringLiteral(" RETURNING \"id\"");
    const QList<SqlRow> rows = m_connection.query(sql, args);
    if (!rows.isEmpty())
        return rows.first().requiredInt(QStringLiteral("id"));
    // DO NOTHING on an existing id: that row is the one meant.
    for (const ColumnValue& v : values)
        if (v.column == QLatin1String("id"))
            return v.value.toLongLong();
    return m_connection.lastInsertRowId();
}

int DbSession::updateRows(const QString& table, const QList<ColumnValue>& values, const Filter& where)
{
    checkColumns(table, values);
    if (values.isEmpty())
        return 0;
    QStringList sets;
    QVariantList args;
    for (const ColumnValue& v : values) {
        sets.append(quoted(v.column) + QStringLiteral(" = ?"));
        args.append(v.value);
    }
    const QString sql = QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", ")) + where.whereSql(Schema::columns(table));
    args.append(where.args());
    return m_connection.execute(sql, args);
}

int DbSession::deleteRows(const QString& table, const Filter& where)
{
    const QString sql = QStringLiteral("DELETE FROM ") + quoted(table) + where.whereSql(Schema::columns(table));
    return m_connection.execute(sql, where.args());
}

qint64 DbSession::nextFamilyMemberCode(qint64 memberCode)
{
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 100 - 1;
    if (memberCode > limit || memberCode < -limit)
        throw DatabaseError(QStringLiteral("Member code %1 is too large to number its family").arg(memberCode));
    const qint64 first = memberCode * 100;
    const QList<SqlRow> rows = m_connection.query(
        QStringLiteral("SELECT MAX(\"family_member_code\") AS \"highest\" FROM \"member_families\" "
                       "WHERE \"family_member_code\" BETWEEN ? AND ?"),
        {first, first + 99});
    if (rows.isEmpty() || rows.first().isNull(QStringLiteral("highest")))
        return first + 1;
    return rows.first().requiredInt(QStringLiteral("highest")) + 1;
}
