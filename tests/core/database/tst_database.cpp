/*
 * Checks the database layer against real SQLite, both in memory and on files: the schema it
 * creates, which existing files it accepts, locking, error messages, and reading and writing rows.
 * Operations are queued on an AppDatabase and return futures; an error inside one is rethrown when
 * the test waits for the result. Work that needs several steps runs in a lambda on a DbSession,
 * through run() or, when it must succeed or fail as a whole, transaction(). Opening is delayed
 * until the first operation, so a refused file shows up there and not where the object is made.
 * Some tests also reach the file through separate raw SQLite helpers, to play the part of another
 * program.
 */
#include "database/app_database.h"
#include "database/bulk_writer.h"
#include "database/editions.h"
#include "database/schema.h"
#include "database/storage_error.h"
#include "fakes/raw_sqlite.h"
#include "fakes/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using RawSqlite::LockHolder;

// Writes a database with a chosen user_version behind the application's back.
void makeRawDatabase(const QString& path, int userVersion)
{
    QCOMPARE(RawSqlite::execute(path,
                 "CREATE TABLE other (x TEXT); INSERT INTO other VALUES ('keep me'); PRAGMA user_version = "
                     + QByteArray::number(userVersion) + ";"),
        SQLITE_OK);
}

// Tests that expect a lock to win pass a short timeout, so that they fail after about 50 ms
// instead of the default 5000 ms.
std::shared_ptr<AppDatabase> fileDb(
    const QString& path, std::chrono::milliseconds busyTimeout = SqliteConnection::defaultBusyTimeout)
{
    return AppDatabase::file([path] { return path; }, busyTimeout);
}

// SQLite's own tables are left out, such as sqlite_sequence, which appears once a table uses
// AUTOINCREMENT. Sorting by name makes the result comparable with a fixed list.
QStringList tableNames(const std::shared_ptr<AppDatabase>& db)
{
    QStringList names;
    for (const SqlRow& row : db->run([](DbSession& s) {
                                   return s.connection().query("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                               "AND name NOT LIKE 'sqlite_%' ORDER BY name");
                               }).result())
        names.append(row.requiredText("name"));
    return names;
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is not emptied between tests, so tests must use distinct
    // file names; data-driven ones build the name from the row.
    QTemporaryDir m_dir;
    std::shared_ptr<AppDatabase> m_db;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // A new in-memory database for each test, so generated ids start at 1 and no rows carry over.
    // Tests that work on files open their own database and leave this one alone.
    void init() { m_db = AppDatabase::inMemory(); }
    void cleanup() { m_db.reset(); }

    void newDatabaseHasExactlyTheFourTablesAndVersionOne()
    {
        const QString file = path("new.db");
        auto db = fileDb(file);
        const auto tables
            = db->run([](DbSession& s) {
                    // Ordering by rowid gives the tables in the order they were created, which is
                    // the order of Schema::createStatements(), so both lists can be compared by
                    // index.
                    return s.connection().query("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                                "AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
                }).result();
        QCOMPARE(tables.size(), 4);
        const QStringList names = {"regions", "relationships", "members", "member_families"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tables[i].requiredText("name"), names[i]);
            // SQLite keeps the statement's text, less "IF NOT EXISTS" and the semicolon.
            QString expected = Schema::createStatements()[i];
            // chop(1) removes whatever character is last, so each schema statement has to end
            // exactly at its semicolon, without trailing space or newline.
            expected.replace("CREATE TABLE IF NOT EXISTS", "CREATE TABLE").chop(1);
            QCOMPARE(tables[i].requiredText("sql"), expected);
        }
        const auto version
            = db->run([](DbSession& s) {
                    return s.connection().query("PRAGMA user_version").first().requiredInt("user_version");
                }).result();
        QCOMPARE(version, 1);
        // UNIQUE columns get automatic indexes from SQLite; those are excluded, and nothing else
        // besides the tables may exist.
        const auto indexes = db->run([](DbSession& s) {
                                   return s.connection().query(
                                       "SELECT name FROM sqlite_master WHERE type IN ('index','trigger','view') "
                                       "AND name NOT LIKE 'sqlite_autoindex_%'");
                               }).result();
        QVERIFY(indexes.isEmpty());
        const auto foreignKeys
            = db->run([](DbSession& s) {
                    return s.connection().query("PRAGMA foreign_keys").first().requiredInt("foreign_keys");
                }).result();
        // Foreign keys are not enforced. Other tests here depend on it: family rows are inserted
        // for members that do not exist, and a region can be deleted while a member still carries
        // its code.
        QCOMPARE(foreignKeys, 0);
    }

    void versionOneFileIsUsedAsItIs()
    {
        const QString file = path("v1.db");
        {
            auto db = fileDb(file);
            db->insert(RegionsCompanion::insert("North", "N")).result();
            // Closed before the second open, so the row found below, with its id 1, was read back
            // from the file.
            db->close();
        }
        auto db = fileDb(file);
        QCOMPARE(db->select<Region>().result(), (QList<Region>{{1, "North", "N"}}));
    }

    void unknownContentFailsAndLeavesTheFileUnchanged_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("version 2") << QByteArray("v2") << "schema version changed";
        QTest::newRow("version -1") << QByteArray("v-1") << "schema version changed";
        QTest::newRow("not a database") << QByteArray("text") << "not a database";
    }

    void unknownContentFailsAndLeavesTheFileUnchanged()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, reason);
        const QString file = path(QString::fromLatin1("foreign-" + kind + ".db"));
        if (kind == "text") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 41 bytes repeated 200 times gives 8200 bytes, so the file is refused for its content
            // and not for being empty.
            f.write(QByteArray("This is a shopping list, not a database.\n").repeated(200));
        } else {
            // The version is the kind without its first letter: "v2" gives 2 and "v-1" gives -1.
            makeRawDatabase(file, kind.mid(1).toInt());
        }
        // Hashed before the database object exists and again after it is closed, so a change made
        // by opening, failing or closing would show.
        const QByteArray before = fileHash(file);

        auto db = fileDb(file);
        QString first;
        try {
            db->select<Region>().result();
            QFAIL("the open should have failed");
        } catch (const DatabaseError& e) {
            first = e.message();
        }
        QVERIFY2(first.contains(reason), qPrintable(first));
        QVERIFY2(first.contains(file), "the message names the file");
        // Remembered: every later operation fails the same way, and nothing is written.
        try {
            db->insert(RegionsCompanion::insert("North", "N")).result();
            QFAIL("a later operation should fail too");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), first);
        }
        db->close();
        QCOMPARE(fileHash(file), before);
        QVERIFY(!QFile::exists(file + "-journal"));
    }

    // The rows follow one rule. At version 0 a file may be empty or hold some of our tables, and
    // the rest is added; at version 1 the four main tables must be there. A foreign object, even a
    // view, gets the file refused, and a table counts as ours by its definition, not by its name
    // alone.
    void filesOfOtherProgramsAreRefusedOursAreOpened_data()
    {
        QTest::addColumn<QByteArray>("content"); // SQL run on the file first; "" leaves a zero-byte file
        QTest::addColumn<bool>("opened");
        QTest::newRow("zero-byte file") << QByteArray() << true;
        QTest::newRow("database without tables") << QByteArray("PRAGMA user_version = 0;") << true;
        // One of the four tables with the version still at 0 is accepted, and the test then
        // expects the remaining tables to have been created.
        QTest::newRow("some of our tables") << QByteArray(R"(CREATE TABLE "regions" ("id" INTEGER NOT NULL PRIMARY )"
                                                          R"(KEY AUTOINCREMENT, "region_name" TEXT NOT NULL, )"
                                                          R"("region_code" TEXT NOT NULL UNIQUE);)")
                                            << true;
        QTest::newRow("only another program's table") << QByteArray("CREATE TABLE invoices (n INTEGER);") << false;
        // A single foreign table is enough for refusal, even beside a name of ours.
        QTest::newRow("our tables beside another's")
            << QByteArray(R"(CREATE TABLE "members" (id INTEGER); CREATE TABLE notes (t TEXT);)") << false;
        QTest::newRow("another program's view") << QByteArray("CREATE VIEW totals AS SELECT 1 AS n;") << false;
        QTest::newRow("another program's table of our name")
            << QByteArray("CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT);") << false;
        // The version number does not vouch for the content: other programs may use 1 as well, so
        // the definition of members still decides.
        QTest::newRow("another program's table of our name, with our version")
            << QByteArray("CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT); PRAGMA user_version = 1;")
            << false;
        // Without tables, version 0 is a new file but version 1 is a contradiction, hence the
        // opposite outcome from the row for a database without tables.
        QTest::newRow("our version without our tables") << QByteArray("PRAGMA user_version = 1;") << false;
        // The history table is missing here and the file is still accepted; it is optional on
        // opening, as is the editions table in the rows below.
        QTest::newRow("all four tables, with our version")
            << (Schema::createStatements().join(u' ').toUtf8() + "PRAGMA user_version = 1;") << true;
        QTest::newRow("all four tables and our history, with our version")
            << ((Schema::createStatements() + Schema::historyStatements()).join(u' ').toUtf8()
                   + "PRAGMA user_version = 1;")
            << true;
        // An optional table is held to its definition too: a history table with other columns
        // makes the file foreign although the four main tables are right.
        QTest::newRow("all four tables and another program's history")
            << (Schema::createStatements().join(u' ').toUtf8()
                   + "CREATE TABLE history (id INTEGER PRIMARY KEY, event TEXT); PRAGMA user_version = 1;")
            << false;
        QTest::newRow("our history beside another program's table")
            << ((Schema::createStatements() + Schema::historyStatements()).join(u' ').toUtf8()
                   + "CREATE TABLE notes (t TEXT); PRAGMA user_version = 1;")
            << false;
        QTest::newRow("all four tables and our editions, with our version")
            << (Schema::createStatements().join(u' ').toUtf8() + Editions::createStatement().toUtf8()
                   + "PRAGMA user_version = 1;")
            << true;
        QTest::newRow("another program's table of our editions' name")
            << (Schema::createStatements().join(u' ').toUtf8()
                   + "CREATE TABLE editions (id INTEGER PRIMARY KEY, title TEXT); PRAGMA user_version = 1;")
            << false;
    }

    void filesOfOtherProgramsAreRefusedOursAreOpened()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, opened);
        const QString file = path(QStringLiteral("adopt-%1.db").arg(QTest::currentDataTag()));
        // Creates the file with zero bytes, and the temporary QFile closes it at the end of the
        // statement. With empty content it stays that way, which is the first row.
        QFile(file).open(QIODevice::WriteOnly);
        if (!content.isEmpty())
            QCOMPARE(RawSqlite::execute(file, content), SQLITE_OK);
        const QByteArray before = fileHash(file);

        auto db = fileDb(file);
        if (opened) {
            // The insert matters for the list below: a new database that has only been read holds
            // four tables, while after this write a history table is expected as well.
            db->insert(RegionsCompanion::insert("North", "N")).result();
            QStringList tables = tableNames(db);
            // Editions is present only in the row that created it beforehand, so it is taken out
            // before comparing; removeOne does nothing when the name is absent.
            tables.removeOne(Editions::tableName());
            QCOMPARE(tables, QStringList({"history", "member_families", "members", "regions", "relationships"}));
            // Files that started at version 0 have been raised to 1 by now, and those already at 1
            // stay there.
            QCOMPARE(db->run([](DbSession& s) {
                           return s.connection().query("PRAGMA user_version").first().requiredInt("user_version");
                       }).result(),
                1);
            return;
        }
        try {
            db->select<Region>().result();
            QFAIL("another program's file was opened");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
            QVERIFY2(e.message().contains("not a Kinfolio database"), qPrintable(e.message()));
        }
        db->close();
        // A refusal must leave the other program's file byte for byte as it was.
        QCOMPARE(fileHash(file), before);
    }

    void everyConnectionWaitsForAnotherProgram()
    {
        const QString file = path("shared.db");
        auto mine = fileDb(file);
        QCOMPARE(mine->run([](DbSession& s) { return qint64(s.connection().busyTimeout().count()); }).result(),
            qint64(5000));
        // Another program holds the file: the insert waits for it instead of failing at once. The
        // lock is released only once the insert is running against it, so the insert has to wait.
        LockHolder other(file);
        QVERIFY(other.locked());
        // Atomic because it is set inside the queued operation and polled here. The lambda holds
        // it by reference, so the operation has to finish before this test's scope ends; waiting
        // for the result below sees to that.
        std::atomic<bool> running = false;
        QFuture<qint64> waiting = mine->run([&running](DbSession& s) {
            running = true;
            return s.insert(RegionsCompanion::insert("North", "N"));
        });
        QTRY_VERIFY(running);
        // The operation has started but cannot complete while the lock is held. Had the insert
        // failed at once, its future would soon count as finished.
        QVERIFY(!waiting.isFinished());
        other.release();
        QCOMPARE(waiting.result(), 1);

        // Two writers at once, each in its own transactions: both finish, nothing is lost.
        auto second = fileDb(file);
        // The transactions are all queued before the first one is waited for; waiting inside the
        // loop would run them one after another without contention.
        QList<QFuture<void>> writes;
        for (int round = 0; round < 20; ++round) {
            writes.append(mine->transaction([round](DbSession& s) {
                // Codes such as A3-7 and B3-7 combine writer, round and row, so no two rows share
                // a code and a missing row can only mean a lost write.
                for (int i = 0; i < 10; ++i)
                    s.insert(RelationshipsCompanion::insert(QString("A%1-%2").arg(round).arg(i), "a"));
            }));
            writes.append(second->transaction([round](DbSession& s) {
                for (int i = 0; i < 10; ++i)
                    s.insert(RelationshipsCompanion::insert(QString("B%1-%2").arg(round).arg(i), "b"));
            }));
        }
        // Waiting also rethrows an exception from the transaction, so a writer that gave up on the
        // lock fails the test here.
        for (QFuture<void>& write : writes)
            write.waitForFinished();
        // 20 rounds of two transactions with 10 rows each: 20 x 2 x 10 = 400.
        QCOMPARE(mine->select<Relationship>().result().size(), 400);
    }

    void storageFailuresNameTheirCause_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("words");
        QTest::newRow("locked by another program") << "lock" << int(StorageError::Cause::Locked) << "locked";
        // SQLite does not lower the page limit below the file's present size, so a limit of 1
        // means "no growth": the existing row stays readable and the next page that is needed
        // reports a full disk.
        QTest::newRow("disk full") << "PRAGMA max_page_count = 1" << int(StorageError::Cause::DiskFull)
                                   << "disk is full";
        // query_only refuses writes on this connection alone, which imitates a read-only file
        // without touching its permissions.
        QTest::newRow("opened read-only")
            << "PRAGMA query_only = 1" << int(StorageError::Cause::ReadOnly) << "read-only";
    }

    void storageFailuresNameTheirCause()
    {
        QFETCH(QString, setup);
        QFETCH(int, cause);
        QFETCH(QString, words);
        const QString file = path(QStringLiteral("storage-%1.db").arg(QTest::currentDataTag()));
        auto db = fileDb(file, std::chrono::milliseconds(50));
        // Written while the file is still usable: it creates the schema and leaves the one row
        // that must survive the failure.
        db->insert(RegionsCompanion::insert("North", "N")).result();
        // Optional, so that the lock is taken only in the "lock" row and can be released before
        // the final read.
        std::optional<LockHolder> other;
        if (setup == "lock")
            QVERIFY(other.emplace(file).locked());
        else
            db->run([setup](DbSession& s) { s.connection().execute(setup); }).waitForFinished();

        try {
            db->transaction([](DbSession& s) {
                  // 100 names of 2000 characters come to about 200,000 bytes, far more than free
                  // space in the existing pages could take, so the disk-full row has to ask for
                  // new pages.
                  for (int i = 0; i < 100; ++i)
                      s.insert(RegionsCompanion::insert(QString(2000, u'x'), QString("C%1").arg(i)));
              }).waitForFinished();
            QFAIL("the write succeeded");
        } catch (const StorageError& e) {
            QCOMPARE(int(e.cause()), cause);
            QVERIFY2(e.message().contains(words), qPrintable(e.message()));
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
        }
        other.reset();
        // Only the first row is left: the transaction was undone as a whole, including inserts
        // made before the failure, and the same connection still works.
        QCOMPARE(db->select<Region>().result(), (QList<Region>{{1, "North", "N"}}));
    }

    void anAbandonedReadLeavesTheFileFreeForOthers()
    {
        // A loop over the rows that throws half-way must not keep its read open: another program
        // could never write again while this one runs.
        const QString file = path("abandoned.db");
        auto mine = fileDb(file);
        for (int code = 1; code <= 3; ++code) {
            MembersCompanion m = MembersCompanion::insert(code, "A");
            m.familyPhotoBase64 = OptionalText("AAAA");
            mine->insert(m).result();
        }
        auto throwing = mine->run([](DbSession& s) {
            // The callback throws at its first call, with further rows still to come, so the
            // statement is left unfinished unless the unwinding closes it.
            s.forEachPhoto({1, 2, 3}, [](qint64, std::optional<QByteArrayView>) { throw KinfolioError("stop"); });
        });
        QVERIFY_THROWS_EXCEPTION(KinfolioError, throwing.waitForFinished());
        // The first database stays open on purpose. If its read were still active, this insert
        // would run into the 50 ms timeout instead of returning id 1.
        auto other = fileDb(file, std::chrono::milliseconds(50));
        QCOMPARE(other->insert(RegionsCompanion::insert("North", "N")).result(), 1);
    }

    // The first column selects the branch that writes the duplicate. Plain inserts, an update and
    // the bulk writer must all give the same wording, because the message is meant for a user who
    // does not know which path was taken.
    void duplicateCodesAreNamedInPlainWords_data()
    {
        QTest::addColumn<QString>("write"); // how the second row with the same code is written
        QTest::addColumn<QString>("message");
        QTest::newRow("region insert") << "region"
                                       << "A region with code N already exists.";
        QTest::newRow("region update") << "region update"
                                       << "A region with code N already exists.";
        QTest::newRow("relationship insert") << "relationship"
                                             << "A relationship with code HD already exists.";
        QTest::newRow("member insert") << "member"
                                       << "A member with code 12 already exists.";
        QTest::newRow("family member insert") << "family member"
                                              << "A family member with code 1201 already exists.";
        QTest::newRow("region restored") << "bulk region"
                                         << "A region with code N already exists.";
        QTest::newRow("member restored") << "bulk member"
                                         << "A member with code 12 already exists.";
        QTest::newRow("family member restored") << "bulk family member"
                                                << "A family member with code 1201 already exists.";
        // Clashes on the primary key, not on the code, so the message has to name the id.
        QTest::newRow("existing id") << "region id"
                                     << "A region with id 1 already exists.";
    }

    void duplicateCodesAreNamedInPlainWords()
    {
        QFETCH(QString, write);
        QFETCH(QString, message);
        // Puts one holder of each contested code in place: N, HD, 12 and 1201. Region S is there
        // for the update row, which tries to rename it to N.
        m_db->run([](DbSession& s) {
                s.insert(RegionsCompanion::insert("North", "N"));
                s.insert(RegionsCompanion::insert("South", "S"));
                s.insert(RelationshipsCompanion::insert("HD", "Head"));
                const qint64 member = s.insert(MembersCompanion::insert(12, "A"));
                s.insert(MemberFamiliesCompanion::insert(member, 1201, "B"));
            })
            .waitForFinished();
        auto writing = m_db->run([write](DbSession& s) {
            RegionsCompanion rename;
            rename.regionCode = QString("N");
            if (write == "region")
                s.insert(RegionsCompanion::insert("Again", "N"));
            else if (write == "region update")
                s.update(rename, Filter::equals("region_code", "S"));
            else if (write == "relationship")
                s.insert(RelationshipsCompanion::insert("HD", "Other"));
            else if (write == "member")
                s.insert(MembersCompanion::insert(12, "Other"));
            else if (write == "family member")
                s.insert(MemberFamiliesCompanion::insert(1, 1201, "Other"));
            else if (write == "bulk region")
                BulkWriter(s).insertRegion("Again", "N");
            else if (write == "bulk member")
                BulkWriter(s).insertMember(12, "Other", {}, {}, {}, {}, {});
            else if (write == "bulk family member")
                BulkWriter(s).insertFamilyMember(1, 1201, "Other", {}, {}, {});
            else if (write == "region id")
                s.insert(RegionsCompanion::insert("Again", "NEW", qint64(1)));
        });
        try {
            writing.waitForFinished();
            QFAIL("the duplicate was written");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), message);
        }
        // The failed write added nothing: still North and South, and the one member.
        QCOMPARE(m_db->select<Region>().result().size(), 2);
        QCOMPARE(m_db->select<Member>().result().size(), 1);
    }

    void memberListRowsCarryWhetherThereIsAPhotoButNeverThePhoto()
    {
        m_db->run([](DbSession& s) {
                MembersCompanion pictured = MembersCompanion::insert(1, "Cara");
                pictured.familyPhotoBase64 = OptionalText("/9j/4AAQ");
                s.insert(pictured);
                MembersCompanion empty = MembersCompanion::insert(2, "Abel");
                // An optional that holds an empty text, which is stored as an empty value;
                // OptionalText() without an argument would be NULL. The checks below depend on
                // that difference.
                empty.familyPhotoBase64 = OptionalText(QString());
                s.insert(empty);
                MembersCompanion none = MembersCompanion::insert(3, "Bea");
                none.regionCode = OptionalText("N");
                s.insert(none);
            })
            .waitForFinished();
        // Sorted by name, so the rows come as Abel (2), Bea (3), Cara (1), not in the order of
        // insertion.
        const QList<MemberListRow> rows = m_db->memberListRows({{"member_name"}}).result();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].member.memberName, QString("Abel"));
        QCOMPARE(rows[1].member.regionCode, OptionalText("N"));
        // An empty text counts as a photo (telling it apart would read every photo); NULL does not.
        QCOMPARE((QList<bool>{rows[0].hasPhoto, rows[1].hasPhoto, rows[2].hasPhoto}), (QList<bool>{true, false, true}));
        // Even Cara's row leaves the photo field unset, so a list can be shown without loading the
        // pictures.
        for (const MemberListRow& row : rows)
            QCOMPARE(row.member.familyPhotoBase64, OptionalText());
        // The answer has an entry for each requested id: NULL (3), an empty photo (2) and an
        // unknown member (99) all come back as empty text, so this call cannot tell them apart.
        QCOMPARE(m_db->photosOf({3, 2, 1, 99}).result(),
            (QHash<qint64, QString>{{1, "/9j/4AAQ"}, {2, ""}, {3, ""}, {99, ""}}));
        // The list rows report an empty photo as present; this query finds those members, and NULL
        // is not among them.
        QCOMPARE(m_db->memberIdsWithEmptyPhoto().result(), QSet<qint64>{2});
        // Stricter than hasPhoto in the list rows: member 2, whose photo is empty, counts as
        // having none here.
        QCOMPARE(m_db->photoPresenceByMemberCode().result(), (QHash<qint64, bool>{{1, true}, {2, false}, {3, false}}));
        QCOMPARE(m_db->tableCounts().result(), (TableCounts{0, 0, 3, 0}));
    }

    void recordsHaveTextJsonEqualityAndHash()
    {
        const Region north{1, "North", "N"};
        QCOMPARE(north.toString(), QString("Region(id: 1, regionName: North, regionCode: N)"));
        // QJsonObject keeps its keys sorted, which is why regionCode comes before regionName
        // although the record declares them the other way round.
        QCOMPARE(QJsonDocument(north.toJson()).toJson(QJsonDocument::Compact),
            QByteArray(R"({"id":1,"regionCode":"N","regionName":"North"})"));
        Member m;
        m.id = 3;
        m.memberCode = 12;
        m.memberName = "A";
        m.email = "a@example.org";
        QCOMPARE(m.toString(),
            QString("Member(id: 3, memberCode: 12, memberName: A, memberFamilyName: null, "
                    "phoneNumber: null, email: a@example.org, address: null, regionCode: null, "
                    "familyPhotoBase64: null)"));
        // An unset field is written as an explicit null. If the key were left out, the lookup
        // would give an undefined value and isNull() would be false.
        QVERIFY(m.toJson().value("address").isNull());
        QCOMPARE(m.toJson().value("memberCode").toInteger(), 12);

        Member same = m;
        QCOMPARE(same, m);
        QCOMPARE(qHash(same), qHash(m));
        same.address = QString(); // present but empty differs from absent
        QVERIFY(!(same == m));
        // Presence has to go into the hash as well as into the comparison, so an empty address and
        // no address do not hash alike.
        QVERIFY(qHash(same) != qHash(m));
    }

    void partialRowsShowSlotsAndNameMissingFields()
    {
        QCOMPARE(RegionsCompanion::insert("North", "N").toString(),
            QString("RegionsCompanion(id: Value.absent(), regionName: Value(North), regionCode: Value(N))"));
        // A partial row separates three cases for a field: not mentioned, set to null, and set to
        // a value. Here dateOfBirth is null on purpose while phoneNumber was not given.
        MemberFamiliesCompanion partial;
        partial.familyMemberName = QString("Kit");
        partial.dateOfBirth = OptionalText();
        QVERIFY(partial.toString().contains("dateOfBirth: Value(null)"));
        QVERIFY(partial.toString().contains("phoneNumber: Value.absent()"));
        try {
            m_db->insert(partial).result();
            QFAIL("an insert without required fields must be refused");
        } catch (const DatabaseError& e) {
            // The message lists the missing required fields together instead of stopping at the
            // first; familyMemberName was given and so must not appear.
            QVERIFY(e.message().contains("memberId: This value was required, but isn't present"));
            QVERIFY(e.message().contains("familyMemberCode"));
            QVERIFY(!e.message().contains("familyMemberName"));
        }
        QVERIFY(m_db->select<MemberFamily>().result().isEmpty());
    }

    void insertSelectUpdateDeleteRoundTrip()
    {
        QCOMPARE(m_db->insert(RegionsCompanion::insert("North", "N")).result(), 1);
        QCOMPARE(m_db->insert(RegionsCompanion::insert("South", "S")).result(), 2);
        QCOMPARE(m_db->insert(RegionsCompanion::insert("east", "E")).result(), 3);

        const auto byName = m_db->select<Region>({}, {{"region_name"}}).result();
        QCOMPARE(byName.first().regionName, QString("North")); // binary collation: capitals first
        QCOMPARE(byName.last().regionName, QString("east"));
        QCOMPARE(m_db->select<Region>(Filter::equals("region_code", "S")).result().size(), 1);

        RegionsCompanion rename;
        rename.regionName = QString("Southern");
        // An update returns the number of rows it changed, so a filter that matches nothing gives
        // 0 and is not an error.
        QCOMPARE(m_db->update(rename, Filter::equals("id", 2)).result(), 1);
        QCOMPARE(m_db->update(rename, Filter::equals("id", 99)).result(), 0);
        // The code is still S: slots left absent in the partial row are not written, so only the
        // name changed.
        QCOMPARE(m_db->select<Region>(Filter::equals("id", 2)).result().first(), (Region{2, "Southern", "S"}));

        // Insert-or-update on an existing id overwrites it.
        QCOMPARE(
            m_db->insert(RegionsCompanion::insert("Northern", "NN", qint64(1)), InsertMode::InsertOrUpdate).result(),
            1);
        QCOMPARE(m_db->select<Region>(Filter::equals("id", 1)).result().first(), (Region{1, "Northern", "NN"}));

        QCOMPARE(m_db->remove<Region>(Filter::equals("region_code", "E")).result(), 1);
        // Without a filter the whole table is cleared; East is already gone, so two rows are
        // counted.
        QCOMPARE(m_db->remove<Region>().result(), 2);
        QVERIFY(m_db->select<Region>().result().isEmpty());
    }

    void uniqueViolationChangesNothing()
    {
        m_db->insert(RelationshipsCompanion::insert("HD", "Head of Family")).result();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->insert(RelationshipsCompanion::insert("HD", "Other")).result());
        QCOMPARE(m_db->select<Relationship>().result().size(), 1);
    }

    // Values can be bound to a statement but column names become part of its text, so a name the
    // table does not have must be refused before it gets there.
    void unknownColumnsAreRefused()
    {
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, m_db->select<Region>(Filter::equals("region_code\" OR 1=1 --", "x")).result());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->select<Region>({}, {{"1; DROP TABLE regions"}}).result());
    }

    void textIsStoredVerbatim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QString("O'Brien \"the elder\"");
        QTest::newRow("sql") << QString("x'); DROP TABLE members; --");
        // Per cent signs and underscores are wildcards in LIKE and a per cent sign starts a format
        // specifier, so text that passes through either would come back changed or match other
        // rows.
        QTest::newRow("percent") << QString("100% _wild_ %s %n");
        QTest::newRow("emoji") << QString::fromUtf8("Family 👨‍👩‍👧‍👦 🏠");
        QTest::newRow("right-to-left") << QString::fromUtf8("عائلة الحداد");
        QTest::newRow("malayalam") << QString::fromUtf8("മലയാളം കുടുംബം");
        QTest::newRow("nul and newline") << QString("a\nb\tc");
    }

    void textIsStoredVerbatim()
    {
        QFETCH(QString, text);
        MembersCompanion m = MembersCompanion::insert(1, text);
        m.address = OptionalText(text);
        const qint64 id = m_db->insert(m).result();
        // The text is used in the filter too, so both writing and comparing are tested. value(0)
        // yields a default Member when nothing matches, which turns a miss into a failed
        // comparison instead of an out-of-range access.
        const Member back = m_db->select<Member>(Filter::equals("member_name", text)).result().value(0);
        QCOMPARE(back.id, id);
        QCOMPARE(back.memberName, text);
        QCOMPARE(back.address, OptionalText(text));
        QCOMPARE(m_db->select<Member>().result().size(), 1);
    }

    void transactionRollsBackOnFailureAndHoldsTheDatabase()
    {
        // The first insert succeeds and the second breaks the UNIQUE rule; the empty table
        // afterwards shows that the first was undone too.
        auto failing = m_db->transaction([](DbSession& s) {
            s.insert(RegionsCompanion::insert("North", "N"));
            s.insert(RegionsCompanion::insert("Again", "N")); // UNIQUE
        });
        QVERIFY_THROWS_EXCEPTION(DatabaseError, failing.waitForFinished());
        QVERIFY(m_db->select<Region>().result().isEmpty());

        // An operation queued during a transaction sees all of it.
        auto slow = m_db->transaction([](DbSession& s) {
            for (int i = 0; i < 200; ++i)
                s.insert(RegionsCompanion::insert(QString("R%1").arg(i), QString("C%1").arg(i)));
        });
        // Queued without waiting for the transaction. Operations on one database run in order, so
        // the read sees 200 rows, not a partial count, and the transaction is finished by the time
        // the read has its result.
        auto read = m_db->select<Region>();
        QCOMPARE(read.result().size(), 200);
        QVERIFY(slow.isFinished());
    }

    // A member's family codes start at member x 100 + 1, so member 7 has the block 701 to 799. The
    // next code is one above the highest in the block: with 701, 702 and 705 present it is 706,
    // and the gap at 703 stays unused.
    void nextFamilyMemberCode_data()
    {
        QTest::addColumn<qint64>("member");
        QTest::addColumn<QList<qint64>>("existing");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("empty block") << qint64(7) << QList<qint64>{} << qint64(701);
        QTest::newRow("gap not reused") << qint64(7) << QList<qint64>{701, 702, 705} << qint64(706);
        // With 799 taken the result is 800, which already lies outside member 7's block; the
        // method neither stops at the limit nor looks for a gap.
        QTest::newRow("block full, not capped") << qint64(7) << QList<qint64>{701, 799} << qint64(800);
        QTest::newRow("700 counts") << qint64(7) << QList<qint64>{700} << qint64(701);
        // Codes are compared as numbers: 7001 begins with a 7 but belongs to member 70, so the
        // block still counts as empty.
        QTest::newRow("member 70 and 8 ignored") << qint64(7) << QList<qint64>{7001, 7002, 801, 802} << qint64(701);
        // 800 lies above the block and is left out of the maximum, so 703 decides and the result
        // is 704.
        QTest::newRow("beyond the block ignored") << qint64(7) << QList<qint64>{703, 800} << qint64(704);
        QTest::newRow("other members' rows count") << qint64(12) << QList<qint64>{1205} << qint64(1206);
    }

    void nextFamilyMemberCode()
    {
        QFETCH(qint64, member);
        QFETCH(QList<qint64>, existing);
        QFETCH(qint64, expected);
        // The rows belong to various members: only the code range matters.
        qint64 owner = 1;
        // The owners are simply 1, 2, 3 and so on, with no such members in the table; this works
        // because foreign keys are not enforced.
        for (qint64 code : existing)
            m_db->insert(MemberFamiliesCompanion::insert(owner++, code, "Someone")).result();
        QCOMPARE(m_db->nextFamilyMemberCode(member).result(), expected);
    }

    void hugeMemberCodeIsAnErrorNotAnOverflow()
    {
        // The code is multiplied by 100 to find its block. A tenth of the largest 64-bit value
        // times 100 is ten times too large, and it has to end in an error rather than wrap round
        // to some other code.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, m_db->nextFamilyMemberCode(std::numeric_limits<qint64>::max() / 10).result());
    }

    // A member holds the region's code as plain text. Deleting the region neither clears the code
    // nor removes the member, so readers must expect codes without a matching region.
    void deletingARegionKeepsMembersCode()
    {
        m_db->insert(RegionsCompanion::insert("North", "N")).result();
        MembersCompanion m = MembersCompanion::insert(1, "A");
        m.regionCode = OptionalText("N");
        m_db->insert(m).result();
        m_db->remove<Region>(Filter::equals("region_code", "N")).result();
        QCOMPARE(m_db->select<Member>().result().first().regionCode, OptionalText("N"));
    }

    // Closing is final: a later operation fails instead of opening the database again, and
    // cleanup() can still release the closed object.
    void closedDatabaseFails()
    {
        m_db->close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->select<Region>().result());
    }
};

// Supplies this test program's main() with an application object that needs no display. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
