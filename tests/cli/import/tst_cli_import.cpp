/*
 * Imports small spreadsheets through the command-line program and checks the result twice: in the
 * text it prints and in the SQLite file it leaves. Each test writes its input into the shared home
 * folder but keeps its database in a folder of its own, so no import meets the families of another
 * test. Tests that import twice rely on the order of their runs, as the second run is matched
 * against what the first one stored. Exit code 3 stands for an import that left some families out.
 */
#include "cli/cli_runner.h"
#include "core/import/import_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

/// The first column of every row a query returns, as text.
QStringList query(const QString& dbPath, const char* sql)
{
    sqlite3* db = nullptr;
    QStringList values;
    // Read-only mode does not create a missing file. If the file cannot be opened or the query is
    // not valid, the list stays empty, which differs from the {"0"} of an empty table.
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            // SQLite's text pointer is valid only until the next step, so each value is copied
            // into a QString at once.
            while (sqlite3_step(statement) == SQLITE_ROW)
                values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        }
        // Finalizing a null statement does nothing, so this is also correct after a failed
        // prepare. The close below likewise runs after a failed open, because SQLite can hand out
        // a handle even then.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return values;
}

// Two households with three persons, and several difficulties at once: semicolons as separators,
// three ways to write a date, empty cells, and a quoted cell with a line break inside. The header
// counts as row 1, so Thomas Paul is row 4.
const char* s_roster = "Household ID;First name;Last name;Role;DOB;Mobile;Ward\r\n"
                       "H1;Joseph;Kurian;Head;15/01/1960;0471 2345678;North\r\n"
                       "H1;Mary;Kurian;Wife;02.03.1965;;\r\n"
                       "H2;Thomas;Paul;Head;1970-07-20;9847012345;\"East\r\nZone\"\r\n";

} // namespace

class TestCliImport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    // Replaces a file of the same name. The file is closed when the function returns, so the
    // program that gets the path reads all the bytes.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(m_home.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void dryRunPreviewsAndChangesNothing()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath("office.db");
        const CliRun run = runCli({"--db", db, "import", "--dry-run", write("roster.csv", s_roster)}, m_home.path());
        // Compared before the exit code, so that a failed run shows its message in the test
        // report.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains("  A  \"Household ID\"           → Family key\n"));
        QVERIFY(run.out.contains(
            "Preview: 2 families: 2 new, 0 updated, 0 unchanged, 0 needing attention; 3 persons new, 0 changed\n"));
        // The line break inside the quoted cell has become a space in "East Zone".
        QVERIFY(run.out.contains("New regions: North (NO), East Zone (EZ)\n"));
        QVERIFY(run.out.contains("Dry run: nothing was changed.\n"));
        // A dry run may create the database and its tables but must not add members. No backup
        // copy is expected either, as nothing is about to change.
        QCOMPARE(query(db, "SELECT count(*) FROM members"), QStringList{"0"});
        QCOMPARE(QDir(dir.path()).entryList({"*.xlsx"}), QStringList{});
    }

    void importsThenMatchesAndUpdatesOnlyWhatChanged()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath("office.db");
        const QString file = write("roster.csv", s_roster);
        CliRun run = runCli({"--db", db, "import", file}, m_home.path());
        QCOMPARE(run.code, 0);
        // The two relationships are Head and Wife, the distinct values of the Role column.
        QVERIFY2(run.out.contains("Imported: 2 members added, 0 updated; 3 persons added, 0 updated; 2 regions and 2 "
                                  "relationships added\n"),
            qPrintable(run.out));
        QCOMPARE(query(db, "SELECT member_code || ' ' || member_name || ' ' || region_code FROM members ORDER BY 1"),
            (QStringList{"1 Joseph Kurian NO", "2 Thomas Paul EZ"}));
        // The person codes start with the family's code: 101 and 102 belong to member 1, 201 to
        // member 2. Dates with slashes or dots are read day first, so 02.03.1965 is stored as
        // 1965-03-02.
        QCOMPARE(query(db, "SELECT family_member_code || ' ' || date_of_birth FROM member_families ORDER BY 1"),
            (QStringList{"101 1960-01-15", "102 1965-03-02", "201 1970-07-20"}));
        // The first import found nothing to back up but an empty database; it still kept the copy.
        QCOMPARE(QDir(dir.path()).entryList({"Kinfolio_Backup_before_import_*.xlsx"}).size(), 1);

        // The same file again must find both families and write nothing, or each repeated import
        // would double the directory.
        run = runCli({"--db", db, "import", file}, m_home.path());
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains("2 unchanged"));
        QVERIFY(run.out.contains("Imported: 0 members added, 0 updated; 0 persons added, 0 updated\n"));

        QByteArray corrected = s_roster;
        // One digit of a phone number changes and one date of birth becomes empty. The first is an
        // update; the empty cell must not erase the stored date, which the last check confirms.
        corrected.replace("0471 2345678", "0471 2345670").replace("1970-07-20", "");
        run = runCli({"--db", db, "import", write("corrected.csv", corrected)}, m_home.path());
        QCOMPARE(run.code, 0);
        // The single cell is reported twice because the number is kept both for the family and for
        // its head.
        QVERIFY2(run.out.contains("updated   member 1 Joseph Kurian: Phone: 0471 2345678 → 0471 2345670; Joseph "
                                  "Kurian: phone: 0471 2345678 → 0471 2345670\n"),
            qPrintable(run.out));
        QCOMPARE(query(db, "SELECT date_of_birth FROM member_families WHERE family_member_code = 201"),
            QStringList{"1970-07-20"});
    }

    void rowsNeedingAttentionAreLeftOutWithExitThree()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath("office.db");
        QByteArray roster = s_roster;
        // The lost digits cannot be recovered from this form, so the family must be held back
        // rather than stored with a wrong number.
        roster.replace("9847012345", "9.84E+09");
        const CliRun run = runCli({"--db", db, "import", write("rounded.csv", roster)}, m_home.path());
        QCOMPARE(run.code, 3);
        QVERIFY2(run.out.contains("attention row 4 Thomas Paul: phone \"9.84E+09\" was rounded by the spreadsheet"),
            qPrintable(run.out));
        QVERIFY(run.out.contains("1 family left out (needing attention)"));
        // The other family is still imported: one bad row does not stop the rest.
        QCOMPARE(query(db, "SELECT member_name FROM members"), QStringList{"Joseph Kurian"});
    }

    void mappingFromTheCommandLineIsRememberedForTheSameHeaders()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath("office.db");
        const QString file = write("own.csv", "Naam,Gemeente,Nummer\nJan Smit,Noord,7\n");
        // The three mappings name their columns differently: by exact header, by column letter (B
        // is Gemeente) and by header in another case.
        CliRun run = runCli({"--db", db, "import", "--map", "member_name=Naam", "--map", "region=B", "--map",
                                "member_code=nummer", file},
            m_home.path());
        QCOMPARE(run.code, 0);
        QCOMPARE(query(db, "SELECT member_code || ' ' || member_name || ' ' || region_code FROM members"),
            QStringList{"7 Jan Smit NO"});
        // Another file with the same headers and no --map. Finding the family unchanged shows that
        // the mapping was taken from the earlier run on this database.
        run = runCli({"--db", db, "import", "--dry-run", write("own2.csv", "Naam,Gemeente,Nummer\nJan Smit,Noord,7\n")},
            m_home.path());
        QVERIFY2(run.out.contains("  A  \"Naam\"                   → Member name\n"), qPrintable(run.out));
        QVERIFY(run.out.contains("Preview: 1 families: 0 new, 0 updated, 1 unchanged, 0 needing attention"));
    }

    // ROSTER, BOOK and DAMAGED stand for files the test writes. A bad --map or --key gives code 2;
    // a missing file, a missing sheet or damaged content gives code 1.
    void unusableInputFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QStringList{"import", "nowhere.csv"} << 1 << "nowhere.csv";
        QTest::newRow("unknown field") << QStringList{"import", "--map", "shoe_size=Mobile", "ROSTER"} << 2
                                       << "--map takes FIELD=COLUMN";
        QTest::newRow("unknown column") << QStringList{"import", "--key", "Flat", "ROSTER"} << 2
                                        << "the file has no column \"Flat\"";
        QTest::newRow("unknown sheet") << QStringList{"import", "--sheet", "Other", "BOOK"} << 1
                                       << "The spreadsheet has no sheet \"Other\" (it has Notes, Roster).";
        QTest::newRow("damaged .ods") << QStringList{"import", "DAMAGED"} << 1
                                      << "The file is not an OpenDocument spreadsheet (.ods), or it is damaged.";
    }

    void unusableInputFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The match is case-sensitive and works within each argument. All three files are written
        // for every row, whether it uses them or not.
        arguments.replaceInStrings("ROSTER", write("roster.csv", s_roster));
        arguments.replaceInStrings("BOOK", write("book.ods", ImportFixtures::rosterOds()));
        arguments.replaceInStrings("DAMAGED", write("damaged.ods", "not a zip"));
        const CliRun run = runCli(QStringList{"--db", dir.filePath("office.db")} + arguments, m_home.path());
        QCOMPARE(run.code, code);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // A run may stop before or after the database is created. Both are accepted as long as no
        // member was stored.
        QVERIFY(!QFile::exists(dir.filePath("office.db"))
            || query(dir.filePath("office.db"), "SELECT count(*) FROM members") == QStringList{"0"});
    }
};

// Provides main() without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cli_import.moc"
