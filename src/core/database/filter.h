#pragma once

#include <QList>
#include <QString>
#include <QVariant>

/// A condition on a table's columns. Column names are checked against the table; values are always
/// bound as parameters, never written into the SQL text.
class Filter
{
public:
    /// Matches every row.
    Filter() = default;

    static Filter equals(const QString& column, const QVariant& value);
    static Filter notEquals(const QString& column, const QVariant& value);
    static Filter isNull(const QString& column);
    /// lower <= column <= upper, both bounds included.
    static Filter between(const QString& column, const QVariant& lower, const QVariant& upper);
    static Filter in(const QString& column, const QVariantList& values);

    /// Both conditions.
    Filter operator&&(const Filter& other) const;

    bool matchesAll() const { return m_clauses.isEmpty(); }
    /// " WHERE …" (empty when it matches every row), after checking the columns against `allowed`.
    QString whereSql(const QStringList& allowed) const;
    QVariantList args() const;

private:
    enum class Op { Equals, NotEquals, IsNull, Between, In };
    struct Clause
    {
        QString column;
        Op op;
        QVariantList values;
    };
    QList<Clause> m_clauses;
};

/// One ordering term.
struct OrderBy
{
    QString column;
    bool descending = false;
};

/// The conditions the application asks for by name, so that no caller outside the database layer
/// spells a column.
namespace Where {
/// The row with this id, in any table.
Filter id(qint64 id);
/// The members of this member code.
Filter memberCode(qint64 code);
/// The family members of the member with this id.
Filter familyOf(qint64 memberId);
} // namespace Where

/// The orders the lists are shown in, by name.
namespace Order {
QList<OrderBy> byRegionName();
QList<OrderBy> byRelation();
QList<OrderBy> byMemberName();
QList<OrderBy> byFamilyMemberCode();
} // namespace Order
