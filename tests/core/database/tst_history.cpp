/*
 * Writes through AppDatabase to real SQLite databases and checks what the history table records,
 * how long entries stay, and what can be read from them or undone. The helpers wrap the
 * asynchronous calls and wait for each result, so steps run in the order written. A test usually
 * does its set-up writes first; these are recorded too, so it counts them and skips that many, or
 * ages them into the past. Undo tests compare the content of the four data tables before and after
 * instead of looking at history rows.
 */
#include "database/app_database.h"
#include "database/schema.h"
#include "fakes/raw_sqlite.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// One history row as the test reads it: the JSON texts parsed.
struct Row
{
    // A null table name, label, row id or member code arrives here as "" or 0, so a 0 in a
    // comparison means that the entry has none.
    QString table;
    QString operation;
    QString label;
    // Rows written by one operation share this number. Deleting a member with two people gives
    // three rows with the same batch.
    qint64 batch = 0;
    qint64 rowId = 0;
    qint64 memberCode = 0;
    QJsonObject before;
    QJsonObject after;
};

// A null text gives an empty object, and so does a JSON array, because object() returns an empty
// one for anything that is not an object.
QJsonObject parsed(const OptionalText& text)
{
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

/// Values as texts, null as "null": numbers compare whatever JSON made of them.
QMap<QString, QString> texts(const QJsonObject& object)
{
    QMap<QString, QString> result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        result.insert(it.key(), it->isNull() ? "null" : it->toVariant().toString());
    return result;
}

// The values take the same way through JSON as the stored ones, so that both sides of a comparison
// are converted alike: the number 7 ends as "7" and an invalid QVariant as "null".
QMap<QString, QString> texts(const QVariantMap& values)
{
    return texts(QJsonObject::fromVariantMap(values));
}

// Rows come in the order they were written. Tests rely on this when they take the size after
// set-up and later read the new rows with mid().
QList<Row> historyOf(AppDatabase& db)
{
    return db
        .run([](DbSession& s) {
            QList<Row> rows;
            s.connection().forEachRow(R"(SELECT * FROM "history" ORDER BY "id")", {}, [&rows](const SqlRow& r) {
                // A batch entry holds arrays such as [1,4] in "before" and "after", not column
                // values, so both stay empty here. Tests that need them read the raw text
                // themselves.
                rows.append({r.optionalText("table_name").value_or(""), r.requiredText("operation"),
                    r.optionalText("label").value_or(""), r.requiredInt("batch"),
                    r.isNull("row_id") ? 0 : r.requiredInt("row_id"),
                    r.isNull("member_code") ? 0 : r.requiredInt("member_code"),
                    r.requiredText("operation") == "batch" ? QJsonObject() : parsed(r.optionalText("before")),
                    r.requiredText("operation") == "batch" ? QJsonObject() : parsed(r.optionalText("after"))});
            });
            return rows;
        })
        .result();
}

// SQLite's own tables are left out and the names are sorted, so that the result can be compared
// with a fixed list.
QStringList tableNames(AppDatabase& db)
{
    return db
        .run([](DbSession& s) {
            QStringList names;
            s.connection().forEachRow("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                      "'sqlite_%' ORDER BY name",
                {}, [&names](const SqlRow& r) { names.append(r.requiredText("name")); });
            return names;
        })
        .result();
}

/// Moves every entry so far into the past, before the `since` of a test.
void ageHistory(AppDatabase& db, const QString& time = "2000-01-01T00:00:00.000Z")
{
    // All entries get the same time, while their ids and hence their order stay as they were. The
    // default year 2000 lies before the 2010 date that tests ask from.
    db.run([time](DbSession& s) {
          s.connection().execute(R"(UPDATE "history" SET "time" = ?)", {time});
      }).waitForFinished();
}

// Returns the row's id, which is not its code: Where::id() and addPerson() take the id, while the
// history reports the code.
qint64 addMember(AppDatabase& db, qint64 code, const QString& name, OptionalText familyName = std::nullopt)
{
    MembersCompanion row = MembersCompanion::insert(code, name);
    row.memberFamilyName = familyName;
    return db.insert(row).result();
}

// `memberId` is the id of the owner's row and `code` the person's own code. In the history the
// person's entries carry the owner's code: 1 for person 101 of member 1.
qint64 addPerson(AppDatabase& db, qint64 memberId, qint64 code, const QString& name)
{
    return db.insert(MemberFamiliesCompanion::insert(memberId, code, name)).result();
}

/// Everything the four tables hold, every field.
struct Content
{
    QList<Region> regions;
    QList<Relationship> relationships;
    QList<Member> members;
    QList<MemberFamily> families;

    // Compares ids and the order of rows as well, so an undo that inserted the same values under a
    // new id would not count as equal.
    bool operator==(const Content&) const = default;
};

// The four tables are read by four separate calls, not in one transaction. Callers therefore wait
// for their writes before taking a picture of the content.
Content contentOf(AppDatabase& db)
{
    return {db.select<Region>().result(), db.select<Relationship>().result(), db.select<Member>().result(),
        db.select<MemberFamily>().result()};
}

/// Undoes the last change of `db`; the error's text, or "" when it went.
QString undoLast(AppDatabase& db)
{
    const std::optional<qint64> change = db.lastChange().result();
    // A text of its own, so that a missing entry fails a comparison with "" and does not pass for
    // a successful undo.
    if (!change)
        return "no change";
    try {
        // The error of the background work is rethrown by the wait. Without waiting here the catch
        // below would see nothing, and the caller could read the tables too early.
        db.undoChange(*change).waitForFinished();
        return {};
    } catch (const KinfolioError& e) {
        return e.message();
    }
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and
// "_data". Every run opens its own database, so no row depends on what another one wrote.
class TestHistory : public QObject
{
    Q_OBJECT

private:
    // Holds the database file of the one test that needs a file, and is deleted with the test
    // object.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void everyWriteIsRecordedWithItsValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantMap>("inserted");
        QTest::addColumn<QVariantMap>("changed"); // the columns the update sets, before → after below
        QTest::addColumn<QVariantMap>("changedBefore");
        QTest::newRow("region") << "regions" << QVariantMap{{"region_name", "North"}, {"region_code", "N"}}
                                << QVariantMap{{"region_name", "Far North"}} << QVariantMap{{"region_name", "North"}};
        QTest::newRow("relationship") << "relationships" << QVariantMap{{"relation_code", "W"}, {"relation", "Wife"}}
                                      << QVariantMap{{"relation_code", "S"}} << QVariantMap{{"relation_code", "W"}};
        // The email is not inserted, so it is null before the update. An invalid QVariant stands
        // for that null and compares as "null".
        QTest::newRow("member") << "members" << QVariantMap{{"member_code", 7}, {"member_name", "Anna"}}
                                << QVariantMap{{"email", "a@example.org"}, {"member_name", "Ann"}}
                                << QVariantMap{{"email", QVariant()}, {"member_name", "Anna"}};
        // member_id 1 is the owner that the test inserts first into its empty database. Without
        // that member the person would belong to nobody.
        QTest::newRow("person") << "member_families"
                                << QVariantMap{{"member_id", 1}, {"family_member_code", 701},
                                       {"family_member_name", "Ben"}}
                                << QVariantMap{{"date_of_birth", "1990-01-02"}}
                                << QVariantMap{{"date_of_birth", QVariant()}};
    }

    // Inserts a row, updates it, repeats the same update and deletes the row, then expects exactly
    // three entries. The first entry's values are carried forward to work out what the delete must
    // have kept.
    void everyWriteIsRecordedWithItsValues()
    {
        QFETCH(QString, table);
        QFETCH(QVariantMap, inserted);
        QFETCH(QVariantMap, changed);
        QFETCH(QVariantMap, changedBefore);
        auto db = AppDatabase::inMemory();
        addMember(*db, 7, "Anna"); // id 1, the owner of the person
        // The owner's insert is itself recorded, so the entries under test start after this many.
        const int setUp = historyOf(*db).size();

        const auto write = [&](const QString& sql, const QVariantMap& values, const QVariantList& more = {}) {
            // QMap gives its values in the order of its keys, and marks() walks the same keys.
            // Each placeholder thus meets its value: {"email", "member_name"} becomes "email" = ?,
            // "member_name" = ? with the values in that order.
            QVariantList args(values.cbegin(), values.cend());
            args.append(more);
            db->run([sql, args](DbSession& s) { s.connection().execute(sql, args); }).waitForFinished();
        };
        const auto marks = [](const QVariantMap& values, const QString& form) {
            QStringList parts;
            for (const QString& column : values.keys())
                parts.append(form.arg(column));
            return parts.join(", ");
        };
        // A member of its own for the member case, so that the person case has its owner.
        QVariantMap values = inserted;
        if (table == "members")
            values["member_code"] = 8;
        // Any statement on the layer's connection is recorded, however it was written.
        write(QString("INSERT INTO \"%1\" (%2) VALUES (%3)")
                  .arg(table, marks(values, "\"%1\""), QStringList(values.size(), "?").join(", ")),
            values);
        // MAX("id") finds the row just inserted. In the member case this is the new member, as the
        // owner has the lower id.
        write(QString("UPDATE \"%1\" SET %2 WHERE \"id\" = (SELECT MAX(\"id\") FROM \"%1\")")
                  .arg(table, marks(changed, "\"%1\" = ?")),
            changed);
        write(QString("UPDATE \"%1\" SET %2 WHERE \"id\" = (SELECT MAX(\"id\") FROM \"%1\")")
                  .arg(table, marks(changed, "\"%1\" = ?")),
            changed); // no change: not recorded
        write(QString("DELETE FROM \"%1\" WHERE \"id\" = (SELECT MAX(\"id\") FROM \"%1\")").arg(table), {});

        const QList<Row> rows = historyOf(*db).mid(setUp);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].operation, "insert");
        QCOMPARE(rows[1].operation, "update");
        QCOMPARE(rows[2].operation, "delete");
        for (const Row& row : rows) {
            QCOMPARE(row.table, table);
            // All three entries must name the same row, even the last one, whose row no longer
            // exists.
            QCOMPARE(row.rowId, rows[0].rowId);
            // A member's entry has its own code, 8, and a person's has the owner's, 7. Regions and
            // relationships belong to no member, so theirs is null and read as 0.
            QCOMPARE(row.memberCode, table == "members" ? 8 : table == "member_families" ? 7 : 0);
        }
        QVERIFY(rows[0].before.isEmpty());
        // An insert records the full row, with the id and the columns left null, so the inserted
        // values are looked up one by one. The whole map is kept as the basis for the delete check
        // below.
        QMap<QString, QString> row = texts(rows[0].after);
        QCOMPARE(row.value("id"), QString::number(rows[0].rowId));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QCOMPARE(row.value(it.key()), it.value().toString());
        // An update keeps only what changed.
        QCOMPARE(texts(rows[1].before), texts(changedBefore));
        QCOMPARE(texts(rows[1].after), texts(changed));
        // A delete keeps the whole row as it was.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            row[it.key()] = it.value().toString();
        QCOMPARE(texts(rows[2].before), row);
        QVERIFY(rows[2].after.isEmpty());
    }

    // Separate calls must get separate batches, and one call that writes several rows must get a
    // single one. A transaction that fails must take its history rows back along with its data.
    void oneOperationIsOneChangeAndARollbackLeavesNone()
    {
        auto db = AppDatabase::inMemory();
        const qint64 id = addMember(*db, 1, "One");
        addPerson(*db, id, 101, "Wife");
        addPerson(*db, id, 102, "Son");
        QList<Row> rows = historyOf(*db);
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].batch != rows[1].batch && rows[1].batch != rows[2].batch);

        db->deleteMemberWithFamily(id).waitForFinished();
        rows = historyOf(*db).mid(3);
        // One row for the member and one for each of the two people.
        QCOMPARE(rows.size(), 3);
        for (const Row& row : rows) {
            QCOMPARE(row.batch, rows[0].batch);
            QCOMPARE(row.operation, "delete");
            QCOMPARE(row.memberCode, 1);
        }

        // The insert succeeds before the throw, so at this moment there is something to roll back.
        auto failing = db->transaction([](DbSession& s) {
            s.insert(MembersCompanion::insert(2, "Two"));
            throw KinfolioError("stop");
        });
        QVERIFY_THROWS_EXCEPTION(KinfolioError, failing.waitForFinished());
        // Three inserts and three deletes; the insert of member 2 must have left no seventh entry.
        QCOMPARE(historyOf(*db).size(), 6);
    }

    void aBulkChangeIsOneEntry()
    {
        auto db = AppDatabase::inMemory();
        const qint64 kept = addMember(*db, 1, "One", "Smith");
        addMember(*db, 2, "Two", "Jones");
        addMember(*db, 3, "Three");
        addPerson(*db, kept, 101, "Wife");
        const int setUp = historyOf(*db).size();

        // As a restore does it: everything out, then rows back in, some of them under old codes.
        db->transaction([](DbSession& s) {
              // The object must exist before the first write and outlive the last one, because the
              // writes made during its life go into its one entry.
              const HistoryBatch change(s, "restore");
              s.remove<MemberFamily>();
              s.remove<Member>();
              // The new row need not have the old id, so the daughter is attached to the id
              // returned here and not to the one from set-up.
              const qint64 one = s.insert(MembersCompanion::insert(1, "One again"));
              s.insert(MembersCompanion::insert(4, "Four"));
              s.insert(MemberFamiliesCompanion::insert(one, 102, "Daughter"));
          }).waitForFinished();

        const QList<Row> rows = historyOf(*db).mid(setUp);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].operation, "batch");
        QCOMPARE(rows[0].label, "restore");
        // Reads the stored texts directly, since historyOf() leaves both fields empty for a batch.
        // This name hides the texts() helper for the rest of the test.
        const auto texts = db->run([](DbSession& s) {
                                 return s.connection()
                                     .query(R"(SELECT "before", "after" FROM "history" ORDER BY "id" DESC LIMIT 1)")
                                     .first();
                             }).result();
        // "after" lists the codes that were written and exist at the end. Member 1 was removed and
        // inserted again, so it counts as present and is not in "before".
        QCOMPARE(texts.requiredText("after"), "[1,4]");
        // "before" lists the members that are gone, with the family name if there was one: "Jones"
        // for 2. Member 3 had none, so its own name "Three" is used.
        QCOMPARE(texts.requiredText("before"), R"([[2,"Jones"],[3,"Three"]])");

        // Rows written after it are recorded one by one again.
        addMember(*db, 5, "Five");
        // One entry for the whole restore and one for this insert. The batch ended with the
        // lambda, so it must not swallow later writes.
        QCOMPARE(historyOf(*db).size(), setUp + 2);
    }

    void aBulkChangeOverSeveralCommitsIsOneEntry()
    {
        auto db = AppDatabase::inMemory();
        const qint64 one = addMember(*db, 1, "One");
        addMember(*db, 2, "Two");
        const int setUp = historyOf(*db).size();
        // As an append does it: a commit every so many rows, each keeping the entry up to date.
        const auto entry = [](DbSession& s) {
            return s.connection()
                .query(R"(SELECT "label", "before", "after" FROM "history" WHERE "operation" = 'batch')")
                .first();
        };
        // run() is used instead of transaction() because the lambda begins and ends its own
        // transactions. The batch is created outside them and spans all three.
        const auto afterEachCommit = db->run([one, entry](DbSession& s) {
                                           QStringList seen;
                                           const HistoryBatch change(s, "append");
                                           s.begin();
                                           s.insert(MembersCompanion::insert(3, "Three"));
                                           s.commit();
                                           // Read straight after the commit: the entry must
                                           // already name what has been committed so far, not just
                                           // once the batch ends.
                                           seen.append(entry(s).requiredText("after"));
                                           s.begin();
                                           // No member row is written here, yet the owner's code 1
                                           // must join the list, since a change to a person counts
                                           // as a change to the family.
                                           s.insert(MemberFamiliesCompanion::insert(one, 101, "Wife of one"));
                                           s.insert(MembersCompanion::insert(4, "Four"));
                                           s.commit();
                                           seen.append(entry(s).requiredText("after"));
                                           // Member 5 is rolled back while the batch is still
                                           // open, so its code must not reach the entry.
                                           s.begin();
                                           s.insert(MembersCompanion::insert(5, "Five"));
                                           s.rollback();
                                           return seen;
                                       }).result();
        QCOMPARE(afterEachCommit, QStringList({"[3]", "[1,3,4]"}));
        // The second commit must have updated the entry of the first and not added another.
        QCOMPARE(historyOf(*db).size(), setUp + 1);
        const SqlRow last = db->run(entry).result();
        QCOMPARE(last.requiredText("label"), "append");
        // Nothing was removed, which is stored as an empty array and not as null.
        QCOMPARE(last.requiredText("before"), "[]");
        QCOMPARE(last.requiredText("after"), "[1,3,4]");
    }

    void historyIsBoundedByCountAndAge_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("agedTo"); // the time given to the first five entries
        QTest::addColumn<int>("left"); // entries after a sixth write
        QTest::newRow("within bounds") << 180 << 2000 << "" << 6;
        // Six writes against a limit of four leave the newest four.
        QTest::newRow("by count") << 180 << 4 << "" << 4;
        // The count would allow all six, but the first five are far older than 30 days, so the
        // sixth alone remains.
        QTest::newRow("by age") << 30 << 2000 << "2001-01-01T00:00:00.000Z" << 1;
        QTest::newRow("the last change stays") << 180 << 1 << "" << 1;
    }

    void historyIsBoundedByCountAndAge()
    {
        QFETCH(int, days);
        QFETCH(int, entries);
        QFETCH(QString, agedTo);
        QFETCH(int, left);
        auto db = AppDatabase::inMemory();
        // Set before the first write, so the limit on the count already holds while the five
        // members are added.
        db->setHistoryLimits({days, entries});
        for (int code = 1; code <= 5; ++code)
            addMember(*db, code, QString("Member %1").arg(code));
        // An empty text means that the entries keep their real times. Ageing comes after the five
        // writes, so that the sixth is the first to meet old entries.
        if (!agedTo.isEmpty())
            ageHistory(*db, agedTo);
        const qint64 id = addMember(*db, 6, "Six");
        const QList<Row> rows = historyOf(*db);
        QCOMPARE(rows.size(), left);
        QCOMPARE(rows.last().rowId, id); // the newest stay

        // A change of many rows is kept whole, even above the count.
        db->setHistoryLimits({days, 1});
        db->transaction([](DbSession& s) {
              s.remove<Member>(Where::memberCode(1));
              s.remove<Member>(Where::memberCode(2));
          }).waitForFinished();
        QCOMPARE(historyOf(*db).size(), 2);
    }

    // A database without a history table must open and be readable as it is, and get the table
    // when something is first written.
    void filesGainTheHistoryWithTheirFirstWrite()
    {
        const QString file = m_dir.filePath("older.db");
        // The file is built through plain SQLite, bypassing the layer, so that nothing has had a
        // chance to create the history table or record the region.
        QByteArray sql = Schema::createStatements().join(u' ').toUtf8() + "PRAGMA user_version = 1;";
        sql += R"(INSERT INTO "regions" ("region_name", "region_code") VALUES ('North', 'N');)";
        QCOMPARE(RawSqlite::execute(file, sql), SQLITE_OK);

        auto db = AppDatabase::file([file] { return file; });
        QCOMPARE(db->select<Region>().result().size(), 1);
        // Listing the tables is itself a read through the layer, so this also covers that query.
        QVERIFY(!tableNames(*db).contains("history")); // reading changes nothing
        db->insert(RegionsCompanion::insert("South", "S")).waitForFinished();
        QCOMPARE(tableNames(*db), QStringList({"history", "member_families", "members", "regions", "relationships"}));
        // Closed before the same file is opened a second time, so that the next object starts from
        // what is on disk.
        db->close();

        // Opened again, by this version, it is still ours, and what it recorded is there.
        auto again = AppDatabase::file([file] { return file; });
        QCOMPARE(again->select<Region>().result().size(), 2);
        // Only "South" was written through the layer. "North" came in by plain SQL before there
        // was a history, so it has no entry.
        QCOMPARE(historyOf(*again).size(), 1);
        QCOMPARE(historyOf(*again)[0].after.value("region_code").toString(), "S");
    }

    void familiesChangedSinceFollowsEveryKindOfChange()
    {
        auto db = AppDatabase::inMemory();
        const qint64 one = addMember(*db, 1, "One", "Smith");
        const qint64 two = addMember(*db, 2, "Two", "Jones");
        addMember(*db, 3, "Three", "Brown");
        addMember(*db, 4, "Four");
        addMember(*db, 5, "Five");
        const qint64 six = addMember(*db, 6, "Six");
        const qint64 twosWife = addPerson(*db, two, 201, "Wife of two");
        addPerson(*db, six, 601, "Son of six");
        addMember(*db, 9, "Nine");
        // The set-up writes move to the year 2000, before `since`. From here on only the changes
        // made below can appear in the result.
        ageHistory(*db);
        const QDateTime since = QDateTime::fromString("2010-06-01T00:00:00Z", Qt::ISODate);
        QCOMPARE(db->familiesChangedSince(since).result(), FamilyChanges());

        MembersCompanion renamed;
        renamed.memberName = QString("Won");
        db->update(renamed, Where::id(one)).waitForFinished(); // 1: updated
        db->remove<MemberFamily>(Where::id(twosWife)).waitForFinished(); // 2: a person deleted
        // The row is looked up by its code, because the id of member 3 was not kept. Its family
        // name must still be known after the delete, and that can only come from the history.
        db->deleteMemberWithFamily(db->select<Member>(Where::memberCode(3)).result()[0].id).waitForFinished();
        const qint64 seven = addMember(*db, 7, "Seven"); // added, then removed: never seen
        db->deleteMemberWithFamily(seven).waitForFinished();
        addMember(*db, 8, "Eight"); // 8: added
        MembersCompanion renumbered;
        renumbered.memberCode = qint64(10);
        db->update(renumbered, Where::memberCode(4)).waitForFinished(); // 4 gone, 10 there
        db->run([](DbSession& s) {
              s.connection().execute(R"(UPDATE "member_families" SET "member_id" = (SELECT "id" FROM "members" )"
                                     R"(WHERE "member_code" = 5) WHERE "family_member_code" = 601)");
          }).waitForFinished(); // a person moved from 6 to 5: both change

        const FamilyChanges changes = db->familiesChangedSince(since).result();
        // Member 2 is here because of the deleted person, 5 and 6 because of the move, and 10 as
        // the new code of the former 4. Member 7 came and went within the period, and 9 was not
        // touched, so neither appears.
        QCOMPARE(changes.changedMemberCodes, (QList<qint64>{1, 2, 5, 6, 8, 10}));
        // The old code 4 counts as removed. That member has no family name, so the name "Four" is
        // given instead, while 3 is reported as "Brown".
        QCOMPARE(changes.removedMembers, (QList<QPair<qint64, QString>>{{3, "Brown"}, {4, "Four"}}));

        // Only what is at or after the date counts.
        QCOMPARE(db->familiesChangedSince(QDateTime::currentDateTimeUtc().addSecs(60)).result(), FamilyChanges());
    }

    // The answer must be the same in kind when the writes are folded into one batch entry, which
    // has codes but no row values.
    void familiesChangedSinceCountsABulkChange()
    {
        auto db = AppDatabase::inMemory();
        addMember(*db, 1, "One", "Smith");
        addMember(*db, 2, "Two", "Jones");
        const qint64 three = addMember(*db, 3, "Three");
        ageHistory(*db);
        const QDateTime since = QDateTime::fromString("2010-06-01T00:00:00Z", Qt::ISODate);
        db->transaction([three](DbSession& s) {
              HistoryBatch change(s, "import");
              s.remove<Member>(Where::memberCode(2));
              s.insert(MembersCompanion::insert(4, "Four"));
              s.insert(MemberFamiliesCompanion::insert(three, 301, "Son of three"));
              MembersCompanion renamed;
              renamed.memberName = QString("Won");
              s.update(renamed, Where::memberCode(1));
              // Names the renamed member to the batch by its code, and 1 is then expected among
              // the changed codes.
              change.touch(1);
          }).waitForFinished();
        const FamilyChanges changes = db->familiesChangedSince(since).result();
        // Member 3 gained a person, and 4 was inserted. Member 2 was removed and must therefore be
        // in the other list alone, under its family name.
        QCOMPARE(changes.changedMemberCodes, (QList<qint64>{1, 3, 4}));
        QCOMPARE(changes.removedMembers, (QList<QPair<qint64, QString>>{{2, "Jones"}}));
    }

    void undoBringsADeletedMemberBackExactly()
    {
        auto db = AppDatabase::inMemory();
        db->insert(RegionsCompanion::insert("North", "N")).waitForFinished();
        db->insert(RelationshipsCompanion::insert("W", "Wife")).waitForFinished();
        addMember(*db, 1, "Other");
        // The code is 2 to the power of 53, the limit up to which a double holds every integer
        // exactly, so a number passing through JSON is tested at its edge. The quotes, the
        // apostrophe and the newline test the escaping.
        MembersCompanion row = MembersCompanion::insert(9007199254740992, "Anna \"Nan\" O'Neil\n");
        row.memberFamilyName = OptionalText(QString("Ó Néill 家"));
        row.phoneNumber = OptionalText(QString("+353 1 234"));
        row.email = OptionalText(QString("anna@example.org"));
        row.address = OptionalText(QString("1 Main St\nDublin"));
        row.regionCode = OptionalText(QString("N"));
        // Four characters 5000 times make 20,000, so a long text must come back uncut.
        row.familyPhotoBase64 = OptionalText(QString("/9j/").repeated(5000));
        const qint64 id = db->insert(row).result();
        for (int i = 1; i <= 3; ++i) {
            MemberFamiliesCompanion person = MemberFamiliesCompanion::insert(id, 4200 + i, QString("Person %1").arg(i));
            // The people differ in what is null: the second has no birth date, and only the first
            // has a relation. An undo must bring nulls back as nulls, not as empty texts.
            person.dateOfBirth = i == 2 ? OptionalText() : OptionalText("1990-01-0" + QString::number(i));
            person.phoneNumber = OptionalText(QString("555 %1").arg(i));
            person.relationCode = i == 1 ? OptionalText("W") : OptionalText();
            db->insert(person).waitForFinished();
        }
        const Content before = contentOf(*db);

        db->deleteMemberWithFamily(id).waitForFinished();
        // Member "Other" must survive the delete, which shows that it was limited to one family.
        QCOMPARE(contentOf(*db).members.size(), 1);
        QCOMPARE(undoLast(*db), QString());
        QCOMPARE(contentOf(*db), before);

        // The undo is a change of its own: undoing it deletes the family again.
        QCOMPARE(undoLast(*db), QString());
        QCOMPARE(contentOf(*db).members.size(), 1);
        QVERIFY(contentOf(*db).families.isEmpty());
    }

    void undoTakesBackEachKindOfWrite_data()
    {
        QTest::addColumn<int>("write");
        QTest::newRow("region added") << 0;
        QTest::newRow("region renamed") << 1;
        QTest::newRow("region deleted") << 2;
        QTest::newRow("relationship changed") << 3;
        QTest::newRow("relationship deleted") << 4;
        QTest::newRow("member's fields and photo changed") << 5;
        QTest::newRow("member added with a new code") << 6;
        QTest::newRow("person changed") << 7;
        QTest::newRow("person deleted") << 8;
    }

    // Each row makes one write on the same small set of data and undoes it. The content must then
    // equal the picture taken before, which also supplies the ids for the updates.
    void undoTakesBackEachKindOfWrite()
    {
        QFETCH(int, write);
        auto db = AppDatabase::inMemory();
        db->insert(RegionsCompanion::insert("North", "N")).waitForFinished();
        db->insert(RelationshipsCompanion::insert("W", "Wife")).waitForFinished();
        MembersCompanion row = MembersCompanion::insert(7, "Anna");
        row.regionCode = OptionalText(QString("N"));
        row.familyPhotoBase64 = OptionalText(QString("old photo"));
        const qint64 anna = db->insert(row).result();
        MemberFamiliesCompanion person = MemberFamiliesCompanion::insert(anna, 701, "Ben");
        person.relationCode = OptionalText(QString("W"));
        db->insert(person).waitForFinished();
        const Content before = contentOf(*db);

        switch (write) {
        case 0:
            db->insert(RegionsCompanion::insert("South", "S")).waitForFinished();
            break;
        case 1: {
            // A companion built without insert() starts with no fields set, so the update writes
            // just the name assigned next.
            RegionsCompanion renamed;
            renamed.regionName = QString("Far North");
            db->update(renamed, Where::id(before.regions[0].id)).waitForFinished();
            break;
        }
        case 2:
            // Without a condition this removes all regions, here the single one. Anna's row uses
            // its code, so the comparison at the end also shows whether her row is as it was.
            db->remove<Region>().waitForFinished();
            break;
        case 3: {
            RelationshipsCompanion changed;
            changed.relation = QString("Spouse");
            changed.relationCode = QString("SP");
            db->update(changed, Where::id(before.relationships[0].id)).waitForFinished();
            break;
        }
        case 4:
            db->remove<Relationship>().waitForFinished();
            break;
        case 5: {
            // Mixes the kinds of change in one update: a name replaced, a null email filled, a
            // region cleared and a photo exchanged. The undo has to reverse all four together.
            MembersCompanion changed;
            changed.memberName = QString("Ann");
            changed.email = OptionalText("a@example.org");
            changed.regionCode = OptionalText();
            changed.familyPhotoBase64 = OptionalText("new photo");
            db->update(changed, Where::id(anna)).waitForFinished();
            break;
        }
        case 6:
            // The result is checked because a refusal would write nothing, and the undo below
            // would then hit the set-up. Code 8 is free, as Anna has 7.
            QVERIFY(db->addMemberWithNewCode(MembersCompanion::insert(8, "Bea")).result());
            break;
        case 7: {
            MemberFamiliesCompanion changed;
            changed.dateOfBirth = OptionalText("2001-02-03");
            changed.relationCode = OptionalText();
            db->update(changed, Where::id(before.families[0].id)).waitForFinished();
            break;
        }
        case 8:
            db->remove<MemberFamily>().waitForFinished();
            break;
        }
        // Proves that the write did something; otherwise an undo that did nothing could pass.
        QVERIFY(contentOf(*db) != before);
        QCOMPARE(undoLast(*db), QString());
        QCOMPARE(contentOf(*db), before);
    }

    void undoIsRefusedWhereItWouldLoseSomething_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("reason");
        QTest::newRow("changed again since") << 0 << "The member was changed again since";
        QTest::newRow("deleted since") << 1 << "The member was changed again since";
        QTest::newRow("code taken since") << 2 << "A member with this code already exists.";
        QTest::newRow("a bulk change") << 3 << "A restore cannot be undone.";
        QTest::newRow("pruned") << 4 << "This change is no longer in the history.";
    }

    // Remembers a change, creates a situation in which it can no longer be undone, and checks both
    // the reason given and that the refused undo left the data alone.
    void undoIsRefusedWhereItWouldLoseSomething()
    {
        QFETCH(int, situation);
        QFETCH(QString, reason);
        auto db = AppDatabase::inMemory();
        const qint64 anna = addMember(*db, 7, "Anna");
        addPerson(*db, anna, 701, "Ben");
        MembersCompanion renamed;
        renamed.memberName = QString("Ann");
        db->update(renamed, Where::id(anna)).waitForFinished();
        // This is the renaming from "Anna" to "Ann". Situations 0, 1 and 4 try to undo it, while 2
        // and 3 replace it with a later change.
        std::optional<qint64> change = db->lastChange().result();
        QVERIFY(change);

        switch (situation) {
        case 0:
            // Undoing the first renaming would now overwrite "Annie" with "Anna" and lose the
            // newer name.
            renamed.memberName = QString("Annie");
            db->update(renamed, Where::id(anna)).waitForFinished();
            break;
        case 1:
            db->deleteMemberWithFamily(anna).waitForFinished();
            break;
        case 2:
            db->deleteMemberWithFamily(anna).waitForFinished();
            // Here the delete is what should be undone. Bringing Anna back needs code 7, which the
            // next line gives to someone else.
            change = db->lastChange().result();
            addMember(*db, 7, "Someone else");
            break;
        case 3:
            db->transaction([](DbSession& s) {
                  const HistoryBatch bulk(s, "restore");
                  s.insert(MembersCompanion::insert(9, "Nine"));
              }).waitForFinished();
            // A batch entry lacks the old column values, so there is nothing to restore from. Its
            // label turns up in the expected reason.
            change = db->lastChange().result();
            break;
        case 4:
            // With room for one entry, the insert of "Eight" pushes out the renaming whose number
            // is still held in `change`.
            db->setHistoryLimits({180, 1});
            addMember(*db, 8, "Eight");
            break;
        }
        const Content before = contentOf(*db);
        try {
            db->undoChange(*change).waitForFinished();
            // Reached only if the wait did not throw, that is, if the undo was accepted.
            QFAIL("the undo went through");
        } catch (const KinfolioError& e) {
            // Just the beginning is compared, as a message may go on after the given reason. The
            // full text is printed on failure.
            QVERIFY2(e.message().startsWith(reason), qPrintable(e.message()));
        }
        // A refusal must come before any write or roll back what was written, so the tables are
        // the same as before the attempt.
        QCOMPARE(contentOf(*db), before);
    }

    // Collects the entries of one member and of the people belonging to it, and checks the
    // sentence made from each. A change to another member must not show up.
    void aMembersHistorySaysWhatChanged()
    {
        auto db = AppDatabase::inMemory();
        const qint64 anna = addMember(*db, 7, "Anna");
        addMember(*db, 8, "Other");
        const qint64 ben = addPerson(*db, anna, 701, "Ben");
        MembersCompanion changed;
        changed.phoneNumber = OptionalText("555 123");
        changed.familyPhotoBase64 = OptionalText("photo");
        db->update(changed, Where::id(anna)).waitForFinished();
        MemberFamiliesCompanion born;
        born.dateOfBirth = OptionalText("2001-02-03");
        db->update(born, Where::id(ben)).waitForFinished();
        db->remove<MemberFamily>(Where::id(ben)).waitForFinished();
        db->transaction([](DbSession& s) {
              HistoryBatch bulk(s, "import");
              // The batch writes no row at all. Naming code 7 is enough for the import to appear
              // in that member's history.
              bulk.touch(7);
          }).waitForFinished();

        QStringList summaries;
        for (const HistoryEntry& entry : db->historyOfMember(7).result()) {
            QVERIFY(entry.timeUtc.isValid());
            // The photo's data is kept out of the entries returned here, yet the summary below
            // still has to say that the photo changed.
            QVERIFY(!entry.before.contains("family_photo_base64") && !entry.after.contains("family_photo_base64"));
            summaries.append(entry.summary());
        }
        // The newest entry comes first. A null old value is shown as a dash, so a first phone
        // number reads "— → 555 123", and the deleted Ben is still named, although his row is
        // gone.
        QCOMPARE(summaries,
            QStringList({"Imported from a spreadsheet", "Family member Ben deleted",
                "Family member Ben: Date of birth — → 2001-02-03", "Phone — → 555 123; photo changed",
                "Family member Ben added", "Member added"}));
        // Member 8 has just the entry of its insert; the import that named 7 does not count for
        // it.
        QCOMPARE(db->historyOfMember(8).result().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
