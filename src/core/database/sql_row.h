#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

/// One result row: values by column name, as SQLite returned them
/// (qint64, double, QString, QByteArray, or a null QVariant).
class SqlRow
{
public:
    SqlRow(std::shared_ptr<const QStringList> columns, QList<QVariant> values);

    const QVariant& value(const QString& column) const;
    bool isNull(const QString& column) const { return value(column).isNull(); }

    /// Typed readers. The `required` forms fail on NULL, as a NOT NULL column must never hold one.
    qint64 requiredInt(const QString& column) const;
    QString requiredText(const QString& column) const;
    std::optional<QString> optionalText(const QString& column) const;

private:
    std::shared_ptr<const QStringList> m_columns;
    QList<QVariant> m_values;
};
