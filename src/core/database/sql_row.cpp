/*
 * Reads the values of one result row by column name and turns an unknown column, an unexpected
 * NULL or a non-integer into a DatabaseError that names the column.
 */
#include "database/sql_row.h"

#include "utils/kinfolio_error.h"

SqlRow::SqlRow(std::shared_ptr<const QStringList> columns, QList<QVariant> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
}

const QVariant& SqlRow::value(const QString& column) const
{
    // A linear search that takes the first match, so when two result columns share a name the
    // later one cannot be reached.
    const qsizetype index = m_columns->indexOf(column);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Result row has no column \"%1\"").arg(column));
    return m_values.at(index);
}

qint64 SqlRow::requiredInt(const QString& column) const
{
    const QVariant& v = value(column);
    if (v.isNull())
        throw DatabaseError(QStringLiteral("Column \"%1\" holds NULL but may not").arg(column));
    // Text that spells a number is accepted: "12" gives 12, while "abc" throws.
    bool ok = false;
    const qint64 result = v.toLongLong(&ok);
    if (!ok)
        throw DatabaseError(
            QStringLiteral("Column \"%1\" holds \"%2\", which is not an integer").arg(column, v.toString()));
    return result;
}

QString SqlRow::requiredText(const QString& column) const
{
    const QVariant& v = value(column);
    if (v.isNull())
        throw DatabaseError(QStringLiteral("Column \"%1\" holds NULL but may not").arg(column));
    return v.toString();
}

// NULL gives nullopt, but a stored empty text gives a present, empty string.
std::optional<QString> SqlRow::optionalText(const QString& column) const
{
    const QVariant& v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}
