/*
 * Runs the proofs and birthdays commands and reads the PDF files they write back through PdfProbe,
 * for their text, page count and paper size. The data is the built-in sample or a database made by
 * the test, partly with raw SQL so that odd names and old history times can be set. Preferences go
 * into the settings file under the temporary home before a command runs, and cleanup removes that
 * file so that they do not reach the next test.
 */
#include "core/directory/pdf_probe.h"
#include "database/app_database.h"
#include "database/companions.h"
#include "database/filter.h"
#include "state/settings_file_store.h"

#include "cli/cli_runner.h"
#include "fakes/raw_sqlite.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCliProofs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    CliRun cli(const QStringList& args) { return runCli(args, m_home.path()); }

    // This has to be the path the command works out for itself when its home is the temporary
    // folder; otherwise the stored preferences would have no effect on the run.
    QString settingsPath() const { return m_home.filePath(".config/Kinfolio/Kinfolio/settings.json"); }

    /// Stores preferences where the application keeps them.
    void store(const QList<std::pair<QString, QVariant>>& values)
    {
        // The settings folder does not exist in a new temporary home.
        QDir().mkpath(QFileInfo(settingsPath()).path());
        SettingsFileStore settings(settingsPath());
        for (const auto& [key, value] : values) {
            // A bool is stored as a bool and other values as text. Waiting for each write ensures
            // that the file is complete before the command starts.
            if (value.typeId() == QMetaType::Bool)
                settings.setBool(key, value.toBool()).waitForFinished();
            else
                settings.setString(key, value.toString()).waitForFinished();
        }
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this after each test function and each data row, so a row starts without the
    // preferences of the one before.
    void cleanup() { QFile::remove(settingsPath()); }

    void writesOneSheetPerFamilyUnderTheSavedMessage()
    {
        // The date is stored in ISO form and printed on the sheet as "31 Jan 2027".
        store({{"proof_message", "Corrections to the parish office, please."}, {"proof_return_by", "2027-01-31"}});
        const QString pdf = m_home.filePath("proofs.pdf");
        const CliRun r = cli({"--sample", "proofs", "--org", "St Mary Parish", "-o", pdf});
        QCOMPARE(r.code, 0);
        // The size is taken from the finished file, so the number of bytes printed must be that of
        // the complete PDF.
        QCOMPARE(r.out, QString("Saved %1 (20 families, 20 pages, %2 bytes)\n").arg(pdf).arg(QFileInfo(pdf).size()));
        const QStringList pages = PdfProbe::pageTexts(pdf);
        QCOMPARE(pages.size(), 20);
        for (const QString& page : pages) {
            // Runs of spaces and line breaks become single spaces, so the comparison does not
            // depend on where the page wraps its lines. It stops after "Printed ", since what
            // follows is not fixed by the test.
            const QString text = page.simplified();
            QVERIFY2(text.startsWith("Directory proof St Mary Parish Corrections to the parish office, please. Please "
                                     "return it to St Mary Parish by 31 Jan 2027. Printed "),
                qPrintable(text));
        }
    }

    void onePerFamilyWritesAFileNamedAfterEachFamily()
    {
        // Two families whose names make the same file name, and one with a path in its name.
        const QString db = m_home.filePath("families.db");
        // Running stats on a path with no file creates the database with its tables, which the
        // INSERT statements below need.
        QCOMPARE(cli({"--db", db, "stats"}).code, 0);
        // The family rows refer to members by row id, not by member code. Using 1 and 2 relies on
        // the new table numbering its rows from 1 in the order of insertion.
        QCOMPARE(RawSqlite::execute(db,
                     "INSERT INTO members (member_code, member_name, member_family_name) VALUES "
                     "(1, 'Ann Oak', 'Oakwood'), (2, 'Ann Oak', 'Oakwood'), (3, '../../etc/passwd', NULL), "
                     "(4, 'Ravi: \"Kumar\"', 'K*'), (5, 'CON', NULL);"
                     "INSERT INTO member_families (member_id, family_member_code, family_member_name) VALUES "
                     "(1, 11, 'Bea Oak'), (2, 21, 'Cal Oak');"),
            SQLITE_OK);
        // Neither "mail" nor "out" exists yet, so the command has to create both levels.
        const QString folder = m_home.filePath("mail/out");
        const QString whole = m_home.filePath("all.pdf");
        const CliRun r = cli({"--db", db, "proofs", "--one-per-family", folder, "-o", whole});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.endsWith(QString("Saved 5 family sheets in %1\n").arg(folder)), qPrintable(r.out));
        QCOMPARE(PdfProbe::pageCount(whole), 5);
        // Hidden files are listed too, so a sheet whose name began with a dot would not go
        // unnoticed.
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // Slashes, colons, quotes and asterisks become underscores, and leading dots are dropped:
        // "../../etc/passwd" gives "_.._etc_passwd". CON is a reserved device name on Windows, so
        // it gets an underscore. The second Ann Oak gets " (2)", which sorts first here because a
        // space comes before a dot.
        QCOMPARE(files,
            (QStringList{"Ann Oak - Oakwood (2).pdf", "Ann Oak - Oakwood.pdf", "CON_.pdf", "Ravi_ _Kumar_ - K_.pdf",
                "_.._etc_passwd.pdf"}));
        // Nothing outside the folder.
        QVERIFY(!QFile::exists(m_home.filePath("etc/passwd.pdf")));
        // Each file holds its own family, in directory order for the equal names.
        const QString first = PdfProbe::pageTexts(QDir(folder).filePath("Ann Oak - Oakwood.pdf")).join(u' ');
        const QString second = PdfProbe::pageTexts(QDir(folder).filePath("Ann Oak - Oakwood (2).pdf")).join(u' ');
        // The family members tell the two sheets apart, as the names of their heads are equal.
        QVERIFY(first.contains("Bea Oak") && !first.contains("Cal Oak"));
        QVERIFY(second.contains("Cal Oak") && !second.contains("Bea Oak"));
        for (const QString& file : files)
            QCOMPARE(PdfProbe::pageCount(QDir(folder).filePath(file)), 1);
    }

    void changedSinceSheetsOnlyTheFamiliesChangedSince()
    {
        const QString db = m_home.filePath("history.db");
        {
            // The block lets go of the database before the raw SQL below works on the same file.
            const std::shared_ptr<AppDatabase> database = AppDatabase::file([db] { return db; });
            for (int code : {1, 2, 3, 4}) {
                MembersCompanion member = MembersCompanion::insert(code, QStringLiteral("Member %1").arg(code));
                member.memberFamilyName = OptionalText(QStringLiteral("Family%1").arg(code));
                database->insert(member).waitForFinished();
            }
        }
        // All of that long ago; then one family changes, one person joins another, one family goes.
        QCOMPARE(RawSqlite::execute(db, "UPDATE history SET time = '2025-06-01T10:00:00.000Z';"), SQLITE_OK);
        {
            const std::shared_ptr<AppDatabase> database = AppDatabase::file([db] { return db; });
            MembersCompanion phone;
            phone.phoneNumber = OptionalText(QStringLiteral("555-0102"));
            database->update(phone, Filter::equals("member_code", 2)).waitForFinished();
            // A family row needs the row id of its member, so the id is looked up from the member
            // code first.
            const qint64 four = database->select<Member>(Filter::equals("member_code", 4)).result().value(0).id;
            database->insert(MemberFamiliesCompanion::insert(four, 41, QStringLiteral("New Baby"))).waitForFinished();
            database->remove<Member>(Filter::equals("member_code", 3)).waitForFinished();
        }
        const QString pdf = m_home.filePath("changed.pdf");
        // Family 2 has a new phone number and family 4 a new person, which makes two sheets.
        // Family 1 is unchanged and gets none; family 3 is gone and can only be named in the
        // output. The date without a time counts from midnight, as the printed "T00:00:00" shows.
        const CliRun r = cli({"--db", db, "proofs", "--changed-since", "2025-12-01", "-o", pdf});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
            QString("Saved %1 (2 families, 2 pages, %2 bytes)\nRemoved since 2025-12-01T00:00:00:\n  3 Family3\n")
                .arg(pdf)
                .arg(QFileInfo(pdf).size()));
        const QString text = PdfProbe::pageTexts(pdf).join(u' ');
        QVERIFY(text.contains("Member 2") && text.contains("555-0102") && text.contains("New Baby"));
        QVERIFY(!text.contains("Member 1") && !text.contains("Member 3"));

        // No change is a success, not an error: the PDF is still written, with one page that says
        // so.
        const CliRun later = cli({"--db", db, "proofs", "--changed-since", "2099-01-01T00:00", "-o", pdf});
        QCOMPARE(later.code, 0);
        QVERIFY2(later.out.contains("(0 families, 1 page"), qPrintable(later.out));
        QVERIFY(PdfProbe::pageTexts(pdf).join(u' ').contains("No family has changed since 01 Jan 2099."));
        // February has no 31st day. The value is refused as wrong usage instead of being moved to
        // a nearby date.
        const CliRun wrong = cli({"--db", db, "proofs", "--changed-since", "31/02/2026", "-o", pdf});
        QCOMPARE(wrong.code, 2);
        QVERIFY2(wrong.err.contains("--changed-since: 31/02/2026 is no date"), qPrintable(wrong.err));
    }

    void birthdaysFollowMonthAgeAndThePublishOptions_data()
    {
        // dobLeftOut is both the preference to store and the answer to whether a warning is
        // expected.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("dobLeftOut");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        // Without --with-age no year of birth may appear, which the absence of 1962 stands for.
        QTest::newRow("whole year") << QStringList{} << false << "84 birthdays, 4 pages"
                                    << QStringList{"January", "December"} << QStringList{"1962"};
        QTest::newRow("march by number") << QStringList{"--month", "3"} << false << "7 birthdays, 1 page"
                                         << QStringList{"Birthdays in March", "3 Mar"}
                                         << QStringList{"January", "April"};
        // The month may be a number or the start of its name, and both ways must give the same 7
        // birthdays.
        QTest::newRow("march by name, with age")
            << QStringList{"--month", "mar", "--with-age"} << false << "7 birthdays, 1 page"
            << QStringList{"Born", "Turns", "Birthdays in March"} << QStringList{"April"};
        // The preference wins over --with-age: no birthday is listed, and the one page explains
        // why.
        QTest::newRow("dates left out of the published directory")
            << QStringList{"--with-age"} << true << "0 birthdays, 1 page"
            << QStringList{"leaves the dates of birth out"} << QStringList{"January", "Born"};
    }

    void birthdaysFollowMonthAgeAndThePublishOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, dobLeftOut);
        QFETCH(QString, summary);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        // Stored before the run, since the command reads the preference when it makes the list.
        store({{"html_omit_dob", dobLeftOut}});
        const QString pdf = m_home.filePath("birthdays.pdf");
        const CliRun r = cli(QStringList{"--sample", "birthdays"} + options + QStringList{"-o", pdf});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("Saved %1 (%2, %3 bytes)\n").arg(pdf, summary).arg(QFileInfo(pdf).size()));
        // The notice goes to the error stream as well as into the PDF, and must be absent when the
        // dates are shown.
        QCOMPARE(r.err.contains("leaves the dates of birth out"), dobLeftOut);
        const QString text = PdfProbe::pageTexts(pdf).join(u' ').simplified();
        for (const QString& s : shown)
            QVERIFY2(text.contains(s), qPrintable(s));
        for (const QString& s : notShown)
            QVERIFY2(!text.contains(s), qPrintable(s));
    }

    void printsOnThePaperAsked_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("summary");
        // Sizes are in points, 72 to the inch. Letter is 8.5 x 11 inches, so 612 x 792; A4 is 210
        // x 297 mm, and 210 / 25.4 * 72 gives 595.28.
        QTest::newRow("proofs on Letter") << QStringList{"proofs", "--paper", "letter"} << "612 x 792"
                                          << "20 families, 20 pages";
        // No --paper here: A4 is the default.
        QTest::newRow("proofs on A4") << QStringList{"proofs"} << "595.28 x 841.89"
                                      << "20 families, 20 pages";
        // The capital letter is intended: paper names are accepted in either case.
        QTest::newRow("birthdays on Letter") << QStringList{"birthdays", "--paper", "Letter"} << "612 x 792"
                                             << "84 birthdays, 4 pages";
        // Large print: the same list takes more pages.
        QTest::newRow("birthdays on Letter, large print")
            << QStringList{"birthdays", "--large-print", "--paper", "letter"} << "612 x 792"
            << "84 birthdays, 5 pages";
    }

    void printsOnThePaperAsked()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, size);
        QFETCH(QString, summary);
        const QString pdf = m_home.filePath("paper.pdf");
        const CliRun r = cli(QStringList{"--sample"} + args + QStringList{"-o", pdf});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(summary), qPrintable(r.out));
        const QString info = PdfProbe::run("pdfinfo", {pdf});
        // The run of spaces matches the column layout of pdfinfo, so the text has to stay exactly
        // as it is.
        QVERIFY2(info.contains("Page size:       " + size + " pts"), qPrintable(info));
    }

    void refusesWrongUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("proofs without output") << QStringList{"--sample", "proofs"} << 2 << "no output file";
        QTest::newRow("birthdays, month 13")
            << QStringList{"--sample", "birthdays", "--month", "13", "-o", "x.pdf"} << 2 << "--month: 13 is no month";
        // "ma" fits both March and May, so it does not name one month.
        QTest::newRow("birthdays, unknown month name")
            << QStringList{"--sample", "birthdays", "--month", "ma", "-o", "x.pdf"} << 2 << "--month: ma is no month";
        QTest::newRow("proofs, unknown paper") << QStringList{"--sample", "proofs", "--paper", "a5", "-o", "x.pdf"} << 2
                                               << "--paper: unknown paper a5 (known: a4,letter)";
        QTest::newRow("birthdays, unknown paper") << QStringList{"--sample", "birthdays", "--paper", "legal", "-o",
            "x.pdf"} << 2 << "--paper: unknown paper legal (known: a4,letter)";
        // /dev/null exists and is no folder, so no folder can be made there. The arguments
        // themselves are well formed, hence 1 and not 2.
        QTest::newRow("family folder is a file") << QStringList{"--sample", "proofs", "--one-per-family", "/dev/null",
            "-o", "FILE"} << 1 << "Could not create the folder /dev/null.";
    }

    void refusesWrongUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // FILE in a data row stands for a path in the temporary home and is filled in here.
        args.replaceInStrings("FILE", m_home.filePath("usage.pdf"));
        const CliRun r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliProofs)
#include "tst_cli_proofs.moc"
