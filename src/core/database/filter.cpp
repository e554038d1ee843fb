/*
 * Turns conditions held as data into the WHERE part of a statement. The static functions make a
 * filter of one clause and && joins clause lists; whereSql then writes one ? per value and args
 * lists the values in the same order, so both must come from the same filter. A filter without
 * clauses gives no text and no values.
 */
#include "database/filter.h"

#include "utils/kinfolio_error.h"

#include <QStringList>

Filter Filter::equals(const QString& column, const QVariant& value)
{
    Filter f;
    f.m_clauses.append({column, Op::Equals, {value}});
    return f;
}

// Rows with NULL in the column do not match, since <> with NULL is not true in SQL.
Filter Filter::notEquals(const QString& column, const QVariant& value)
{
    Filter f;
    f.m_clauses.append({column, Op::NotEquals, {value}});
    return f;
}

Filter Filter::isNull(const QString& column)
{
    Filter f;
    f.m_clauses.append({column, Op::IsNull, {}});
    return f;
}

Filter Filter::between(const QString& column, const QVariant& lower, const QVariant& upper)
{
    Filter f;
    f.m_clauses.append({column, Op::Between, {lower, upper}});
    return f;
}

Filter Filter::in(const QString& column, const QVariantList& values)
{
    Filter f;
    f.m_clauses.append({column, Op::In, values});
    return f;
}

Filter Filter::operator&&(const Filter& other) const
{
    Filter f = *this;
    f.m_clauses.append(other.m_clauses);
    return f;
}

// For id = 5 joined with member_code between 100 and 199 the text is WHERE "id" = ? AND
// "member_code" BETWEEN ? AND ?, and args gives 5, 100, 199.
QString Filter::whereSql(const QStringList& allowed) const
{
    if (m_clauses.isEmpty())
        return {};
    QStringList parts;
    for (const Clause& c : m_clauses) {
        // A column name cannot be bound as a parameter and goes into the text itself, so it has to
        // be one of the table's own.
        if (!allowed.contains(c.column))
            throw DatabaseError(QStringLiteral("Unknown column \"%1\"").arg(c.column));
        const QString col = u'"' + c.column + u'"';
        switch (c.op) {
        case Op::Equals:
            parts.append(col + QStringLiteral(" = ?"));
            break;
        case Op::NotEquals:
            parts.append(col + QStringLiteral(" <> ?"));
            break;
        case Op::IsNull:
            parts.append(col + QStringLiteral(" IS NULL"));
            break;
        case Op::Between:
            parts.append(col + QStringLiteral(" BETWEEN ? AND ?"));
            break;
        case Op::In:
            if (c.values.isEmpty()) {
                // An empty list matches no row: the constant 0 is false, and the clause adds no
                // value to args.
                parts.append(QStringLiteral("0"));
            } else {
                QStringList marks(c.values.size(), QStringLiteral("?"));
                parts.append(col + QStringLiteral(" IN (") + marks.join(u',') + u')');
            }
            break;
        }
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QVariantList Filter::args() const
{
    QVariantList all;
    for (const Clause& c : m_clauses)
        all.append(c.values);
    return all;
}

namespace Where {

Filter id(qint64 id)
{
    return Filter::equals(QStringLiteral("id"), id);
}

Filter memberCode(qint64 code)
{
    return Filter::equals(QStringLiteral("member_code"), code);
}

Filter familyOf(qint64 memberId)
{
    return Filter::equals(QStringLiteral("member_id"), memberId);
}

} // namespace Where

namespace Order {

QList<OrderBy> byRegionName()
{
    return {{QStringLiteral("region_name")}};
}

QList<OrderBy> byRelation()
{
    return {{QStringLiteral("relation")}};
}

QList<OrderBy> byMemberName()
{
    return {{QStringLiteral("member_name")}};
}

QList<OrderBy> byFamilyMemberCode()
{
    return {{QStringLiteral("family_member_code")}};
}

} // namespace Order
