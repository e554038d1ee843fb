/*
 * Runs backup, restore, append, reset and stats on database files in a temporary home and checks
 * the output, the exit codes, the history and, for refused input, that the database file keeps its
 * bytes. The sample organisation becomes a real file by way of a backup workbook, which several
 * tests then use again as input. Raw SQLite serves to read the history, to set photos and to hold
 * a lock from outside. Tests use database names of their own, so one does not change the data of
 * another.
 */
#include "core/workbook/xlsx_fixture.h"

#include "cli/cli_runner.h"
#include "fakes/raw_sqlite.h"

#include <QTemporaryDir>

#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Returns the path it was given, so that a call can stand directly in the argument list of a
// command.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

/// The history of the file at `path`, oldest first: "label operation before after" per entry.
QStringList historyOf(const QString& path)
{
    QStringList entries;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // A missing label falls back to the table name, and a null before or after becomes "-", which
    // keeps it apart from "[]", an empty list. A file that cannot be opened or has no history
    // table gives an empty result.
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db,
               R"(SELECT COALESCE("label", "table_name"), "operation", COALESCE("before", '-'), )"
               R"(COALESCE("after", '-') FROM "history" ORDER BY "id")",
               -1, &stmt, nullptr)
            == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList fields;
            // The text from SQLite is valid only until the next step, so each field is copied into
            // a QString here.
            for (int i = 0; i < 4; ++i)
                fields.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
            entries.append(fields.join(u' '));
        }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // Both calls accept null, so the failed cases above need no branch.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return entries;
}

} // namespace

class TestCliWorkbook : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    CliRun cli(const QStringList& args) { return runCli(args, m_home.path()); }

    QString path(const QString& name) const { return m_home.filePath(name); }

    /// A database holding the sample organisation.
    QString sampleDb(const QString& name)
    {
        // The ending is added to the full name, so "history.db" has its workbook in
        // "history.db.xlsx". Tests rely on this name when they append or restore the same data
        // again.
        const QString backup = path(name + ".xlsx");
        // The workbook is made once per name, while the restore below runs on every call. A
        // data-driven test therefore gets the sample contents back for each row.
        if (!QFile::exists(backup))
            cli({"--sample", "backup", "-o", backup});
        cli({"--db", path(name), "restore", backup});
        return path(name);
    }

private Q_SLOTS:
    void backupRestoreAndAppendRoundTrip()
    {
        // The output name has no ending; the command adds .xlsx.
        const CliRun backup = cli({"--sample", "backup", "-o", path("round")});
        QCOMPARE(backup.code, 0);
        QCOMPARE(backup.out,
            QString("Saved %1 (%2 bytes)\n").arg(path("round.xlsx")).arg(QFileInfo(path("round.xlsx")).size()));

        const CliRun restore = cli({"--db", path("round.db"), "restore", path("round.xlsx")});
        QCOMPARE(restore.code, 0);
        // 5 regions, 10 relationships, 20 members and 84 family members make 119 records.
        QCOMPARE(restore.out, QString("119 records imported, 0 skipped, 0 errors\n"));
        QCOMPARE(cli({"--db", path("round.db"), "stats"}).out,
            QString("regions 5\nrelationships 10\nmembers 20\nmember_families 84\n"));

        const CliRun append = cli({"--db", path("round.db"), "append", path("round.xlsx")});
        QCOMPARE(append.code, 0);
        // The same 119 records are already there, so append skips them all and still exits with 0.
        QCOMPARE(append.out, QString("0 records imported, 119 skipped, 0 errors\n"));
    }

    void eachWritingCommandIsOneHistoryEntry()
    {
        const QString db = sampleDb("history.db");
        // A restore lists the codes of the members it brought in; the regions, relationships and
        // family members have no place in the entry.
        const QString codes = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]";
        QStringList expected{"restore batch [] " + codes};
        QCOMPARE(historyOf(db), expected);

        QCOMPARE(cli({"--db", db, "append", path("history.db.xlsx")}).code, 0);
        // An append that adds nothing still leaves its entry, with both lists empty.
        expected.append("append batch [] []");
        QCOMPARE(historyOf(db), expected);

        QCOMPARE(cli({"--db", db, "restore", path("history.db.xlsx")}).code, 0);
        // The before part stays empty although the database already held the 20 members.
        expected.append("restore batch [] " + codes);
        QCOMPARE(historyOf(db), expected);

        QCOMPARE(cli({"--db", db, "reset", "--yes"}).code, 0);
        // The label "delete all" contains a space, so it takes the first two pieces. Joining the
        // pieces with spaces again gives back the whole entry.
        const QStringList removed = historyOf(db).last().split(u' ');
        QCOMPARE(removed.mid(0, 2), QStringList({"delete", "all"}));
        // Unlike a restore, a reset keeps the removed rows themselves in the before part, starting
        // with the one whose first value is 1; the after part is empty.
        QVERIFY2(removed.join(u' ').startsWith("delete all batch [[1,\""), qPrintable(removed.join(u' ')));
        QVERIFY(removed.join(u' ').endsWith("] []"));
        QCOMPARE(historyOf(db).size(), 4);

        // The backup workbook never holds the history.
        QCOMPARE(cli({"--db", db, "backup", "-o", path("after-reset.xlsx")}).code, 0);
        QCOMPARE(cli({"--db", path("from-reset.db"), "restore", path("after-reset.xlsx")}).code, 0);
        // The emptied database had four entries. The new one has just that of its own restore,
        // with no member codes in it.
        QCOMPARE(historyOf(path("from-reset.db")), QStringList{"restore batch [] []"});
    }

    void rowErrorsArePrintedAndExitThree()
    {
        // Row 4 of the regions has no name: it is passed over and counted as such.
        const XlsxFixture::Workbook w = XlsxFixture::backup(
            {{1, "North", "N"}, {2, "Again", "N"}, {3, "", "S"}}, {}, {{1, 5, "Anna"}}, {{1, 6, 601, "Ben"}});
        const QString file = writeFile(path("errors.xlsx"), w.build());
        const CliRun r = cli({"--db", path("errors.db"), "restore", file});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out,
            QString("2 records imported, 0 skipped, 2 errors, 1 passed over\n"
                    "Regions row 3: A region with code N already exists.\n"
                    "MemberFamilies row 2: Member code 6 not found.\n"));
    }

    void aDatabaseLockedByAnotherProgramStopsWithOneMessage()
    {
        const QString db = sampleDb("locked.db");
        const QString backup = path("locked.db.xlsx");
        // Another program starts a write and keeps the file locked while the append runs.
        RawSqlite::LockHolder other(
            db, "BEGIN IMMEDIATE; INSERT INTO regions (region_name, region_code) VALUES ('Other', 'OTHER');");
        // Without the lock the append would simply succeed, so the test makes sure of it first.
        QVERIFY(other.locked());
        const CliRun r = cli({"--db", db, "append", backup});
        // Releasing also commits the other program's region, which is why stats counts 6 regions
        // below; the remaining counts are those of the sample.
        other.release();

        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.count(u'\n'), 1); // one message, no line per row
        QVERIFY2(r.err.contains("locked"), qPrintable(r.err));
        // The message also says how far the append got, which here is nowhere.
        QVERIFY2(r.err.contains("0 records imported"), qPrintable(r.err));
        QCOMPARE(
            cli({"--db", db, "stats"}).out, QString("regions 6\nrelationships 10\nmembers 20\nmember_families 84\n"));
    }

    void unusableFilesFailAndChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // A workbook that is right except for the case of one sheet name: names are compared
        // exactly, so "regions" does not count as Regions.
        XlsxFixture::Workbook lower = XlsxFixture::backup({{1, "North", "N"}}, {}, {}, {});
        lower.sheets[0].name = "regions";
        QTest::newRow("restore, lower-case regions")
            << "restore" << lower.build() << "Invalid backup file. Missing sheets: Regions";
        // The same workbook again, because append words its refusal differently from restore.
        QTest::newRow("append, lower-case regions")
            << "append" << lower.build() << "Invalid file. Missing sheets: Regions";
        QTest::newRow("restore, not a workbook") << "restore" << QByteArray("a,b\n1,2\n") << "not an Excel workbook";
        QTest::newRow("restore, empty file") << "restore" << QByteArray() << "bad.xlsx is an empty file";
        // With the id left out, the values move one column to the left: North stands under the id
        // and N under region_name, leaving region_code empty. No row then has both a name and a
        // code, and the sheet is refused as a whole.
        QTest::newRow("restore, columns shifted (no id column)")
            << "restore" << XlsxFixture::backup({{"North", "N"}}, {}, {{5, "Anna"}}, {}).build()
            << "not one row of sheet Regions holds a region_name and a region_code";
        // Index 2 is the Members sheet. It is written anew with a header that lacks email, while
        // its one row is otherwise usable, so the refusal comes from the header.
        XlsxFixture::Workbook noEmail = XlsxFixture::backup({{1, "North", "N"}}, {}, {{1, 5, "Anna"}}, {});
        noEmail.sheets[2].xml = XlsxFixture::sheetXml(
            XlsxFixture::rowXml(
                1, {"id", "member_code", "member_name", "member_family_name", "phone_number", "address", "region_code"})
            + XlsxFixture::rowXml(2, {1, 5, "Anna"}));
        QTest::newRow("restore, a column missing")
            << "restore" << noEmail.build() << "Sheet Members has no column email.";
        QTest::newRow("append, a column missing")
            << "append" << noEmail.build() << "Sheet Members has no column email.";
    }

    void aPipeIsNoWorkbook()
    {
        const QString db = sampleDb("pipe.db");
        // Comparing hashes shows that the file did not change by a byte, which counting records
        // would not.
        const QByteArray before = fileHash(db);
        const QString fifo = path("pipe.xlsx");
        // Nobody writes to this pipe, so a command that simply opened it would wait for ever.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const CliRun r = cli({"--db", db, "restore", fifo});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("pipe.xlsx is not a regular file"), qPrintable(r.err));
        QCOMPARE(fileHash(db), before);
    }

    void restoreKeepsThePhotosOfTheMembersItRestores()
    {
        const QString db = sampleDb("photos.db");
        // Members 1 and 2 have photos, and so has member 99, which the backup does not hold.
        sqlite3* raw = nullptr;
        // The photos are set with plain SQL as short texts that need not be pictures; the test
        // asks just that they come back unchanged. The workbook was made from the sample before
        // this, so it knows nothing of member 99.
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(raw,
                "UPDATE members SET family_photo_base64 = '/9j/one' WHERE member_code = 1;"
                "UPDATE members SET family_photo_base64 = '/9j/two' WHERE member_code = 2;"
                "INSERT INTO members (member_code, member_name, family_photo_base64) VALUES (99, 'New', '/9j/new');",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        // Closed before the command opens the same file to write to it.
        sqlite3_close(raw);

        const CliRun r = cli({"--db", db, "restore", path("photos.db.xlsx")});
        QCOMPARE(r.code, 0);
        // Members 1 and 2 are in the backup and keep their photos. Member 99 goes with the restore
        // and so does its photo, which is counted as dropped but does not change the exit code.
        QCOMPARE(r.out, QString("119 records imported, 0 skipped, 0 errors, 2 photos kept, 1 dropped\n"));
        QStringList photos;
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_exec(
            raw, "SELECT member_code, family_photo_base64 FROM members WHERE family_photo_base64 IS NOT NULL",
            [](void* list, int, char** values, char**) {
                static_cast<QStringList*>(list)->append(
                    QString::fromUtf8(values[0]) + u'=' + QString::fromUtf8(values[1]));
                return 0;
            },
            &photos, nullptr);
        sqlite3_close(raw);
        QCOMPARE(photos, (QStringList{"1=/9j/one", "2=/9j/two"}));
    }

    void unusableFilesFailAndChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // The sample is restored before the hash is taken, so the hash describes the state just
        // before the command under test.
        const QString db = sampleDb("unchanged.db");
        const QByteArray before = fileHash(db);
        // Each row overwrites the same bad.xlsx; the message for the empty file contains this
        // name.
        const CliRun r = cli({"--db", db, command, writeFile(path("bad.xlsx"), content)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(fileHash(db), before);
    }

    void resetNeedsConfirmation()
    {
        const QString db = sampleDb("reset.db");
        // Without --yes the command counts as wrongly used, and the stats below show that it
        // removed nothing.
        const CliRun refused = cli({"--db", db, "reset"});
        QCOMPARE(refused.code, 2);
        QVERIFY(refused.err.contains("--yes"));
        QCOMPARE(
            cli({"--db", db, "stats"}).out, QString("regions 5\nrelationships 10\nmembers 20\nmember_families 84\n"));

        QCOMPARE(cli({"--db", db, "reset", "--yes"}).code, 0);
        // The tables remain after a reset and are empty, regions and relationships included.
        QCOMPARE(cli({"--db", db, "stats"}).out, QString("regions 0\nrelationships 0\nmembers 0\nmember_families 0\n"));
    }

    void wrongArgumentsAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        // The file is given as a plain argument here, which backup does not accept in place of -o.
        QTest::newRow("backup without -o") << QStringList{"backup", "x.xlsx"};
        QTest::newRow("backup without a file") << QStringList{"backup", "-o"};
        QTest::newRow("append without a file") << QStringList{"append"};
        QTest::newRow("restore with two files") << QStringList{"restore", "a.xlsx", "b.xlsx"};
    }

    void wrongArgumentsAreUsageErrors()
    {
        QFETCH(QStringList, args);
        const CliRun r = cli(QStringList{"--db", path("usage.db")} + args);
        QCOMPARE(r.code, 2);
        // The first argument is the command name, so the usage text must be that of the command
        // which was called wrongly.
        QVERIFY(r.err.contains("Usage: kinfolio-cli " + args.first()));
    }
};

QTEST_GUILESS_MAIN(TestCliWorkbook)
#include "tst_cli_workbook.moc"
