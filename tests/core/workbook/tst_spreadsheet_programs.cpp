// A backup opened and saved again by a real spreadsheet program still restores to exactly the records
// it was made from: Gnumeric's ssconvert always (the install script brings it), LibreOffice where it
// is installed. Edited in LibreOffice as an office edits it, it restores to exactly the edited records.

#include "database/app_database.h"
#include "fakes/fake_platform.h"
#include "sample_data/sample_data.h"
#include "services/workbook/excel_service.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// Every field a backup carries, one line per record: members by code (no key, no photo), family
/// members with their member's code in place of its key.
QStringList fieldsOf(AppDatabase& db)
{
    // Each value is written so that two databases can be compared as plain lists of lines, which
    // lets a failed comparison name the first line that differs.
    QStringList lines;
    // A missing text prints as null and an empty one as "", so a restore that turns one into the
    // other shows up as a difference.
    const auto text = [](const OptionalText& t) { return t ? u'"' + *t + u'"' : QStringLiteral("null"); };
    for (const Region& r : db.select<Region>().result())
        lines << QStringLiteral("region %1 %2").arg(text(r.regionName), text(r.regionCode));
    for (const Relationship& r : db.select<Relationship>().result())
        lines << QStringLiteral("relationship %1 %2").arg(text(r.relationCode), text(r.relation));
    // Filled while the members are read and needed by the family loop below, so members must come
    // first. A family row whose memberId matches no member would print code 0.
    QHash<qint64, qint64> codeById;
    for (const Member& m : db.select<Member>().result()) {
        codeById.insert(m.id, m.memberCode);
        // The values go to one arg() call as strings, so a "%1" inside a name or address is not
        // taken for a placeholder. That is why the code passes through QString::number first.
        lines << QStringLiteral("member %1 %2 %3 %4 %5 %6 %7")
                     .arg(QString::number(m.memberCode), text(m.memberName), text(m.memberFamilyName),
                         text(m.phoneNumber), text(m.email), text(m.address), text(m.regionCode));
    }
    for (const MemberFamily& f : db.select<MemberFamily>().result())
        lines << QStringLiteral("family %1 %2 %3 %4 %5 %6")
                     .arg(QString::number(codeById.value(f.memberId)), QString::number(f.familyMemberCode),
                         text(f.familyMemberName), text(f.dateOfBirth), text(f.phoneNumber), text(f.relationCode));
    // Restored rows may come back in another order or under other keys. Sorting leaves only the
    // field values to compare.
    lines.sort();
    return lines;
}

} // namespace

// Both tests run the same circle: fill an in-memory database, export it, let an outside program
// rewrite the file, restore that file into a second database and compare the two through fieldsOf.
class TestSpreadsheetPrograms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points the standard writable locations at test folders, away from the user's own
    // data. Looking up executables does not depend on it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aBackupSavedAgainRestoresEveryField_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Gnumeric") << "ssconvert";
        QTest::newRow("LibreOffice") << "soffice";
    }

    void aBackupSavedAgainRestoresEveryField()
    {
        QFETCH(QString, program);
        const QString executable = QStandardPaths::findExecutable(program);
        // Only LibreOffice may be absent, which skips its row. A missing ssconvert falls through
        // to the check below and fails, so the round trip cannot drop out of a run unnoticed.
        if (executable.isEmpty() && program == QLatin1String("soffice"))
            QSKIP("LibreOffice is not installed");
        QVERIFY2(!executable.isEmpty(), "ssconvert is missing: run scripts/install-deps.sh");

        QTemporaryDir dir;
        auto source = AppDatabase::inMemory();
        // The transaction is waited for, because the export below must find the records already
        // stored.
        source
            ->transaction([](DbSession& s) {
                SampleData::seed(s);
                // What spreadsheet programs like to change: long codes (rounded to 15 digits as
                // numbers), a phone number with a leading zero, a fraction in an address, texts that
                // look like dates or numbers, and dates of birth.
                MembersCompanion big = MembersCompanion::insert(9007199254740992, QStringLiteral("Largest"));
                // Read as a number this would lose its first digit and come back as 5550100001.
                big.phoneNumber = OptionalText(QStringLiteral("05550100001"));
                // The line break inside the cell has to survive as well as the leading 1/2.
                big.address = OptionalText(QStringLiteral("1/2 Chapel Road\nLakeview"));
                // As a number this would be 1000, and the text could not be recovered from it.
                big.memberFamilyName = OptionalText(QStringLiteral("1e3"));
                // The family rows refer to the member by this key, not by its memberCode.
                const qint64 id = s.insert(big);
                // One below the largest code. Rounded to 15 digits, both would become
                // 9007199254740990, so two members would share one code.
                MembersCompanion next = MembersCompanion::insert(9007199254740991, QStringLiteral("Next to it"));
                next.email = OptionalText(QStringLiteral("zoë@example.org"));
                s.insert(next);
                s.insert(MemberFamiliesCompanion::insert(id, 99901, QStringLiteral("1/2")));
                // Fourteen digits fit within 15 and would survive as a number, but the 16-digit
                // family code under this member would be rounded to 1234567890123400.
                const qint64 long14 = s.insert(MembersCompanion::insert(12345678901234, QStringLiteral("Fourteen")));
                MemberFamiliesCompanion kid
                    = MemberFamiliesCompanion::insert(long14, 1234567890123401, QStringLiteral("Kid"));
                kid.dateOfBirth = OptionalText(QStringLiteral("1958-12-18"));
                kid.phoneNumber = OptionalText(QStringLiteral("+44 (0)20 7946 0958"));
                s.insert(kid);
            })
            .waitForFinished();

        FakeFileDialogs dialogs;
        // The dialog's answer is the path to export to. The same object is given a new answer
        // before the restore, which asks it for the file to open.
        dialogs.answers = {dir.filePath("backup.xlsx")};
        const std::optional<QString> written = Kinfolio::waitFor(ExcelService::exportAll(source, dialogs));
        QVERIFY(written);

        // LibreOffice is given only an output folder and keeps the input's file name, so a folder
        // of its own keeps the result from landing on the original backup.
        QDir(dir.path()).mkdir("saved");
        const QString saved = dir.filePath("saved/backup.xlsx");
        QProcess run;
        // Error output is merged in, so that readAll() in the check below shows whatever the
        // program complained about.
        run.setProcessChannelMode(QProcess::MergedChannels);
        if (program == QLatin1String("ssconvert")) {
            run.start(executable, {QStringLiteral("--export-type=Gnumeric_Excel:xlsx2"), *written, saved});
        } else {
            // A profile inside the temporary folder keeps the run apart from the user's settings
            // and from a LibreOffice that is already open, which could otherwise take over the
            // request.
            run.start(executable,
                {QStringLiteral("-env:UserInstallation=file://") + dir.filePath("profile"),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                    QStringLiteral("--outdir"), dir.filePath("saved"), *written});
        }
        // Three minutes leave room for a slow first start. The wait also returns false when the
        // program could not be started at all.
        QVERIFY2(run.waitForFinished(180000), "the program did not finish");
        // The exit code alone is not enough: a converter can end with 0 and still have written no
        // file.
        QVERIFY2(run.exitCode() == 0 && QFileInfo::exists(saved), run.readAll().constData());

        auto restored = AppDatabase::inMemory();
        dialogs.answers = {saved};
        const std::optional<ImportResult> result = Kinfolio::waitFor(ExcelService::resetAndRestore(restored, dialogs));
        QVERIFY(result);
        // Checked before the fields, so a failed restore shows its own messages first.
        QCOMPARE(result->errors, QStringList());
        QCOMPARE(fieldsOf(*restored), fieldsOf(*source));
    }

    void aBackupEditedInLibreOfficeRestoresAsEdited()
    {
        // libreoffice_edit.py drives LibreOffice through its scripting bridge: it inserts columns in
        // Members, types dates and a phone number into MemberFamilies as at the keyboard, and sorts
        // that sheet together with its header row.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice is not installed");
        // execute() returns a negative number when python3 cannot be started and the script's exit
        // code otherwise, so a missing interpreter and a missing module both lead to the skip.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
            != 0)
            QSKIP("LibreOffice's Python bridge (python3-uno) is not installed");

        QTemporaryDir dir;
        auto source = AppDatabase::inMemory();
        source
            ->transaction([](DbSession& s) {
                const qint64 first = s.insert(MembersCompanion::insert(1, QStringLiteral("Anna Varkey")));
                const qint64 second = s.insert(MembersCompanion::insert(2, QStringLiteral("Jomon Thomas")));
                const QStringList names = {QStringLiteral("Zara"), QStringLiteral("Mia"), QStringLiteral("Eli"),
                    QStringLiteral("Tom"), QStringLiteral("Ann"), QStringLiteral("Ravi"), QStringLiteral("Bea")};
                // The first four people, codes 101 to 104, belong to member 1 and the other three,
                // 105 to 107, to member 2. The expected edits below rely on this split.
                for (int i = 0; i < names.size(); ++i) {
                    MemberFamiliesCompanion person
                        = MemberFamiliesCompanion::insert(i < 4 ? first : second, 101 + i, names.at(i));
                    // The single digit gives 1970-01-01 to 1970-01-07. A tenth name would make
                    // "010", which is no day.
                    person.dateOfBirth = OptionalText(QStringLiteral("1970-01-0%1").arg(i + 1));
                    s.insert(person);
                }
            })
            .waitForFinished();
        FakeFileDialogs dialogs;
        dialogs.answers = {dir.filePath("backup.xlsx")};
        const std::optional<QString> written = Kinfolio::waitFor(ExcelService::exportAll(source, dialogs));
        QVERIFY(written);

        const QString edited = dir.filePath("edited.xlsx");
        QProcess edit;
        edit.setProcessChannelMode(QProcess::MergedChannels);
        // The script gets the backup to read, the file to write and a profile folder, in that
        // order. It writes to a new file, so the backup stays as exported.
        edit.start(QStringLiteral("/usr/bin/python3"),
            {QFINDTESTDATA("libreoffice_edit.py"), *written, edited, dir.filePath("profile")});
        QVERIFY2(edit.waitForFinished(180000), "LibreOffice did not finish");
        QVERIFY2(edit.exitCode() == 0 && QFileInfo::exists(edited), edit.readAll().constData());

        auto restored = AppDatabase::inMemory();
        dialogs.answers = {edited};
        const std::optional<ImportResult> result = Kinfolio::waitFor(ExcelService::resetAndRestore(restored, dialogs));
        // Unreadable dates do not make the restore fail: a result is still returned, with the
        // messages in its errors.
        QVERIFY(result);
        // The two dates that are no dates are left empty and said, by the rows where sorting put them
        // (the header row landed in row 4, between "Eli" and "Mia").
        QCOMPARE(result->errors,
            QStringList({"MemberFamilies row 1: date of birth '10/20/1989' is not a date; left empty.",
                "MemberFamilies row 7: date of birth '31/02/1990' is not a date; left empty."}));

        // The source database never saw the edits, so its lines are patched as text to give what
        // the restore must hold.
        QStringList expected = fieldsOf(*source);
        // Each pair is a piece of a family line as fieldsOf prints it: member code, family code,
        // name, date of birth, phone number. Tom and Ann end with null because their typed dates
        // were refused. Bea's piece runs on to the phone number, the one field changed there.
        const QList<std::pair<QString, QString>> edits
            = {{"1 101 \"Zara\" \"1970-01-01\"", "1 101 \"Zara\" \"1986-09-17\""},
                {"1 102 \"Mia\" \"1970-01-02\"", "1 102 \"Mia\" \"1989-10-20\""},
                {"1 103 \"Eli\" \"1970-01-03\"", "1 103 \"Eli\" \"1958-12-18\""},
                {"1 104 \"Tom\" \"1970-01-04\"", "1 104 \"Tom\" null"},
                {"2 105 \"Ann\" \"1970-01-05\"", "2 105 \"Ann\" null"},
                {"2 106 \"Ravi\" \"1970-01-06\"", "2 106 \"Ravi\" \"2001-03-05\""},
                {"2 107 \"Bea\" \"1970-01-07\" null", "2 107 \"Bea\" \"1970-01-07\" \"05550100001\""}};
        for (const auto& [before, after] : edits) {
            // indexOf() matches an expression against the whole line, hence the ".*" on both
            // sides. The piece itself is escaped so that it is matched literally.
            const qsizetype at = expected.indexOf(QRegularExpression(".*" + QRegularExpression::escape(before) + ".*"));
            // Stops before a missing line would be used as index -1, and names the piece that was
            // not found.
            QVERIFY2(at >= 0, qPrintable(before));
            expected[at].replace(before, after);
        }
        // fieldsOf returns sorted lines, so the patched list is put back into the same order
        // before comparing.
        expected.sort();
        QCOMPARE(fieldsOf(*restored), expected);
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetPrograms)
#include "tst_spreadsheet_programs.moc"
