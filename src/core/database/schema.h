#pragma once

#include <QString>
#include <QStringList>

class SqliteConnection;

namespace Schema {

/// The version this build reads and writes.
constexpr int version = 1;

/// The four CREATE statements, in creation order.
const QStringList& createStatements();

/// The statements that create the history table and its index (a file gains them with its first
/// write after this version).
const QStringList& historyStatements();

/// How a table's rows are named in a message: "region", "relationship", "member", "family member".
QString rowNoun(const QString& table);

/// The columns of a table, in order.
const QStringList& columns(const QString& table);

/// Checks the stored version and creates the tables of a new database. Throws DatabaseError for a
/// version this build does not know, without changing anything in the file.
void openOrCreate(SqliteConnection& connection);

} // namespace Schema
