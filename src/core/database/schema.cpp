/*
 * Holds the tables of the database as SQL text and as column lists, and decides at opening whether
 * a file may be used. openOrCreate() reads the file's version first: a matching version leads to a
 * check of the tables, zero leads to a looser check and the creation inside one transaction, and
 * another value is refused. The check compares what the file holds with the column lists kept
 * here, so a CREATE text and its list must change together, or a file created here would be
 * refused at its next opening.
 */
#include "database/schema.h"

#include "database/editions.h"
#include "database/sqlite_connection.h"
#include "utils/kinfolio_error.h"

#include <QHash>

namespace Schema {

// Referenced tables come before the tables that refer to them: regions before members,
// relationships and members before member_families. The UNIQUE on region_code and relation_code
// does more than refuse duplicates: SQLite requires the target of a foreign key to be unique.
const QStringList& createStatements()
{
    static const QStringList statements = {
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "regions" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "region_name" TEXT NOT NULL, "region_code" TEXT NOT NULL UNIQUE);)"),
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "relationships" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "relation_code" TEXT NOT NULL UNIQUE, "relation" TEXT NOT NULL);)"),
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "members" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "member_code" INTEGER NOT NULL UNIQUE, "member_name" TEXT NOT NULL, "member_family_name" TEXT NULL, "phone_number" TEXT NULL, "email" TEXT NULL, "address" TEXT NULL, "region_code" TEXT NULL REFERENCES regions (region_code), "family_photo_base64" TEXT NULL);)"),
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "member_families" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "member_id" INTEGER NOT NULL REFERENCES members (id) ON DELETE CASCADE, "family_member_code" INTEGER NOT NULL UNIQUE, "family_member_name" TEXT NOT NULL, "date_of_birth" TEXT NULL, "phone_number" TEXT NULL, "relation_code" TEXT NULL REFERENCES relationships (relation_code));)"),
    };
    return statements;
}

// openOrCreate() does not run these. IF NOT EXISTS makes them harmless to repeat on a file that
// already has the table and its index.
const QStringList& historyStatements()
{
    static const QStringList statements = {
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "history" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "time" TEXT NOT NULL, "batch" INTEGER NOT NULL, "label" TEXT NULL, "table_name" TEXT NULL, "operation" TEXT NOT NULL, "row_id" INTEGER NULL, "member_code" INTEGER NULL, "before" TEXT NULL, "after" TEXT NULL);)"),
        QStringLiteral(R"(CREATE INDEX IF NOT EXISTS "history_time" ON "history" ("time");)"),
    };
    return statements;
}

QString rowNoun(const QString& table)
{
    if (table == QLatin1String("regions"))
        return QStringLiteral("region");
    if (table == QLatin1String("relationships"))
        return QStringLiteral("relationship");
    if (table == QLatin1String("members"))
        return QStringLiteral("member");
    if (table == QLatin1String("member_families"))
        return QStringLiteral("family member");
    // A name outside the four tables comes back as it is, so a message can still be built for it.
    return table;
}

// Knows the four record tables alone: "history" throws here, although refuseOtherPrograms()
// accepts that table. The reference points into a static hash and stays valid after the call.
const QStringList& columns(const QString& table)
{
    static const QHash<QString, QStringList> all = {
        {QStringLiteral("regions"), {"id", "region_name", "region_code"}},
        {QStringLiteral("relationships"), {"id", "relation_code", "relation"}},
        {QStringLiteral("members"),
            {"id", "member_code", "member_name", "member_family_name", "phone_number", "email", "address",
                "region_code", "family_photo_base64"}},
        {QStringLiteral("member_families"),
            {"id", "member_id", "family_member_code", "family_member_name", "date_of_birth", "phone_number",
                "relation_code"}},
    };
    const auto it = all.constFind(table);
    if (it == all.constEnd())
        throw DatabaseError(QStringLiteral("Unknown table \"%1\"").arg(table));
    return *it;
}

namespace {

const QStringList& tableNames()
{
    static const QStringList names{QStringLiteral("regions"), QStringLiteral("relationships"),
        QStringLiteral("members"), QStringLiteral("member_families")};
    return names;
}

const QString historyTable = QStringLiteral("history");

// Must name the same columns as the history table in historyStatements(), since
// refuseOtherPrograms() compares a file's table with this list.
const QStringList& historyColumns()
{
    static const QStringList names{
        "id", "time", "batch", "label", "table_name", "operation", "row_id", "member_code", "before", "after"};
    return names;
}

/// Tables of ours that a file gains only once it needs them, by their columns.
const QHash<QString, QStringList>& laterTables()
{
    static const QHash<QString, QStringList> tables{
        {Editions::tableName(), Editions::columns()}, {historyTable, historyColumns()}};
    return tables;
}

/// A file that is not empty may be in use by another program: one whose tables it holds, or whose
/// table happens to have one of our names. The file is ours only when it holds nothing but our
/// tables, each with exactly our columns, and (once it has a version) all four of them; the tables
/// a file gains later may be there or not.
void refuseOtherPrograms(SqliteConnection& connection, bool versioned)
{
    QStringList others;
    QStringList ours;
    // An index is listed under the table it belongs to, so DISTINCT folds history and its index
    // history_time into one name. The escaped underscore keeps LIKE from treating it as a
    // wildcard; the pattern leaves out SQLite's own tables, such as the sqlite_sequence that
    // AUTOINCREMENT brings.
    connection.forEachRow(QStringLiteral("SELECT DISTINCT tbl_name FROM sqlite_master "
                                         "WHERE tbl_name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY tbl_name"),
        {}, [&](const SqlRow& row) {
            const QString name = row.requiredText(QStringLiteral("tbl_name"));
            (tableNames().contains(name) || laterTables().contains(name) ? ours : others).append(name);
        });
    if (!others.isEmpty()) {
        // Keeps the message short: with seven foreign tables it lists five names and ends in "and
        // 2 more".
        constexpr int shown = 5;
        QString names = others.mid(0, shown).join(QStringLiteral(", "));
        if (others.size() > shown)
            names += QStringLiteral(" and %1 more").arg(others.size() - shown);
        throw DatabaseError(QStringLiteral("The file holds tables of another program (%1), so it is not a Kinfolio "
                                           "database. It was left unchanged.")
                                .arg(names));
    }
    for (const QString& table : tableNames() + laterTables().keys()) {
        if (!ours.contains(table)) {
            if (laterTables().contains(table))
                continue;
            // A file with a version was completed in one transaction, so a missing record table
            // means it is not ours. Without a version the table may be absent, because
            // openOrCreate() creates it next.
            if (versioned)
                throw DatabaseError(QStringLiteral("The file has no table %1, so it is not a Kinfolio database. "
                                                   "It was left unchanged.")
                                        .arg(table));
            continue;
        }
        QStringList found;
        connection.forEachRow(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table), {},
            [&found](const SqlRow& row) { found.append(row.requiredText(QStringLiteral("name"))); });
        // The default argument of value() is evaluated even when the table is found. Without the
        // inner condition, columns() would throw for "history" before its own list could be
        // returned.
        QStringList expected
            = laterTables().value(table, tableNames().contains(table) ? columns(table) : QStringList());
        // Both lists are sorted for the comparison, so a different column order is accepted but a
        // missing or extra column is not. The unsorted list is kept for the message, which shows
        // up to eight columns in table order.
        QStringList sortedFound = found;
        expected.sort();
        sortedFound.sort();
        if (sortedFound != expected)
            throw DatabaseError(QStringLiteral("The file's table %1 has the columns of another program (%2), so it is "
                                               "not a Kinfolio database. It was left unchanged.")
                                    .arg(table, found.mid(0, 8).join(QStringLiteral(", "))));
    }
}

} // namespace

void openOrCreate(SqliteConnection& connection)
{
    const QList<SqlRow> rows = connection.query(QStringLiteral("PRAGMA user_version;"));
    // SQLite reports 0 for a file whose version was not set, which is how a new file is
    // recognised.
    const qint64 stored = rows.isEmpty() ? 0 : rows.first().requiredInt(QStringLiteral("user_version"));

    if (stored != 0 && stored != version)
        throw DatabaseError(QStringLiteral("The schema version changed (from %1 to %2), but no strategy for schema "
                                           "updates was given. The database was left unchanged.")
                                .arg(stored)
                                .arg(version));
    if (stored == version) {
        refuseOtherPrograms(connection, true);
        return;
    }

    // A new database: the tables and the version go in together, so a failure leaves nothing half made.
    connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Runs after BEGIN IMMEDIATE has taken the write lock, so no other connection can add a
        // table between this check and the CREATE statements. A refusal thrown here goes through
        // the rollback below.
        refuseOtherPrograms(connection, false);
        for (const QString& statement : createStatements())
            connection.execute(statement);
        connection.execute(QStringLiteral("PRAGMA user_version = %1;").arg(version));
        connection.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // SQLite may have ended the transaction itself after the failure, and a ROLLBACK would
        // then fail too. Errors of the rollback are swallowed so that the caller gets the first
        // one, rethrown below.
        try {
            if (connection.inTransaction())
                connection.execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

} // namespace Schema
