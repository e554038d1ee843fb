/*
 * Builds the SQL for reading and changing the tables, runs it on the session's connection and
 * frames it in transactions. Values are bound, while table and column names become part of the
 * text, which is why column names are checked against Schema::columns(). The general insert,
 * update and delete call ensureHistory() before their statement, and begin() does so before the
 * transaction opens. Large photo texts get their own paths: the member list reads only whether
 * there is one, and setPhotosAside() followed by restorePhotosSetAside() carries them across a
 * rewrite of the members on the same connection.
 */
#include "database/db_session.h"

#include "database/schema.h"
#include "utils/kinfolio_error.h"

#include <limits>

namespace {

// Adds the quotes and nothing else, so it expects a plain name without a double quote in it.
QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

// Throws before any SQL is built, so a wrong column name fails with a clear message and nothing
// has been written.
void checkColumns(const QString& table, const QList<ColumnValue>& values)
{
    const QStringList& allowed = Schema::columns(table);
    for (const ColumnValue& v : values)
        if (!allowed.contains(v.column))
            throw DatabaseError(QStringLiteral("Unknown column \"%1\" in table \"%2\"").arg(v.column, table));
}

} // namespace

// Names each schema column instead of using *, so the result follows the order of
// Schema::columns(). The filter's arguments are not part of the text; whoever runs the query must
// bind them.
QString DbSession::selectSql(const QString& table, const Filter& where, const QList<OrderBy>& orderBy)
{
    const QStringList& columns = Schema::columns(table);
    QStringList quotedColumns;
    for (const QString& c : columns)
        quotedColumns.append(quoted(c));
    QString sql = QStringLiteral("SELECT ") + quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + quoted(table) + where.whereSql(columns);
    // The first entry is the main sort key and later ones break ties, as in "member_name" DESC,
    // "id" ASC. With an empty list there is no ORDER BY, and SQLite promises no particular order.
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

// Returns the id of the row written or meant. Names, marks and arguments grow in the same loop, so
// the n-th question mark belongs to the n-th column. At least one value is needed, since SQLite
// does not accept an empty column list.
qint64 DbSession::insertRow(const QString& table, const QList<ColumnValue>& values, InsertMode mode)
{
    checkColumns(table, values);
    ensureHistory();
    QStringList names;
    QStringList marks;
    QVariantList args;
    for (const ColumnValue& v : values) {
        names.append(quoted(v.column));
        marks.append(QStringLiteral("?"));
        args.append(v.value);
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoted(table) + QStringLiteral(" (")
        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
    // On an id that exists, only the given columns are overwritten, each from the row that could
    // not be inserted ("excluded"). For id and relation this adds DO UPDATE SET "relation" =
    // excluded."relation". With nothing but an id there is nothing to set, and an empty SET would
    // be a syntax error, hence DO NOTHING. A conflict on any other unique column still fails.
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
    // An UPDATE without assignments is not valid SQL, so an empty partial row changes nothing and
    // reports 0.
    if (values.isEmpty())
        return 0;
    ensureHistory();
    QStringList sets;
    QVariantList args;
    for (const ColumnValue& v : values) {
        sets.append(quoted(v.column) + QStringLiteral(" = ?"));
        args.append(v.value);
    }
    const QString sql = QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", ")) + where.whereSql(Schema::columns(table));
    // The filter's arguments must follow the new values, because WHERE comes after SET in the text
    // and the marks are filled from left to right.
    args.append(where.args());
    return m_connection.execute(sql, args);
}

int DbSession::deleteRows(const QString& table, const Filter& where)
{
    const QString sql = QStringLiteral("DELETE FROM ") + quoted(table) + where.whereSql(Schema::columns(table));
    ensureHistory();
    return m_connection.execute(sql, where.args());
}

qint64 DbSession::nextFamilyMemberCode(qint64 memberCode)
{
    // Leaves room for the whole block of 100 and the final + 1. The largest code allowed is
    // 92233720368547757, whose block ends at 9223372036854775799, just below the qint64 maximum;
    // one code higher, first + 99 would overflow.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 100 - 1;
    if (memberCode > limit || memberCode < -limit)
        throw DatabaseError(QStringLiteral("Member code %1 is too large to number its family").arg(memberCode));
    // Member 12 owns the codes 1200 to 1299. Its first family member gets 1201, and when 1201 and
    // 1203 exist the next is 1204: it follows the highest code and does not fill gaps.
    const qint64 first = memberCode * 100;
    const QList<SqlRow> rows = m_connection.query(
        QStringLiteral("SELECT MAX(\"family_member_code\") AS \"highest\" FROM \"member_families\" "
                       "WHERE \"family_member_code\" BETWEEN ? AND ?"),
        {first, first + 99});
    // MAX() over no rows still returns one row, holding NULL, so the null test is what catches a
    // member without family.
    if (rows.isEmpty() || rows.first().isNull(QStringLiteral("highest")))
        return first + 1;
    return rows.first().requiredInt(QStringLiteral("highest")) + 1;
}

void DbSession::begin()
{
    // Outside the transaction: a rollback must not take the history table back out of the file.
    ensureHistory();
    // IMMEDIATE takes the write lock now, so a clash with another writer shows up here and not
    // halfway through the changes.
    m_connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void DbSession::commit()
{
    // Written before COMMIT so that the batch entry is saved or lost together with the rows it
    // belongs to. If COMMIT throws, afterCommit() does not run.
    if (m_pendingBatch)
        writeBatchEntry();
    m_connection.execute(QStringLiteral("COMMIT"));
    afterCommit();
}

void DbSession::rollback() noexcept
{
    // SQLite reports an error for ROLLBACK when no transaction is open, so the call does nothing
    // then, and afterRollback() is skipped too.
    if (!m_connection.inTransaction())
        return;
    try {
        m_connection.execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // Nothing more can be done: SQLite rolls back what is left when the connection closes.
    }
    // Runs even if ROLLBACK failed. It stands outside the try block of a noexcept function, so an
    // exception from it would end the program.
    afterRollback();
}

// Leaves out the photo column, so reading whole tables with this does not load the photos.
QString DbSession::storedRowsSql(const QString& table)
{
    QStringList quotedColumns;
    for (const QString& column : Schema::columns(table))
        if (column != QLatin1String("family_photo_base64"))
            quotedColumns.append(quoted(column));
    return QStringLiteral("SELECT ") + quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + quoted(table);
}

QList<MemberListRow> DbSession::memberListRows(const QList<OrderBy>& orderBy)
{
    // typeof() is answered from the row's header; any other test of the column would read every
    // photo from the file.
    QString sql = selectSql(QStringLiteral("members"), {}, orderBy);
    // Works only while the photo is the last column of the schema, with its quoted name directly
    // before " FROM"; otherwise nothing is replaced and "has_photo" is missing below. An empty
    // text is not NULL and counts as a photo here, unlike in photoPresenceByMemberCode();
    // memberIdsWithEmptyPhoto() finds those rows.
    sql.replace(QStringLiteral(R"("family_photo_base64" FROM)"),
        QStringLiteral(R"(typeof("family_photo_base64") <> 'null' AS "has_photo" FROM)"));
    QList<MemberListRow> rows;
    // The statement is shared through the connection's cache, so it is reset before use, and again
    // on every way out, including a throw from a required value. Left unfinished, it would keep
    // its read open.
    Statement& statement = m_connection.cached(sql);
    statement.reset();
    const Statement::ResetOnExit reset(statement);
    const auto columns = statement.columnNames();
    while (statement.next()) {
        MemberListRow row;
        const SqlRow values = statement.row(columns);
        // The values follow the field order of the record. The last one, the photo, stays empty
        // because it was not read; hasPhoto stands in for it.
        row.member = {values.requiredInt(QStringLiteral("id")), values.requiredInt(QStringLiteral("member_code")),
            values.requiredText(QStringLiteral("member_name")),
            values.optionalText(QStringLiteral("member_family_name")),
            values.optionalText(QStringLiteral("phone_number")), values.optionalText(QStringLiteral("email")),
            values.optionalText(QStringLiteral("address")), values.optionalText(QStringLiteral("region_code")),
            std::nullopt};
        row.hasPhoto = values.requiredInt(QStringLiteral("has_photo")) != 0;
        rows.append(std::move(row));
    }
    return rows;
}

QHash<qint64, QString> DbSession::photosOf(const QList<qint64>& ids)
{
    QHash<qint64, QString> photos;
    // The view does not own its bytes, so the text is copied out inside the callback. A NULL photo
    // still gets an entry, with an empty string.
    forEachPhoto(ids, [&photos](qint64 id, std::optional<QByteArrayView> stored) {
        photos.insert(id, stored ? QString::fromUtf8(stored->data(), stored->size()) : QString());
    });
    return photos;
}

QSet<qint64> DbSession::memberIdsWithEmptyPhoto()
{
    QSet<qint64> ids;
    // In SQL a comparison with NULL is not true, so members with no photo stored at all are not
    // included.
    m_connection.forEachRow(QStringLiteral(R"(SELECT "id" FROM "members" WHERE "family_photo_base64" = '')"), {},
        [&ids](const SqlRow& row) { ids.insert(row.requiredInt(QStringLiteral("id"))); });
    return ids;
}

int DbSession::setPhotoWhereMissing(const QString& photo)
{
    ensureHistory();
    // COALESCE makes NULL and the empty text count alike as missing. Each such member gets the
    // same photo, and existing photos stay untouched.
    return m_connection.execute(QStringLiteral(R"(UPDATE "members" SET "family_photo_base64" = ? )"
                                               R"(WHERE COALESCE("family_photo_base64", '') = '')"),
        {photo});
}

QHash<qint64, bool> DbSession::photoPresenceByMemberCode()
{
    QHash<qint64, bool> present;
    m_connection.forEachRow(QStringLiteral(R"(SELECT "member_code", COALESCE("family_photo_base64", '') <> '' )"
                                           R"(AS "has_photo" FROM "members")"),
        {}, [&present](const SqlRow& row) {
            // If two members share a code, the row read later decides, while memberIdsByCode()
            // keeps the first.
            present.insert(
                row.requiredInt(QStringLiteral("member_code")), row.requiredInt(QStringLiteral("has_photo")) != 0);
        });
    return present;
}

TableCounts DbSession::tableCounts()
{
    // One statement reads the four counts from the same state of the database. A SELECT without
    // FROM gives exactly one row, so first() is valid even when the tables are empty.
    const SqlRow row = m_connection
                           .query(QStringLiteral(R"(SELECT (SELECT COUNT(*) FROM "regions") AS "regions", )"
                                                 R"((SELECT COUNT(*) FROM "relationships") AS "relationships", )"
                                                 R"((SELECT COUNT(*) FROM "members") AS "members", )"
                                                 R"((SELECT COUNT(*) FROM "member_families") AS "member_families")"))
                           .first();
    return {row.requiredInt(QStringLiteral("regions")), row.requiredInt(QStringLiteral("relationships")),
        row.requiredInt(QStringLiteral("members")), row.requiredInt(QStringLiteral("member_families"))};
}

QHash<qint64, qint64> DbSession::memberIdsByCode()
{
    QHash<qint64, qint64> ids;
    m_connection.forEachRow(
        QStringLiteral(R"(SELECT "id", "member_code" FROM "members")"), {}, [&ids](const SqlRow& row) {
            const qint64 code = row.requiredInt(QStringLiteral("member_code"));
            // insert() would replace an earlier entry, so this test lets the first row read win
            // for a repeated code.
            if (!ids.contains(code))
                ids.insert(code, row.requiredInt(QStringLiteral("id")));
        });
    return ids;
}

int DbSession::setPhotosAside()
{
    // In the connection's own temporary space: the photos never pass through memory all at once.
    m_connection.execute(QStringLiteral(R"(DROP TABLE IF EXISTS temp."photos_set_aside")"));
    // The table is keyed by member code, so a photo finds its member again even if the row returns
    // with another id. The comparison drops NULL as well as empty photos. A table left from an
    // earlier run has to be gone by now, or CREATE would fail.
    m_connection.execute(QStringLiteral(R"(CREATE TEMP TABLE "photos_set_aside" AS SELECT "member_code", )"
                                        R"("family_photo_base64" FROM "members" WHERE "family_photo_base64" <> '')"));
    return int(m_connection.query(QStringLiteral(R"(SELECT COUNT(*) AS "n" FROM temp."photos_set_aside")"))
                   .first()
                   .requiredInt(QStringLiteral("n")));
}

int DbSession::restorePhotosSetAside()
{
    // The outer WHERE is essential: without it, members that have no photo set aside would have
    // theirs overwritten with NULL. LIMIT 1 settles repeated codes. The result counts members
    // updated, so with three photos set aside and one code no longer present it is 2.
    const int kept = m_connection.execute(
        QStringLiteral(R"(UPDATE "members" SET "family_photo_base64" = (SELECT "family_photo_base64" FROM )"
                       R"(temp."photos_set_aside" AS "p" WHERE "p"."member_code" = "members"."member_code" LIMIT 1) )"
                       R"(WHERE "member_code" IN (SELECT "member_code" FROM temp."photos_set_aside"))"));
    // After this a second call fails for want of the table; setPhotosAside() has to come first
    // each time.
    m_connection.execute(QStringLiteral(R"(DROP TABLE temp."photos_set_aside")"));
    return kept;
}

// The reverse of memberIdsByCode(), from row id to member code, and likewise the first row read
// wins.
QHash<qint64, qint64> DbSession::memberCodesById()
{
    QHash<qint64, qint64> codes;
    m_connection.forEachRow(
        QStringLiteral(R"(SELECT "id", "member_code" FROM "members")"), {}, [&codes](const SqlRow& row) {
            const qint64 id = row.requiredInt(QStringLiteral("id"));
            if (!codes.contains(id))
                codes.insert(id, row.requiredInt(QStringLiteral("member_code")));
        });
    return codes;
}
