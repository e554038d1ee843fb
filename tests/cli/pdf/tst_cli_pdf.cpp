/*
 * Makes PDF directories with the command-line program and reads them back for page count, page
 * size and text. Some tests also open the same database or settings file in this process, to
 * prepare data or to look at the recorded editions. Those steps must be finished before the
 * program starts, as it is a separate process that sees only what is in the files. Supplements
 * depend on history: each compares with an edition recorded by an earlier run on the same
 * database, so the order of runs matters.
 */
#include "core/directory/pdf_probe.h"
#include "database/app_database.h"
#include "database/editions.h"
#include "state/settings_file_store.h"

#include "cli/cli_runner.h"
#include "fakes/raw_sqlite.h"
#include <QTemporaryDir>

#include <QtTest>

namespace {

} // namespace

class TestCliPdf : public QObject
{
    Q_OBJECT

private:
    // Also holds the program's settings, so an organisation name saved by one test would reach
    // later runs that pass no --org.
    QTemporaryDir m_home;

    CliRun cli(const QStringList& args) { return runCli(args, m_home.path()); }

private Q_SLOTS:
    // Keeps this process away from the user's real folders when a test uses the application's own
    // classes. The setting does not reach the program under test, which gets its folders from the
    // environment set in runCli.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // An empty separator means that the test skips the check of the third page.
    void writesBothVariantsOfTheSample_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("separator");
        // 20 members in 5 regions; every chapter has a separator, a contents page and its cards.
        QTest::newRow("whole") << QStringList{} << 11 << "";
        QTest::newRow("regionwise") << QStringList{"--regionwise"} << 24 << "Central";
    }

    void writesBothVariantsOfTheSample()
    {
        QFETCH(QStringList, options);
        QFETCH(int, pages);
        QFETCH(QString, separator);
        const QString pdf = m_home.filePath("sample.pdf");
        // The options of the row go between the command and its other arguments.
        const CliRun r
            = cli(QStringList{"--sample", "pdf"} + options + QStringList{"--org", "St Mary Parish", "-o", pdf});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Saved %1 (%2 pages, %3 bytes)\n").arg(pdf).arg(pages).arg(QFileInfo(pdf).size()));
        QCOMPARE(PdfProbe::pageCount(pdf), pages);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        // The first page ends with a date, so the text is cut at " As of " and the test passes on
        // any day. simplified() turns the line breaks of the page into single spaces first.
        QCOMPARE(texts.first().simplified().section(" As of ", 0, 0), QString("Kinfolio of St Mary Parish"));
        if (!separator.isEmpty())
            QCOMPARE(texts[2].simplified(), separator + " St Mary Parish");
    }

    // OUT stands for the PDF path. All rows ask for the same directory and differ only in the
    // order and form of their arguments.
    void optionsMayComeInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("output first") << QStringList{
            "--sample", "pdf", "-o", "OUT", "--org", "Elm Club", "--regionwise"};
        QTest::newRow("switch between") << QStringList{
            "--sample", "pdf", "--org", "Elm Club", "--regionwise", "-o", "OUT"};
        QTest::newRow("long forms with =")
            << QStringList{"--sample", "pdf", "--output=OUT", "--org=Elm Club", "--regionwise"};
        QTest::newRow("database option last")
            << QStringList{"pdf", "--regionwise", "-o", "OUT", "--org", "Elm Club", "--sample"};
    }

    void optionsMayComeInAnyOrder()
    {
        QFETCH(QStringList, args);
        const QString pdf = m_home.filePath("order.pdf");
        // The rows share one file name. Without this a PDF from the row before could pass the
        // checks when the program wrote nothing.
        QFile::remove(pdf);
        // Replaces within each argument, which also fills in "--output=OUT".
        args.replaceInStrings("OUT", pdf);
        const CliRun r = cli(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(PdfProbe::pageCount(pdf), 24);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        QCOMPARE(texts.first().simplified().section(" As of ", 0, 0), QString("Kinfolio of Elm Club"));
        QCOMPARE(texts[2].simplified(), QString("Central Elm Club"));
    }

    // Sizes are in points, 72 to the inch: letter paper is 8.5 by 11 inches, so 612 x 792. A
    // booklet has four pages on each sheet, two on either side, so 16 pages need 4 sheets and 28
    // need 7. Its size is that of the sheet turned sideways, not of the folded page.
    void printFormatsFollowTheOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("size");
        QTest::newRow("letter") << QStringList{"--paper", "letter"} << "11 pages"
                                << "612 x 792 pts";
        QTest::newRow("letter in any case") << QStringList{"--paper=Letter"} << "11 pages"
                                            << "612 x 792 pts";
        QTest::newRow("booklet") << QStringList{"--booklet"} << "16 pages on 4 sheets"
                                 << "841.89 x 595.28 pts";
        QTest::newRow("large-print letter booklet")
            << QStringList{"--large-print", "--booklet", "--paper", "letter"} << "28 pages on 7 sheets"
            << "792 x 612 pts";
    }

    void printFormatsFollowTheOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, saved);
        QFETCH(QString, size);
        const QString pdf = m_home.filePath("format.pdf");
        const CliRun r = cli(QStringList{"--sample", "pdf", "-o", pdf} + options);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Saved %1 (%2, %3 bytes)\n").arg(pdf, saved).arg(QFileInfo(pdf).size()));
        // The search text includes the column spacing of pdfinfo's output, so the spaces after the
        // colon matter.
        QVERIFY2(PdfProbe::run("pdfinfo", {pdf}).contains("Page size:       " + size), qPrintable(size));
    }

    void everyDirectoryIsRecordedAsAnEdition()
    {
        const QString db = m_home.filePath("editions.db");
        const QString pdf = m_home.filePath("editions.pdf");
        const QString html = m_home.filePath("editions.html");
        // This run creates the database and also records the edition that the supplement below
        // compares with. Without it the supplement would be refused.
        QCOMPARE(cli({"--db", db, "pdf", "-o", pdf}).code, 0);
        QCOMPARE(cli({"--db", db, "html", "--regionwise", "-o", html}).code, 0);
        const CliRun supplement = cli({"--db", db, "pdf", "--supplement", "--booklet", "-o", pdf});
        QCOMPARE(supplement.code, 0);
        // Both runs saw the same empty database, so the supplement must say that nothing changed.
        QVERIFY2(
            PdfProbe::pageTexts(pdf).join(u' ').contains("No family was added or changed"), qPrintable(supplement.err));
        auto database = AppDatabase::file([db] { return db; });
        // result() waits until the query has finished.
        const QList<Edition> editions = database->run([](DbSession& s) { return Editions::all(s); }).result();
        QStringList made;
        for (const Edition& edition : editions)
            made.append(edition.kind + u' ' + edition.variant);
        // The newest edition comes first, the reverse of the order of the runs. The supplement was
        // made as a booklet, but its variant does not mention the layout.
        QCOMPARE(made, QStringList({"pdf supplement", "html regionwise", "pdf whole"}));
    }

    // The options apply to the first directory only. The supplement must find the change whichever
    // variant was printed before it.
    void supplementSeesAReplacedPhoto_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("whole") << QStringList{};
        QTest::newRow("regionwise") << QStringList{"--regionwise"};
    }

    void supplementSeesAReplacedPhoto()
    {
        // More families than the photos read at a time: the edition goes in behind the reads of the
        // last ones and keeps the digest of every photo the directory showed.
        QFETCH(QStringList, options);
        // One database for each row, named after it, as in "photos-whole.db". Editions and
        // families of one row thus cannot affect the other.
        const QString db = m_home.filePath(QStringLiteral("photos-%1.db").arg(QTest::currentDataTag()));
        const QString pdf = m_home.filePath("photos.pdf");
        {
            auto database = AppDatabase::file([db] { return db; });
            for (int code = 1; code <= 30; ++code) {
                MembersCompanion row = MembersCompanion::insert(code, QStringLiteral("Family %1").arg(code));
                row.familyPhotoBase64
                    = OptionalText(QString::fromLatin1(QStringLiteral("photo %1").arg(code).toLatin1().toBase64()));
                // Waits for each insert, so all 30 families are stored before the database is
                // closed and the program opens it.
                database->insert(row).waitForFinished();
            }
            database->close();
        }
        QCOMPARE(cli(QStringList{"--db", db, "pdf", "-o", pdf} + options).code, 0);
        {
            auto database = AppDatabase::file([db] { return db; });
            // Reads the edition that the run above recorded, to check that it lists all 30
            // families and has a photo entry for each one.
            const std::optional<Edition> edition
                = database->run([](DbSession& s) { return Editions::latest(s, "pdf"); }).result();
            QVERIFY(edition);
            QCOMPARE(edition->families.size(), 30);
            for (const EditionFamily& family : edition->families)
                QVERIFY2(!family.photo.isEmpty(), qPrintable(family.name));
            database->close();
        }
        // A photo is replaced by another of the same length ("photo 9" by "photo 99").
        QCOMPARE(
            RawSqlite::execute(db, "UPDATE members SET family_photo_base64 = 'cGhvdG8gOTk=' WHERE member_code = 9;"),
            SQLITE_OK);
        // The photos have 7 and 8 bytes, and both take 12 characters in base64. Comparing the
        // length of the stored text would miss the change, so the content has to count.
        const CliRun r = cli({"--db", db, "pdf", "--supplement", "-o", pdf});
        QCOMPARE(r.code, 0);
        // Leaves out the first page and joins the others, so the checks do not depend on where a
        // page ends.
        const QString text = PdfProbe::pageTexts(pdf).mid(1).join(u' ').simplified();
        QVERIFY2(text.contains("Changed Family 9"), qPrintable(text));
        // With exactly one change reported, the 29 other families were recognised as the same.
        QCOMPARE(text.count("Changed Family"), 1);
        QVERIFY(text.contains("No family was removed"));
        // Recorded with the supplement, the replaced photo is no longer a change.
        QCOMPARE(cli({"--db", db, "pdf", "--supplement", "-o", pdf}).code, 0);
        QVERIFY(PdfProbe::pageTexts(pdf).join(u' ').contains("No family was added or changed"));
    }

    void usesTheSavedOrganisationName()
    {
        // Where the application keeps it: the configuration folder of organisation and application "Kinfolio".
        const QString settings = m_home.filePath(".config/Kinfolio/Kinfolio/settings.json");
        // Creates the folders above the file, which a fresh home does not have yet.
        QDir().mkpath(QFileInfo(settings).path());
        {
            SettingsFileStore store(settings);
            // The write must be complete before the program starts, because the program reads the
            // name from this file.
            store.setString("org_name", "Saved Club").waitForFinished();
        }
        const QString pdf = m_home.filePath("saved.pdf");
        QCOMPARE(cli({"--sample", "pdf", "-o", pdf}).code, 0);
        QCOMPARE(
            PdfProbe::pageTexts(pdf).first().simplified().section(" As of ", 0, 0), QString("Kinfolio of Saved Club"));
        // Without the file the name must fall back to the default. Removing it also keeps the
        // saved name out of the tests that follow.
        QFile::remove(settings);
        QCOMPARE(cli({"--sample", "pdf", "-o", pdf}).code, 0);
        QCOMPARE(PdfProbe::pageTexts(pdf).first().simplified().section(" As of ", 0, 0),
            QString("Kinfolio of My Organization"));
    }

    // Code 2 is for a command line that is wrong in itself. The last two rows are well formed but
    // cannot be carried out, so they give code 1.
    void refusesWrongUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no output") << QStringList{"--sample", "pdf"} << 2 << "no output file";
        QTest::newRow("-o without file") << QStringList{"--sample", "pdf", "-o"} << 2 << "-o needs a value (FILE.pdf)";
        QTest::newRow("--org without name")
            << QStringList{"--sample", "pdf", "--org"} << 2 << "--org needs a value (NAME)";
        QTest::newRow("unknown option") << QStringList{"--sample", "pdf", "--colour", "-o", "x.pdf"} << 2
                                        << "unknown option --colour";
        QTest::newRow("unknown paper") << QStringList{"--sample", "pdf", "--paper", "a5", "-o", "x.pdf"} << 2
                                       << "--paper: unknown paper a5 (known: a4,letter)";
        QTest::newRow("supplement in regions") << QStringList{"--sample", "pdf", "--supplement", "--regionwise", "-o",
            "x.pdf"} << 2 << "--supplement lists the families in one list";
        // The sample has no recorded edition, so there is nothing to compare with.
        QTest::newRow("supplement before any directory")
            << QStringList{"--sample", "pdf", "--supplement", "-o", "x.pdf"} << 1
            << "No directory has been printed yet: a supplement lists the changes since the last printed one.";
        QTest::newRow("unwritable folder") << QStringList{"--sample", "pdf", "-o", "/nonexistent/dir/x.pdf"} << 1
                                           << "Could not save /nonexistent/dir/x.pdf: the folder does not exist.";
    }

    void refusesWrongUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const CliRun r = cli(args);
        QCOMPARE(r.code, code);
        // The expected text is only a part of the error output, so the wording around it may
        // change.
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void failedRunKeepsTheExistingFile()
    {
        // A database that cannot be read stops the run; the PDF from before stays as it was. (A family
        // too large for a page no longer stops it: the card continues on the next page.)
        const QString db = m_home.filePath("tall.db");
        // Any command that opens the database would do here: it creates the file with its tables,
        // one of which is dropped below.
        QVERIFY(cli({"--db", db, "stats"}).code == 0);
        const QString pdf = m_home.filePath("kept.pdf");
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
        // Closing writes out the buffered text before the program runs.
        old.close();
        // The file can still be opened as a database, so the run fails only when it reads this
        // table. The error must name the table.
        QCOMPARE(RawSqlite::execute(db, "DROP TABLE member_families;"), SQLITE_OK);
        const CliRun r = cli({"--db", db, "pdf", "-o", pdf});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("member_families"), qPrintable(r.err));
        // Opened afresh to read what is on disk now. The old text shows that the failed run
        // neither emptied nor replaced the file.
        QFile kept(pdf);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old content"));
    }
};

// Provides main() with a QCoreApplication, so these tests too run without a display.
QTEST_GUILESS_MAIN(TestCliPdf)
#include "tst_cli_pdf.moc"
