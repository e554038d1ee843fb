/*
 * Runs the command-line program as a separate process and checks what a caller sees: the exit
 * code, the standard output, the error output and the files left on disk. A slot ending in _data
 * fills a table, and Qt Test then runs the slot of the same name once for each row. The tests
 * expect exit code 0 for success, 1 for a well-formed command that could not do its work, and 2
 * for a wrong command line. They share one temporary home folder, so a test that cares whether a
 * file exists uses a name of its own or removes the file first.
 */
#include "cli/cli_runner.h"
#include "fakes/raw_sqlite.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCliBasics : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files from one test or data row are still there for the
    // next. It serves both as the program's home and as the folder for the databases made here.
    QTemporaryDir m_home;

private Q_SLOTS:
    void sampleStats()
    {
        // --sample needs no database file, so the counts can be compared exactly. The whole text
        // is compared: a new, renamed or reordered line in the output breaks this test.
        const CliRun r = runCli({"--sample", "stats"}, m_home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("regions 5\nrelationships 10\nmembers 20\nmember_families 84\n"));
    }

    // A --db path that does not exist yet is no error, even for a command that only counts: the
    // file is created and the four counts are zero. The schema version is then read from the file
    // itself, as the output does not show it.
    void newFileGetsTheSchema()
    {
        const QString db = m_home.filePath("new.db");
        const CliRun r = runCli({"--db", db, "stats"}, m_home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("regions 0\nrelationships 0\nmembers 0\nmember_families 0\n"));
        QCOMPARE(RawSqlite::userVersion(db), 1);
    }

    // The text row is 3000 bytes (30 times 100), longer than the 100-byte header of an SQLite
    // file; the one-byte row is shorter than that header. Both must give the same reason.
    void unusableFilesFailWithoutChange_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text file") << QByteArray("hello, this is not a database\n").repeated(100) << "not a database";
        QTest::newRow("one byte") << QByteArray("x") << "not a database";
        // Empty content is a marker, not an empty file: the test then builds a real SQLite
        // database whose version is one above the 1 that a new file gets.
        QTest::newRow("version 2") << QByteArray() << "schema version";
    }

    // The program must refuse the file and leave its bytes as they were, which the hashes from
    // before and after the run show.
    void unusableFilesFailWithoutChange()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        // Each row gets its own file, for example "bad-text_file.db" for the row "text file", so
        // no row starts from the file of another.
        const QString db = m_home.filePath(QString("bad-%1.db").arg(QTest::currentDataTag()).replace(' ', '_'));
        if (content.isEmpty()) {
            QCOMPARE(RawSqlite::execute(db, "CREATE TABLE t (x); PRAGMA user_version = 2;"), SQLITE_OK);
        } else {
            // The file object ends with this block, which flushes and closes it. The hash below
            // and the program therefore both see the full content.
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QByteArray before = fileHash(db);
        const CliRun r = runCli({"--db", db, "stats"}, m_home.path());
        QCOMPARE(r.code, 1);
        // The message must name the file as well as the reason. The full error text is printed if
        // either is missing.
        QVERIFY2(r.err.contains(db) && r.err.contains(reason), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(fileHash(db), before);
    }

    // Each row is meant to fail for one reason only. Rows for commands that write a file therefore
    // also pass -o, so that a missing output cannot be what fails.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{"--sample"};
        QTest::newRow("unknown command") << QStringList{"--sample", "frobnicate"};
        QTest::newRow("unknown option") << QStringList{"--colour", "stats"};
        QTest::newRow("db without file") << QStringList{"--db"};
        QTest::newRow("both sources") << QStringList{"--sample", "--db", "x.db", "stats"};
        QTest::newRow("extra argument") << QStringList{"--sample", "stats", "extra"};
        QTest::newRow("unknown option after the command") << QStringList{"--sample", "stats", "--colour"};
        QTest::newRow("both sources, one after the command") << QStringList{"--sample", "stats", "--db", "x.db"};
        QTest::newRow("value on a switch") << QStringList{"--sample", "pdf", "--regionwise=yes", "-o", "x.pdf"};
        // --yes is a valid option of reset, so this row shows that options are checked against the
        // command given, not against one common list.
        QTest::newRow("option of another command") << QStringList{"--sample", "stats", "--yes"};
        // The list mixes two names; one unknown name is enough to refuse the whole command.
        QTest::newRow("unknown field to leave out")
            << QStringList{"--sample", "html", "--omit", "phone,shoesize", "-o", m_home.filePath("unwritten.html")};
    }

    // A wrong command line gives code 2, not 1, and keeps standard output empty, so a script that
    // reads the output never takes an error for a result.
    void usageErrors()
    {
        QFETCH(QStringList, args);
        const CliRun r = runCli(args, m_home.path());
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY2(r.err.contains("--help"), qPrintable(r.err)); // points to the help that would have helped
        QVERIFY(r.out.isEmpty());
    }

    void helpAndVersion()
    {
        const CliRun help = runCli({"--help"}, m_home.path());
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains("stats"));
        QVERIFY(help.out.startsWith("Usage: kinfolio-cli "));
        // The pattern is a line break, two spaces, the name and a space, so the command must have
        // its own line in the list. A mention within a sentence would not count.
        for (const char* command : {"stats", "pdf", "html", "photo-import", "backup", "append", "restore", "reset"})
            QVERIFY2(help.out.contains(QString("\n  %1 ").arg(command)), command);
        const CliRun version = runCli({"--version"}, m_home.path());
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith("kinfolio-cli "));
        // What a manual page generator reads: the program name and the version on the first line.
        QCOMPARE(version.out, QString("kinfolio-cli " KINFOLIO_VERSION "\n"));
    }

    // "usage" is the first line without its "Usage: " prefix, and "mentions" holds the beginnings
    // of lines in the option list. With an empty list only the usage line is checked.
    void everyCommandHasItsOwnHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("stats") << QStringList{"stats", "--help"} << "kinfolio-cli stats" << QStringList{};
        QTest::newRow("pdf") << QStringList{"pdf", "--help"}
                             << "kinfolio-cli pdf [--regionwise] [--org NAME] [--paper a4|letter] [--booklet] "
                                "[--large-print] [--supplement] -o FILE.pdf"
                             << QStringList{"--regionwise", "--org NAME", "-o, --output FILE.pdf"};
        // Here --help comes before the command, yet the help must be that of html and not the
        // general one.
        QTest::newRow("html, help first")
            << QStringList{"--help", "html"}
            << "kinfolio-cli html [--regionwise] [--org NAME] [--omit LIST] [--noindex] [--passphrase-file FILE] "
               "-o FILE.html"
            << QStringList{"-o, --output FILE.html", "--omit LIST", "--passphrase-file FILE"};
        QTest::newRow("photo-import, -h")
            << QStringList{"photo-import", "-h"} << "kinfolio-cli photo-import [--max-size MB] DIR"
            << QStringList{"DIR", "--max-size MB"};
        // This would be a complete backup command without its last word. --help must win wherever
        // it stands.
        QTest::newRow("backup, after other options") << QStringList{"--sample", "backup", "-o", "x", "--help"}
                                                     << "kinfolio-cli backup [--photos] -o FILE.xlsx" << QStringList{};
        QTest::newRow("append") << QStringList{"append", "--help"} << "kinfolio-cli append FILE.xlsx"
                                << QStringList{"FILE.xlsx"};
        QTest::newRow("restore") << QStringList{"restore", "--help"} << "kinfolio-cli restore FILE.xlsx"
                                 << QStringList{};
        QTest::newRow("reset") << QStringList{"reset", "--help"} << "kinfolio-cli reset --yes" << QStringList{"--yes"};
    }

    void everyCommandHasItsOwnHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        QFETCH(QStringList, mentions);
        const CliRun r = runCli(args, m_home.path());
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // Takes the text up to the first line break, so the usage has to fit on one line however
        // long it is.
        QCOMPARE(r.out.section('\n', 0, 0), "Usage: " + usage);
        for (const QString& mention : mentions)
            QVERIFY2(r.out.contains("\n  " + mention), qPrintable(mention));
        QVERIFY(!QFile::exists(m_home.filePath("x.xlsx"))); // help runs nothing
    }

    // FILE stands for the database path, which the test fills in.
    void databaseOptionsMayFollowTheCommand_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--sample before") << QStringList{"--sample", "stats"};
        QTest::newRow("--sample after") << QStringList{"stats", "--sample"};
        QTest::newRow("--db after") << QStringList{"stats", "--db", "FILE"};
        QTest::newRow("--db=FILE before") << QStringList{"--db=FILE", "stats"};
    }

    void databaseOptionsMayFollowTheCommand()
    {
        QFETCH(QStringList, args);
        const QString db = m_home.filePath("after.db");
        // The rows share one path. A file left by an earlier --db row would make the check at the
        // end fail for a --sample row.
        QFile::remove(db);
        // Replaces within each argument, so "--db=FILE" is filled in just like a separate "FILE".
        args.replaceInStrings("FILE", db);
        const CliRun r = runCli(args, m_home.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count('\n'), 4);
        // Works in both directions: the --db rows must have created the file, and the --sample
        // rows must not have.
        QCOMPARE(QFile::exists(db), args.join(' ').contains(db));
    }

    // The suffix counts only with its dot and in lower case: "LIST.PDF" becomes "LIST.PDF.pdf" and
    // "listpdf" becomes "listpdf.pdf". Another suffix is kept and extended, not replaced.
    void everyOutputGetsItsSuffix_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("pdf without suffix") << "pdf"
                                            << "noext"
                                            << "noext.pdf";
        QTest::newRow("pdf with suffix") << "pdf"
                                         << "list.pdf"
                                         << "list.pdf";
        QTest::newRow("pdf, other case") << "pdf"
                                         << "LIST.PDF"
                                         << "LIST.PDF.pdf";
        QTest::newRow("pdf, other suffix") << "pdf"
                                           << "list.txt"
                                           << "list.txt.pdf";
        QTest::newRow("html without suffix") << "html"
                                             << "page"
                                             << "page.html";
        QTest::newRow("html with suffix") << "html"
                                          << "page.html"
                                          << "page.html";
        QTest::newRow("pdf, name ending in the letters of the suffix") << "pdf"
                                                                       << "listpdf"
                                                                       << "listpdf.pdf";
        QTest::newRow("backup without suffix") << "backup"
                                               << "data"
                                               << "data.xlsx";
        QTest::newRow("backup with suffix") << "backup"
                                            << "data.xlsx"
                                            << "data.xlsx";
    }

    void everyOutputGetsItsSuffix()
    {
        QFETCH(QString, command);
        QFETCH(QString, given);
        QFETCH(QString, written);
        // A fresh folder for each row, so that the listing below shows just what this run wrote.
        QTemporaryDir dir;
        const CliRun r = runCli({"--sample", command, "-o", dir.filePath(given)}, m_home.path());
        QCOMPARE(r.code, 0);
        // Only the file itself: nothing under the name as given, no temporary file left behind.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{written});
        // One report for every command: "Saved FILE (N bytes)", the PDF with its pages first.
        const QString path = dir.filePath(written);
        const QString pages = command == "pdf" ? QString("11 pages, ") : QString();
        // The first call fills %1 and %2 together and the second fills %3. A PDF gives "(11 pages,
        // N bytes)"; for the others the middle part is empty and "(N bytes)" remains.
        QCOMPARE(r.out, QString("Saved %1 (%2%3 bytes)\n").arg(path, pages).arg(QFileInfo(path).size()));
    }

    // The suffix is a column because the error must show the completed name, not the one typed.
    void failedSaveSaysWhy_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("pdf") << "pdf"
                             << ".pdf";
        QTest::newRow("html") << "html"
                              << ".html";
        QTest::newRow("backup") << "backup"
                                << ".xlsx";
    }

    void failedSaveSaysWhy()
    {
        QFETCH(QString, command);
        QFETCH(QString, suffix);
        // The command line is correct and only the folder is missing, so the code is 1 and not 2.
        const CliRun missing = runCli({"--sample", command, "-o", "/nonexistent/dir/x"}, m_home.path());
        QCOMPARE(missing.code, 1);
        QCOMPARE(missing.out, QString());
        QCOMPARE(missing.err,
            QString("kinfolio-cli %1: Could not save /nonexistent/dir/x%2: the folder does not exist.\n")
                .arg(command, suffix));
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The include after
// it brings in the moc code that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestCliBasics)
#include "tst_cli_basics.moc"
