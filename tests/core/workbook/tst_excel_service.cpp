/*
 * Takes records through the whole backup cycle: a database is exported to a workbook, and that
 * file or one built by hand is restored, which empties the database first, or appended, which adds
 * what is not there yet. The file dialogs are faked: a test puts a path in the answers before the
 * call, and no answer stands for a cancelled dialog. Databases are compared by content, without
 * keys and photos. The failure tests stop the work at a chosen point, with a full disk, a lock, a
 * refused commit or a trigger, and then check what was kept.
 */
#include "database/app_database.h"
#include "database/bulk_writer.h"
#include "database/storage_error.h"
#include "fakes/fake_platform.h"
#include "sample_data/sample_data.h"
#include "services/workbook/backup_limits.h"
#include "services/workbook/excel_service.h"
#include "services/workbook/workbook_error.h"
#include "services/workbook/workbook_reader.h"
#include "utils/wait_for.h"
#include "xlsx_fixture.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <sys/mount.h>
#include <unistd.h>

using namespace XlsxFixture;

namespace {

std::shared_ptr<AppDatabase> sampleDatabase()
{
    auto db = AppDatabase::inMemory();
    // Waits for the seeding, so that the caller gets a database which already holds the sample
    // records.
    db->transaction([](DbSession& s) { SampleData::seed(s); }).waitForFinished();
    return db;
}

QList<qint64> counts(const std::shared_ptr<AppDatabase>& db)
{
    return db
        ->run([](DbSession& s) {
            QList<qint64> n;
            // The order of the tables is the order of the result: callers use n[0] for regions up
            // to n[3] for family members.
            for (const char* table : {"regions", "relationships", "members", "member_families"})
                n.append(s.connection()
                             .query(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"").arg(QLatin1String(table)))
                             .first()
                             .requiredInt("n"));
            return n;
        })
        .result();
}

/// Everything a backup must carry over, without database keys and photos: members by code and
/// family members with their member's code in place of the member's key.
QStringList contentOf(const std::shared_ptr<AppDatabase>& db)
{
    QStringList lines;
    for (const Region& r : db->select<Region>().result())
        lines << QStringLiteral("region|%1|%2").arg(r.regionName, r.regionCode);
    for (const Relationship& r : db->select<Relationship>().result())
        lines << QStringLiteral("relationship|%1|%2").arg(r.relationCode, r.relation);
    // Filled while the members are read and needed for the family members after them, so the two
    // loops cannot change places. A family member whose member is gone gets code 0, the default of
    // value().
    QHash<qint64, qint64> codeById;
    for (const Member& m : db->select<Member>().result()) {
        codeById.insert(m.id, m.memberCode);
        // The code is put in first and the texts together in one call. That call replaces its
        // places in a single pass, so a text that itself contains something like %3 is not filled
        // in again.
        lines << QStringLiteral("member|%1|%2|%3|%4|%5|%6|%7")
                     .arg(m.memberCode)
                     .arg(m.memberName, optionalToString(m.memberFamilyName), optionalToString(m.phoneNumber),
                         optionalToString(m.email), optionalToString(m.address), optionalToString(m.regionCode));
    }
    for (const MemberFamily& f : db->select<MemberFamily>().result())
        lines << QStringLiteral("family|%1|%2|%3|%4|%5|%6")
                     .arg(codeById.value(f.memberId))
                     .arg(f.familyMemberCode)
                     .arg(f.familyMemberName, optionalToString(f.dateOfBirth), optionalToString(f.phoneNumber),
                         optionalToString(f.relationCode));
    return lines;
}

/// The records of `db` as a backup carries them: without keys and photos, family members with their
/// member's code in place of the member's key. Null and empty texts stay apart.
struct Records
{
    QList<Region> regions;
    QList<Relationship> relationships;
    QList<Member> members;
    QList<MemberFamily> families;
};

Records recordsOf(const std::shared_ptr<AppDatabase>& db)
{
    // The records are copied one by one so that they can be changed. Keys become 0 on both sides,
    // which lets the records' own == compare everything else.
    Records r;
    for (Region region : db->select<Region>().result()) {
        region.id = 0;
        r.regions.append(region);
    }
    for (Relationship relationship : db->select<Relationship>().result()) {
        relationship.id = 0;
        r.relationships.append(relationship);
    }
    QHash<qint64, qint64> codeById;
    for (Member member : db->select<Member>().result()) {
        // The code must be stored under the key before the next line clears the key.
        codeById.insert(member.id, member.memberCode);
        member.id = 0;
        // A backup carries no photos, so a photo in the source must not count as a difference.
        member.familyPhotoBase64.reset();
        r.members.append(member);
    }
    for (MemberFamily family : db->select<MemberFamily>().result()) {
        family.id = 0;
        // The field now holds the member's code in place of the key, since keys are given out anew
        // on import and the codes are what stays the same.
        family.memberId = codeById.value(family.memberId);
        r.families.append(family);
    }
    return r;
}

/// The first record of `actual` that differs from `expected`, for a failure message; empty when alike.
template <typename Record> QString firstDifference(const QList<Record>& actual, const QList<Record>& expected)
{
    // Comparing the sizes first also keeps the index in the loop below within both lists.
    if (actual.size() != expected.size())
        return QStringLiteral("%1 records instead of %2").arg(actual.size()).arg(expected.size());
    // Stops at the first difference and cuts both texts to 300 characters, since a single field
    // here can be 32,767 characters long.
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (!(actual[i] == expected[i]))
            return QStringLiteral("record %1: %2\ninstead of %3")
                .arg(i)
                .arg(actual[i].toString().left(300), expected[i].toString().left(300));
    return QString();
}

// Replaces a file that is already there, so tests and data rows can use a name again. Returning
// the path lets the call stand where a path is wanted.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class TestExcelService : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run, so files of earlier tests are still in it. Tests that check an
    // exact listing make a folder of their own or compare with a listing taken beforehand.
    QTemporaryDir m_dir;
    FakeFileDialogs m_dialogs;

    QString exportTo(const std::shared_ptr<AppDatabase>& db, const QString& name)
    {
        m_dialogs.answers = {m_dir.filePath(name)};
        // An empty result means that the dialog was cancelled, which cannot be meant here. QFAIL
        // is no use in a helper that returns a path, as it returns without a value, so the run is
        // ended instead.
        const std::optional<QString> path = Kinfolio::waitFor(ExcelService::exportAll(db, m_dialogs));
        if (!path)
            qFatal("export yielded nothing");
        return *path;
    }

    ImportResult restore(const std::shared_ptr<AppDatabase>& db, const QString& file)
    {
        m_dialogs.answers = {file};
        // The result is taken without a check. That holds because an answer was set just before; a
        // cancelled dialog would give an empty optional.
        return *Kinfolio::waitFor(ExcelService::resetAndRestore(db, m_dialogs));
    }

    ImportResult append(const std::shared_ptr<AppDatabase>& db, const QString& file)
    {
        m_dialogs.answers = {file};
        return *Kinfolio::waitFor(ExcelService::appendFromExcel(db, m_dialogs));
    }

private Q_SLOTS:
    // Points QStandardPaths at test locations, so that the run stays out of the user's own
    // settings and data folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test and each data row. Answers and requests of the previous one are
    // dropped, so a test that sets no answer gets a cancelled dialog and counts of requests start
    // at zero.
    void init() { m_dialogs = FakeFileDialogs(); }

    void exportThenRestoreReproducesEveryRecordExceptPhotosAndKeys()
    {
        auto source = sampleDatabase();
        source
            ->run([](DbSession& s) {
                // A member with every optional field null, one with a photo, names beyond ASCII, and
                // a family member without a date of birth.
                const qint64 bare = s.insert(MembersCompanion::insert(901, QStringLiteral("Zoë Ångström")));
                // Texts that look like the file format's own escapes, line breaks and control characters.
                MembersCompanion odd = MembersCompanion::insert(902, QStringLiteral("Literal _x0041_ and _x005F_"));
                // Holds a line break of two characters, a tab and the control character U+0001,
                // which XML 1.0 cannot hold as it is and which therefore has to be escaped on the
                // way.
                odd.address = OptionalText(QStringLiteral("12 Chapel Road\r\nLakeview\tWest\u0001"));
                s.insert(odd);
                MemberFamiliesCompanion f
                    = MemberFamiliesCompanion::insert(bare, 90101, QStringLiteral("Łukasz \"Luke\" <Ångström>"));
                s.insert(f);
                s.connection().execute(
                    QStringLiteral("UPDATE members SET family_photo_base64 = '/9j/4AAQ' WHERE member_code = 1"));
            })
            .waitForFinished();
        // The name has no extension, and the path that comes back must have .xlsx added to it.
        const QString file = exportTo(source, "round");
        QCOMPARE(file, m_dir.filePath("round.xlsx"));
        QCOMPARE(m_dialogs.requests.size(), 1);
        QCOMPARE(m_dialogs.requests[0].kind, QString("save"));
        QCOMPARE(m_dialogs.requests[0].title, QString("Save Kinfolio Backup"));
        QVERIFY(QRegularExpression("^Kinfolio_Backup_\\d{8}_\\d{4}\\.xlsx$")
                    .match(m_dialogs.requests[0].proposedName)
                    .hasMatch());
        QCOMPARE(m_dialogs.requests[0].extensions, QStringList{"xlsx"});

        // Into a database that already holds other data, with keys that do not match the source's.
        auto target = AppDatabase::inMemory();
        // This region is not in the source, so it would show up as an extra line in the comparison
        // if the restore did not empty the tables first.
        target->insert(RegionsCompanion::insert("Old", "OLD")).waitForFinished();
        target->insert(MembersCompanion::insert(77, "Gone Away")).waitForFinished();
        target->remove<Member>().waitForFinished();
        const ImportResult result = restore(target, file);
        QCOMPARE(m_dialogs.requests.last().title, QString("Select Backup File to Restore"));
        QCOMPARE(m_dialogs.requests.last().extensions, QStringList{"xlsx"});
        QCOMPARE(result.errors, QStringList());
        QCOMPARE(result.skipped, 0);
        const QList<qint64> n = counts(source);
        // The count covers the rows of the four sheets together.
        QCOMPARE(result.imported, n[0] + n[1] + n[2] + n[3]);
        QCOMPARE(contentOf(target), contentOf(source));
        for (const Member& m : target->select<Member>().result())
            QVERIFY(!m.familyPhotoBase64.has_value());
    }

    void hostileTextsComeBackExactly()
    {
        // Pieces of text that trouble a workbook's writer or reader: markup and quotes, the file
        // format's own escapes (valid, invalid and half ones), every script, characters beyond the
        // first plane, combining and direction marks, line breaks and control characters. Records are
        // built from them at random, with a fixed seed so that a failure repeats.
        const QStringList pieces{"\"", "'", "<b>bold</b>", "&amp;", "&#0;", "]]>", "<![CDATA[x]]>", "_x0041_",
            "_x005F_", "_x005f_x0041_", "_xD800_", "_xDC00_A", "_x0000_", "_xFFFF_", "_X0041_", "__x0041__", "_x004_",
            "x0041_", "_xABCD\u0001", "_x0041\r\n", "Zoë", "Ελληνικά", "Кириллица", "العربية", "עברית", "हिन्दी",
            "中文字符", "日本語かな", "한국어", "ไทย", "ᚠᛇᚻ", "𝔘𝔫𝔦𝔠𝔬𝔡𝔢", "😀", "👨‍👩‍👧", "e\u0301",
            "\u200F\u200E", "\u00A0", "\uFEFF", "\uFFFD", "\u2028", "\u0085", "\n", "\r\n", "\r", "\t", " ",
            "\u0001\u0008\u000B\u000C\u001F", "\u007F", "%s%n", "\\", "0x1F", "=1+1", "@SUM(A1)"};
        // One generator serves all the random choices, so adding, removing or moving a call below
        // changes every value drawn after it.
        QRandomGenerator random(20261215);
        // Wrapped in guillemets: the reading rules trim white space at both ends, as the forms do.
        const auto text = [&](int count) {
            // A count of 3 gives three pieces drawn with repetition between the two marks. Without
            // the marks a text made of blanks or line breaks would be trimmed away on reading and
            // could not come back as it was.
            QString t = QStringLiteral("«");
            for (int i = 0; i < count; ++i)
                t += pieces.at(random.bounded(int(pieces.size())));
            return t + QStringLiteral("»");
        };
        // About one in four is null, so absent texts travel beside present ones and must come back
        // absent.
        const auto maybe
            = [&](int count) { return random.bounded(4) == 0 ? OptionalText() : OptionalText(text(count)); };
        // As long as a cell holds, counting the escape of each _xHHHH_ as the writer does.
        const auto fullCell = [](const QString& pattern) {
            // Appends whole patterns while they fit and then fills up with z to the exact limit.
            // The plain pattern has 26 characters: 1,260 of them make 32,760, and seven z bring it
            // to 32,767.
            QString t;
            while (BackupLimits::cellLength(QString(t + pattern)) <= BackupLimits::maxTextLength)
                t += pattern;
            while (BackupLimits::cellLength(t) < BackupLimits::maxTextLength)
                t += u'z';
            return t;
        };
        const QString longPlain = fullCell(QStringLiteral("Lorem ipsum dolor sit amet"));
        const QString longHostile = fullCell(QStringLiteral("A_x0041_ 😀\r\n<&>\"Ж"));
        QCOMPARE(longPlain.size(), BackupLimits::maxTextLength);
        // The length in the cell is compared here and not size(). Writing _x0041_ literally takes
        // _x005F_x0041_, six characters more, so this text is shorter in memory than in its cell.
        QCOMPARE(BackupLimits::cellLength(longHostile), BackupLimits::maxTextLength);

        auto source = AppDatabase::inMemory();
        source
            ->transaction([&](DbSession& s) {
                for (int i = 0; i < 20; ++i) {
                    // The running number keeps the region codes apart even when the random parts
                    // are equal, and the next line does the same for the relationships. Two equal
                    // codes would make the restore report an error.
                    s.insert(RegionsCompanion::insert(text(3), QStringLiteral("R%1").arg(i) + text(1)));
                    s.insert(RelationshipsCompanion::insert(QStringLiteral("C%1").arg(i) + text(1), text(2)));
                }
                for (int m = 0; m < 60; ++m) {
                    // The largest codes a workbook number holds exactly, at both ends.
                    const qint64 code
                        = m == 0 ? BackupLimits::maxCode : (m == 1 ? -BackupLimits::maxCode : qint64(m) * 7 + 1);
                    // Member 2 gets the full-length plain name and member 3 the full-length
                    // hostile address. The ordinary codes run from 15 for m = 2 to 414 for m = 59
                    // in steps of seven, so none occurs twice.
                    MembersCompanion member = MembersCompanion::insert(code, m == 2 ? longPlain : text(4));
                    member.memberFamilyName = maybe(2);
                    member.phoneNumber = maybe(1);
                    member.email = maybe(1);
                    member.address = m == 3 ? OptionalText(longHostile) : maybe(8);
                    member.regionCode = maybe(1);
                    const qint64 id = s.insert(member);
                    for (int f = 1; f <= 2; ++f) {
                        // The very first family member has the second largest code that is
                        // allowed. The others get m * 100 + f, for example 5901 and 5902 for the
                        // last member, so these codes are distinct as well.
                        const qint64 familyCode = m == 0 && f == 1 ? BackupLimits::maxCode - 1 : qint64(m) * 100 + f;
                        MemberFamiliesCompanion family = MemberFamiliesCompanion::insert(id, familyCode, text(3));
                        // About one in three has no date. The others fall within some 123 years
                        // from the start of 1900, written in ISO form.
                        family.dateOfBirth = random.bounded(3) == 0
                            ? OptionalText()
                            : OptionalText(QDate(1900, 1, 1).addDays(random.bounded(45000)).toString(Qt::ISODate));
                        family.phoneNumber = maybe(1);
                        family.relationCode = maybe(1);
                        s.insert(family);
                    }
                }
            })
            .waitForFinished();
        const Records expected = recordsOf(source);
        const QString file = exportTo(source, "hostile.xlsx");

        auto restored = AppDatabase::inMemory();
        const ImportResult result = restore(restored, file);
        QCOMPARE(result.errors, QStringList());
        // No row may be passed over: that would mean a name or code had been read as blank.
        QCOMPARE(result.passedOver, 0);
        auto appended = AppDatabase::inMemory();
        QCOMPARE(append(appended, file).errors, QStringList());
        // Restore and append both start from an empty database here, so the same records are
        // expected from either.
        for (const auto& db : {restored, appended}) {
            const Records actual = recordsOf(db);
            QVERIFY2(firstDifference(actual.regions, expected.regions).isEmpty(),
                qPrintable(firstDifference(actual.regions, expected.regions)));
            QVERIFY2(firstDifference(actual.relationships, expected.relationships).isEmpty(),
                qPrintable(firstDifference(actual.relationships, expected.relationships)));
            QVERIFY2(firstDifference(actual.members, expected.members).isEmpty(),
                qPrintable(firstDifference(actual.members, expected.members)));
            QVERIFY2(firstDifference(actual.families, expected.families).isEmpty(),
                qPrintable(firstDifference(actual.families, expected.families)));
        }
    }

    void rowsABackupCouldNotHoldAreErrors_data()
    {
        QTest::addColumn<QList<QVariantList>>("members");
        QTest::addColumn<QList<QVariantList>>("families");
        QTest::addColumn<QString>("error");
        const QVariant none;
        // 2^53 + 1 is the first whole number that a double cannot hold. It would be rounded to
        // 9007199254740992, and the record would come back under another code.
        const qint64 beyond = BackupLimits::maxCode + 1;
        // The three cases that are too long come to exactly 32,768 characters, one over the limit,
        // so a single message serves and only the column letter changes.
        const QString tooLong
            = "the text in column %1 takes 32,768 characters, more than the 32,767 a workbook cell holds.";
        // The limit is tried from both sides: 32,767 characters go in without an error and one
        // more is refused. The address is the seventh column, hence the letter G in the message
        // below.
        QTest::newRow("address of 32,767 characters")
            << QList<QVariantList>{{1, 5, "Anna", none, none, none, QString(32767, u'a')}} << QList<QVariantList>{}
            << QString();
        QTest::newRow("address of 32,768 characters")
            << QList<QVariantList>{{1, 5, "Anna", none, none, none, QString(32768, u'a')}} << QList<QVariantList>{}
            << "Members row 1: " + tooLong.arg('G');
        // 32,762 characters read, ending in a literal _x0041_ that takes six more when written.
        QTest::newRow("escape-like text that its own escape makes too long")
            << QList<QVariantList>{{1, 5, "Anna", QString(32755, u'a') + "_x005F_x0041_"}} << QList<QVariantList>{}
            << "Members row 1: " + tooLong.arg('D');
        QTest::newRow("family member's name of 32,768 characters")
            << QList<QVariantList>{} << QList<QVariantList>{{1, 6, 601, QString(32768, u'b')}}
            << "MemberFamilies row 1: " + tooLong.arg('D');
        QTest::newRow("member code 2^53")
            << QList<QVariantList>{{1, BackupLimits::maxCode, "Anna"}} << QList<QVariantList>{} << QString();
        QTest::newRow("member code above 2^53")
            << QList<QVariantList>{{1, beyond, "Anna"}} << QList<QVariantList>{}
            << "Members row 1: member code 9007199254740993 is too large: codes go up to 9,007,199,254,740,992.";
        QTest::newRow("member code below -2^53")
            << QList<QVariantList>{{1, -beyond, "Anna"}} << QList<QVariantList>{}
            << "Members row 1: member code -9007199254740993 is too large: codes go up to 9,007,199,254,740,992.";
        // The code arrives as a decimal number here, and must meet the same limit and be printed
        // in full rather than with an exponent.
        QTest::newRow("member code as a decimal above 2^53")
            << QList<QVariantList>{{1, 1e17, "Anna"}} << QList<QVariantList>{}
            << "Members row 1: member code 100000000000000000 is too large: codes go up to 9,007,199,254,740,992.";
        QTest::newRow("family member code above 2^53")
            << QList<QVariantList>{} << QList<QVariantList>{{1, 6, beyond, "Kid"}}
            << "MemberFamilies row 1: family member code 9007199254740993 is too large: codes go up to "
               "9,007,199,254,740,992.";
    }

    void rowsABackupCouldNotHoldAreErrors()
    {
        QFETCH(QList<QVariantList>, members);
        QFETCH(QList<QVariantList>, families);
        QFETCH(QString, error);
        // Beside the row under test, one good row on each sheet: it goes in either way.
        members.append({9, 6, "Ben"});
        // The rows under test on the family sheet also belong to member 6, who is added just
        // above. Without that member they would fail for another reason than the one expected.
        families.append({9, 6, 602, "Cleo"});
        const QString file
            = writeFile(m_dir.filePath("bounds.xlsx"), backup({{1, "North", "N"}}, {}, members, families).build());
        const QStringList errors = error.isEmpty() ? QStringList() : QStringList{error};
        // One region plus the rows of both lists, less the one in error. With a bad member row
        // that is 1 + 2 + 1 - 1 = 3.
        const int imported = 1 + members.size() + families.size() - int(errors.size());
        auto restored = AppDatabase::inMemory();
        QCOMPARE(restore(restored, file), (ImportResult{imported, 0, errors}));
        QCOMPARE(append(AppDatabase::inMemory(), file), (ImportResult{imported, 0, errors}));
        // What went in can be backed up again.
        exportTo(restored, "again.xlsx");
    }

    void exportNamesTheRecordItCannotWrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // SQLite has no function that repeats a character, so one is put together: hex() turns
        // 32,768 zero bytes into 65,536 digits, and substr() keeps the first 32,768.
        QTest::newRow("address of 32,768 characters")
            << "UPDATE members SET address = substr(hex(zeroblob(32768)), 1, 32768)"
            << "Cannot back up the member with code 5: its address takes 32,768 characters, more than the 32,767 a "
               "workbook cell holds.";
        QTest::newRow("NUL in a name") << "UPDATE members SET member_name = 'An' || char(0) || 'na'"
                                       << "Cannot back up the member with code 5: its member name holds the "
                                          "character U+0000, which a workbook cannot carry.";
        QTest::newRow("U+FFFF in a region name") << "UPDATE regions SET region_name = 'North' || char(65535)"
                                                 << "Cannot back up the region with code N: its region name holds "
                                                    "the character U+FFFF, which a workbook cannot carry.";
        // The cast stores the three bytes as text without checking them. They encode half of a
        // surrogate pair, which is no character of its own, and the message must name it by its
        // number.
        QTest::newRow("an encoded surrogate") << "UPDATE relationships SET relation = CAST(X'EDA080' AS TEXT)"
                                              << "Cannot back up the relationship with code HD: its relation holds "
                                                 "the character U+D800, which a workbook cannot carry.";
        // The byte FF cannot occur in UTF-8 at all, so there is no character to name and the
        // message speaks of bytes instead.
        QTest::newRow("bytes that are not UTF-8")
            << "UPDATE member_families SET family_member_name = CAST(X'4BFF' AS TEXT)"
            << "Cannot back up the family member with code 501: its family member name holds bytes that are not "
               "UTF-8 text.";
        QTest::newRow("member code above 2^53")
            << "UPDATE members SET member_code = 9007199254740993"
            << "Cannot back up the member with code 9007199254740993: its member code 9007199254740993 is too "
               "large: codes go up to 9,007,199,254,740,992.";
        QTest::newRow("family member code above 2^53")
            << "UPDATE member_families SET family_member_code = -9007199254740993"
            << "Cannot back up the family member with code -9007199254740993: its family member code "
               "-9007199254740993 is too large: codes go up to 9,007,199,254,740,992.";
    }

    void exportNamesTheRecordItCannotWrite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        // Values no form or workbook lets in, written by another program.
        auto db = AppDatabase::inMemory();
        db->run([sql](DbSession& s) {
              // Each table gets a single record, so the UPDATE statements of the rows need no
              // WHERE, and the codes N, HD, 5 and 501 are the ones the messages must name.
              s.insert(RegionsCompanion::insert("North", "N"));
              s.insert(RelationshipsCompanion::insert("HD", "Head"));
              const qint64 id = s.insert(MembersCompanion::insert(5, "Anna"));
              s.insert(MemberFamiliesCompanion::insert(id, 501, "Ben"));
              s.connection().execute(sql);
          }).waitForFinished();
        QTemporaryDir dir;
        m_dialogs.answers = {dir.filePath("backup.xlsx")};
        try {
            Kinfolio::waitFor(ExcelService::exportAll(db, m_dialogs));
            QFAIL("the export succeeded");
        } catch (const KinfolioError& e) {
            QCOMPARE(e.message(), message);
        }
        // A refused export must leave neither a backup nor a temporary file in the chosen folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void restoreRefusesASheetOfWhichNoRowCanBeRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("passedOver");
        // Without the id column each value sits one place too far left: "North" is taken for the
        // id and "N" for the name, and the code is blank. One region, one relationship, two
        // members and one family member make five rows passed over, and Regions is the first sheet
        // to be refused.
        QTest::newRow("columns shifted left, no id column")
            << backup({{"North", "N"}}, {{"HD", "Head"}}, {{5, "Anna"}, {6, "Ben"}}, {{5, 501, "Kid"}}).build()
            << "Regions" << 5;
        QTest::newRow("members with ids only")
            << backup({{1, "North", "N"}}, {}, {{1}, {2}, {3}}, {}).build() << "Members" << 3;
        // A name of blanks counts as no name, so neither of the two rows can be read although
        // their codes are good.
        QTest::newRow("family rows without names")
            << backup({}, {}, {{1, 5, "Anna"}}, {{1, 5, 501}, {2, 5, 502, "  "}}).build() << "MemberFamilies" << 2;
    }

    void restoreRefusesASheetOfWhichNoRowCanBeRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, sheet);
        QFETCH(int, passedOver);
        const QString path = writeFile(m_dir.filePath("shifted.xlsx"), file);
        auto db = sampleDatabase();
        const QStringList before = contentOf(db);
        try {
            // The refusal has to come before the tables are emptied, since the sample records must
            // all be there afterwards.
            restore(db, path);
            QFAIL("the restore went ahead");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.message().contains("sheet " + sheet + " holds") && e.message().endsWith("Nothing was changed."),
                qPrintable(e.message()));
        }
        QCOMPARE(contentOf(db), before);

        // Append changes nothing that is there and tells how many rows it passed over.
        const ImportResult appended = append(db, path);
        // The same file is not an error for an append, which has nothing to lose: unreadable rows
        // are counted and the import goes on.
        QCOMPARE(appended.passedOver, passedOver);
        QVERIFY(appended.summaryLine().endsWith(QStringLiteral(", %1 passed over").arg(passedOver)));
    }

    void exportWritesFourTypedSheetsInOrder()
    {
        auto db = AppDatabase::inMemory();
        db->run([](DbSession& s) {
              s.insert(RegionsCompanion::insert("North", "N"));
              const qint64 id = s.insert(MembersCompanion::insert(12, "Anna"));
              s.insert(MemberFamiliesCompanion::insert(id, 1201, "Ben"));
              const qint64 gone = s.insert(MembersCompanion::insert(13, "Gone"));
              s.insert(MemberFamiliesCompanion::insert(gone, 1301, "Orphan"));
              // Removes the member by key after a family member was attached. That row stays
              // behind with a key that leads nowhere, and the export writes it with member code 0.
              s.remove<Member>(Filter::equals("id", gone));
          }).waitForFinished();
        WorkbookReader reader(readFile(exportTo(db, "typed.xlsx")));
        QCOMPARE(reader.sheetNames(), QStringList({"Regions", "Relationships", "Members", "MemberFamilies"}));

        const Sheet members = reader.readSheet("Members");
        const QStringList header{"id", "member_code", "member_name", "member_family_name", "phone_number", "email",
            "address", "region_code"};
        for (int c = 0; c < header.size(); ++c)
            QCOMPARE(members.row(0).at(c), CellValue::text(header[c]));
        // The header counts as a row, so two rows are the header and Anna. The removed member must
        // not appear.
        QCOMPARE(members.rowCount(), 2);
        QCOMPARE(members.row(1).at(0).kind(), CellValue::Kind::Integer);
        QCOMPARE(members.row(1).at(1), CellValue::integer(12));
        QCOMPARE(members.row(1).at(2), CellValue::text("Anna"));
        // Columns 3 to 7 are the optional texts. An absent one may be written as no cell or as a
        // cell with empty text, and both are accepted.
        for (int c = 3; c < 8; ++c)
            QVERIFY2(!members.row(1).at(c).hasValue() || members.row(1).at(c) == CellValue::text(""),
                qPrintable(QString::number(c)));

        const Sheet families = reader.readSheet("MemberFamilies");
        // The header, Ben and the orphan: a family member without a member is still exported and
        // not dropped silently.
        QCOMPARE(families.rowCount(), 3);
        QCOMPARE(families.row(1).at(1), CellValue::integer(12));
        QCOMPARE(families.row(1).at(2), CellValue::integer(1201));
        QCOMPARE(families.row(2).at(1), CellValue::integer(0)); // the member is gone
        QCOMPARE(reader.readSheet("Relationships").rowCount(), 1);

        // That orphan comes back as the one error of a restore.
        const ImportResult result = restore(AppDatabase::inMemory(), m_dir.filePath("typed.xlsx"));
        // Row numbers in messages count the records and leave out the header, so the orphan, third
        // row of the sheet, is row 2.
        QCOMPARE(result.errors, QStringList{"MemberFamilies row 2: Member code 0 not found."});
        QCOMPARE(result.imported, 3);
    }

    void emptyDatabaseExportsHeadersOnly()
    {
        WorkbookReader reader(readFile(exportTo(AppDatabase::inMemory(), "empty.xlsx")));
        QCOMPARE(reader.sheetNames(), QStringList({"Regions", "Relationships", "Members", "MemberFamilies"}));
        // The one row is the header, so an empty database still gives a file that has the four
        // sheets an import asks for.
        for (const QString& name : reader.sheetNames())
            QCOMPARE(reader.readSheet(name).rowCount(), 1);
    }

    void exportPathGetsTheExtensionUnlessItEndsInXlsx_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "backup"
                                      << "backup.xlsx";
        QTest::newRow("exact extension") << "backup.xlsx"
                                         << "backup.xlsx";
        // Upper and lower case count as different in the ending, so backup.XLSX gets a second
        // extension.
        QTest::newRow("upper-case extension") << "backup.XLSX"
                                              << "backup.XLSX.xlsx";
        QTest::newRow("other extension") << "backup.xls"
                                         << "backup.xls.xlsx";
    }

    void exportPathGetsTheExtensionUnlessItEndsInXlsx()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        m_dialogs.answers = {dir.filePath(chosen)};
        // The path that comes back is the one written, with the extension added, and not the one
        // chosen in the dialog.
        QCOMPARE(Kinfolio::waitFor(ExcelService::exportAll(AppDatabase::inMemory(), m_dialogs)), dir.filePath(written));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    }

    void cancellingTheSaveDialogWritesNothing()
    {
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // No answer was set, so the dialog is cancelled and the result is empty rather than an
        // error.
        QVERIFY(!Kinfolio::waitFor(ExcelService::exportAll(sampleDatabase(), m_dialogs)));
        QCOMPARE(m_dialogs.requests.size(), 1);
        QCOMPARE(m_dialogs.requests[0].title, QString("Save Kinfolio Backup"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    void cancellingTheOpenDialogChangesNothing()
    {
        auto db = sampleDatabase();
        const QList<qint64> before = counts(db);
        QVERIFY(!Kinfolio::waitFor(ExcelService::resetAndRestore(db, m_dialogs)));
        QVERIFY(!Kinfolio::waitFor(ExcelService::appendFromExcel(db, m_dialogs)));
        QCOMPARE(m_dialogs.requests.last().title, QString("Select Excel File to Append From"));
        QCOMPARE(counts(db), before);
    }

    void exportIntoAFolderThatCannotBeWrittenReportsAndKeepsTheFile()
    {
        // The superuser may write in any folder whatever its permissions say, so the failure this
        // test needs would not happen.
        if (geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir dir;
        const QString existing = writeFile(dir.filePath("keep.xlsx"), "the previous backup");
        // The file itself stays writable; what is taken away is the right to create or rename
        // anything in its folder, which replacing the file as a whole depends on.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        m_dialogs.answers = {existing};
        QVERIFY_THROWS_EXCEPTION(
            KinfolioError, Kinfolio::waitFor(ExcelService::exportAll(sampleDatabase(), m_dialogs)));
        // Given back before the end so that QTemporaryDir can delete the folder and what is in it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(existing), QByteArray("the previous backup"));
    }

    void exportKeepsItsTemporaryFilesBesideTheTarget()
    {
        // Nothing goes to the system's temporary folder, where a killed export would leave it behind:
        // with none there at all, the export still works.
        QTemporaryDir dir;
        // Null means that the variable was not set, which is different from set but empty, and the
        // guard below restores either state. The folder above had to be made first, since it is
        // itself created in the system's temporary folder.
        const QByteArray previous = qgetenv("TMPDIR");
        const auto restoreEnvironment = qScopeGuard([&previous] {
            if (previous.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", previous);
        });
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("no such folder")));
        m_dialogs.answers = {dir.filePath("backup.xlsx")};
        QCOMPARE(Kinfolio::waitFor(ExcelService::exportAll(sampleDatabase(), m_dialogs)), dir.filePath("backup.xlsx"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"backup.xlsx"});
        // The variable still points to a missing folder here, so reading a backup must do without
        // that folder as well.
        QCOMPARE(restore(AppDatabase::inMemory(), dir.filePath("backup.xlsx")).errors, QStringList());
    }

    void exportOntoAFullDiskSaysSoAndLeavesNothingBehind()
    {
        // A disk of 64 KB: the backup of the sample organisation does not fit on it.
        QTemporaryDir dir;
        // The mount is attempted only for the superuser, because && stops at the first false part.
        // A refused mount skips the test in the same way.
        if (geteuid() != 0 || mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("needs the superuser's right to mount a small disk");
        // The guard is declared after `dir` and therefore runs first, so the disk is gone before
        // the folder under it is removed. MNT_DETACH takes it away even if something on it is
        // still open.
        const auto unmount = qScopeGuard([&dir] { umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH); });
        // Written after the mount, so the earlier backup lies on the small disk and is the file
        // the export tries to replace.
        const QString existing = writeFile(dir.filePath("keep.xlsx"), "the previous backup");
        auto db = sampleDatabase();
        db->run([](DbSession& s) {
              // Texts that do not compress, so that the workbook needs more room than the disk has.
              QRandomGenerator random(7);
              // 2,000 names of 60 random letters are 120,000 letters. A letter out of 26 carries
              // about 4.7 bits, so even ideal compression needs some 70,000 bytes, more than the
              // 65,536 of the disk.
              for (int i = 0; i < 2000; ++i) {
                  QString noise;
                  for (int k = 0; k < 60; ++k)
                      noise += QChar(u'a' + random.bounded(26));
                  s.insert(RegionsCompanion::insert(noise, QStringLiteral("X%1").arg(i)));
              }
          }).waitForFinished();
        m_dialogs.answers = {existing};
        try {
            Kinfolio::waitFor(ExcelService::exportAll(db, m_dialogs));
            QFAIL("the export succeeded");
        } catch (const KinfolioError& e) {
            QCOMPARE(e.message(), "Could not save " + existing + ": the disk is full.");
        }
        QCOMPARE(readFile(existing), QByteArray("the previous backup"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"keep.xlsx"});
    }

    void exportIntoAMissingFolderReportsTheError()
    {
        // The folder is missing, so the save must fail with a message that tells the user which
        // file was meant.
        m_dialogs.answers = {m_dir.filePath("no/such/folder/backup.xlsx")};
        try {
            Kinfolio::waitFor(ExcelService::exportAll(sampleDatabase(), m_dialogs));
            QFAIL("the export succeeded");
        } catch (const KinfolioError& e) {
            QVERIFY2(e.message().contains("backup.xlsx"), qPrintable(e.message()));
        }
    }

    void appendingTheSameFileTwiceSkipsEverythingTheSecondTime()
    {
        auto source = sampleDatabase();
        const QString file = exportTo(source, "twice.xlsx");
        const QList<qint64> n = counts(source);
        const qint64 total = n[0] + n[1] + n[2] + n[3];

        auto target = AppDatabase::inMemory();
        const ImportResult first = append(target, file);
        // The target is empty, so the first append takes in every record. On the second the codes
        // are found to be there already, which counts as skipped and not as an error.
        QCOMPARE(first, (ImportResult{int(total), 0, {}}));
        QCOMPARE(m_dialogs.requests.last().title, QString("Select Excel File to Append From"));
        const ImportResult second = append(target, file);
        QCOMPARE(second, (ImportResult{0, int(total), {}}));
        // The content equals the source after two appends, so the second one added no duplicates.
        QCOMPARE(contentOf(target), contentOf(source));
    }

    void filesWithoutTheFourSheetsChangeNothing_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::addColumn<QStringList>("sheetNames");
        QTest::addColumn<QString>("message");
        const QStringList lowerRegions{"regions", "Relationships", "Members", "MemberFamilies"};
        const QStringList noFamilies{"Regions", "Relationships", "Members"};
        // Sheet names must match in case too: a sheet called regions is reported as a missing
        // Regions.
        QTest::newRow("append, lower-case regions") << false << lowerRegions << "Invalid file. Missing sheets: Regions";
        QTest::newRow("restore, lower-case regions")
            << true << lowerRegions << "Invalid backup file. Missing sheets: Regions";
        QTest::newRow("restore, no MemberFamilies")
            << true << noFamilies << "Invalid backup file. Missing sheets: MemberFamilies";
        // The missing sheets are listed in the order of a backup, not in the order of the file.
        QTest::newRow("restore, only one sheet")
            << true << QStringList{"Members"}
            << "Invalid backup file. Missing sheets: Regions, Relationships, MemberFamilies";
    }

    void filesWithoutTheFourSheetsChangeNothing()
    {
        QFETCH(bool, restoring);
        QFETCH(QStringList, sheetNames);
        QFETCH(QString, message);
        Workbook w = backup({{1, "North", "N"}}, {{1, "HD", "Head"}}, {{1, 5, "Anna"}}, {{1, 5, 501, "Ben"}});
        QList<SheetPart> kept;
        // Sheets are matched without regard to case but keep the spelling from the row. That turns
        // Regions into regions with its content unchanged, and leaves out sheets the row does not
        // list.
        for (int i = 0; i < w.sheets.size(); ++i)
            for (const QString& name : sheetNames)
                if (name.compare(w.sheets[i].name, Qt::CaseInsensitive) == 0)
                    kept.append({name, w.sheets[i].xml});
        w.sheets = kept;
        const QString file = writeFile(m_dir.filePath("partial.xlsx"), w.build());

        auto db = sampleDatabase();
        const QStringList before = contentOf(db);
        const ImportResult result = restoring ? restore(db, file) : append(db, file);
        // A file without the sheets gives a normal result with one error in it, not an exception.
        // Callers can recognise it with isMissingSheetsResult().
        QCOMPARE(result, (ImportResult{0, 0, {message}}));
        QVERIFY(ExcelService::isMissingSheetsResult(result));
        QCOMPARE(contentOf(db), before);
    }

    void blankRowsCountNowhereAndRowsWithBlankKeysArePassedOver()
    {
        // Passed over are two regions (blank name, no code), one relationship (empty text), three
        // members (code 0, the text 12.0, an empty name) and two family members (code 0, an empty
        // name): eight in all. The code " 8 " is text too, but is accepted once the blanks are
        // trimmed, so Carl is in and Dora finds him.
        Workbook w = backup({{1, "North", "N"}, {}, {3, "  ", "S"}, {4, "West", QVariant()}, {5, "East", "E"}},
            {{1, "HD", "Head"}, {2, "SO", ""}},
            {{1, 0, "No code"}, {2, "12.0", "Text code"}, {3, 7, ""}, {4, " 8 ", "Carl"}},
            {{1, 8, 0, "No code"}, {2, 8, 801, ""}, {3, 8, 802, "Dora", "5/1/1990", "555", "DA"}});
        auto db = AppDatabase::inMemory();
        const ImportResult result = restore(db, writeFile(m_dir.filePath("blanks.xlsx"), w.build()));
        // The blank row is not in the count; the eight rows with values but blank keys are passed over.
        QCOMPARE(result, (ImportResult{5, 0, {}, 8}));
        QCOMPARE(result.summaryLine(), QString("5 records imported, 0 skipped, 0 errors, 8 passed over"));
        // The date 5/1/1990 comes out as 1990-01-05, so the day is read before the month.
        QCOMPARE(contentOf(db),
            QStringList({"region|North|N", "region|East|E", "relationship|HD|Head",
                "member|8|Carl|null|null|null|null|null", "family|8|802|Dora|1990-01-05|555|DA"}));
    }

    void restoreKeepsTheFirstOfTwoEqualCodesAndReportsTheSecond_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("content");
        const QString anna = "member|5|Anna|null|null|null|null|null";
        // The third row of the sheet is good and must still go in after the second was refused, so
        // one repeated code does not end the restore.
        QTest::newRow("Regions")
            << backup({{1, "North", "N"}, {2, "Northern", "N"}, {3, "South", "S"}}, {}, {}, {}).build()
            << "Regions row 2: A region with code N already exists." << QStringList{"region|North|N", "region|South|S"};
        QTest::newRow("Relationships")
            << backup({}, {{1, "HD", "Head"}, {2, "HD", "Husband"}, {3, "SO", "Son"}}, {}, {}).build()
            << "Relationships row 2: A relationship with code HD already exists."
            << QStringList{"relationship|HD|Head", "relationship|SO|Son"};
        QTest::newRow("Members") << backup({}, {}, {{1, 5, "Anna"}, {2, 5, "Annette"}, {3, 6, "Ben"}}, {}).build()
                                 << "Members row 2: A member with code 5 already exists."
                                 << QStringList{anna, "member|6|Ben|null|null|null|null|null"};
        QTest::newRow("MemberFamilies") << backup({}, {}, {{1, 5, "Anna"}},
            {{1, 5, 501, "Carl"}, {2, 5, 501, "Carla"},
                {3, 5, 502, "Dora"}}).build()
                                        << "MemberFamilies row 2: A family member with code 501 already exists."
                                        << QStringList{anna, "family|5|501|Carl|null|null|null",
                                               "family|5|502|Dora|null|null|null"};
    }

    void restoreKeepsTheFirstOfTwoEqualCodesAndReportsTheSecond()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        QFETCH(QStringList, content);
        // The database starts with the sample records. The exact comparison at the end therefore
        // also shows that none of them outlived the restore.
        auto db = sampleDatabase();
        const ImportResult result = restore(db, writeFile(m_dir.filePath("twice.xlsx"), file));
        // Each line of the expected content stands for one record, so their number is the number
        // of rows imported.
        QCOMPARE(result, (ImportResult{int(content.size()), 0, {error}}));
        QCOMPARE(contentOf(db), content);
    }

    void anAppendStoppedByABusyCommitKeepsNoneOfItsBatch()
    {
        // The commit of the rows fails as busy and leaves their transaction open: they are dropped,
        // as the message says, and not committed later by a second try.
        auto db = AppDatabase::inMemory();
        db->insert(RegionsCompanion::insert("North", "N")).waitForFinished();
        const QStringList before = contentOf(db);
        const QString file = writeFile(m_dir.filePath("busy-commit.xlsx"),
            backup({{1, "South", "S"}}, {{1, "HD", "Head"}}, {{1, 5, "Anna"}}, {{1, 5, 501, "Carl"}}).build());
        // Set after the first region is stored and directly before the append, so that the failing
        // commit is the append's own.
        BulkWriter::_failNextCommitAsBusy();
        try {
            append(db, file);
            QFAIL("the append went through");
        } catch (const StorageError& e) {
            QCOMPARE(e.cause(), StorageError::Cause::Locked);
            // The four rows had been inserted when the commit failed, but they count as not
            // imported, since the count must agree with what the database keeps.
            QVERIFY2(e.message().contains("Kept from before it stopped: 0 records imported"), qPrintable(e.message()));
        }
        QCOMPARE(contentOf(db), before);
    }

    void familyRowsFindTheirMemberByCode()
    {
        // Row 1: blank member code; row 2: an unknown member whose person already exists; row 3: fine.
        Workbook w = backup(
            {}, {}, {{1, 5, "Anna"}}, {{1, QVariant(), 601, "Nobody's"}, {2, 99, 501, "Known"}, {3, 5, 502, "Ben"}});
        const QString file = writeFile(m_dir.filePath("families.xlsx"), w.build());

        auto db = AppDatabase::inMemory();
        // Anna and the person with code 501 exist beforehand. The append therefore skips Anna's
        // row and family row 2, and Ben is its one import. The restore empties the tables first
        // and then imports Anna and Ben, while code 501 has no member 99 to belong to.
        db->run([](DbSession& s) {
              const qint64 id = s.insert(MembersCompanion::insert(5, "Anna"));
              s.insert(MemberFamiliesCompanion::insert(id, 501, "Known"));
          }).waitForFinished();
        // Append checks for the person before it looks for the member: row 2 is skipped.
        QCOMPARE(append(db, file), (ImportResult{1, 2, {"MemberFamilies row 1: Member code 0 not found."}}));
        // Restore has no such check: row 2 is looked up and not found.
        QCOMPARE(restore(db, file),
            (ImportResult{2, 0,
                {"MemberFamilies row 1: Member code 0 not found.",
                    "MemberFamilies row 2: Member code 99 not found."}}));
    }

    void appendReportsAFailedRowAndKeepsAllOthers()
    {
        // Enough rows to span several commits, one of which the database refuses.
        QList<QVariantList> regions;
        // Row 1700 of the 2,500 carries the code that the trigger below refuses, with good rows
        // before and after it in the file.
        for (int i = 1; i <= 2500; ++i)
            regions.append({i, QStringLiteral("Region %1").arg(i),
                i == 1700 ? QStringLiteral("BAD") : QStringLiteral("R%1").arg(i)});
        const QString file = writeFile(m_dir.filePath("refused.xlsx"), backup(regions, {}, {}, {}).build());
        auto db = AppDatabase::inMemory();
        db->run([](DbSession& s) {
              // RAISE(ABORT) undoes the one INSERT and leaves the transaction open, so the rows
              // around it can still be committed. A temporary trigger belongs to this connection
              // and goes away with it.
              s.connection().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON regions WHEN NEW.region_code = 'BAD' "
                                     "BEGIN SELECT RAISE(ABORT, 'that code is refused'); END");
          }).waitForFinished();
        QCOMPARE(append(db, file), (ImportResult{2499, 0, {"Regions row 1700: that code is refused"}}));
        QCOMPARE(counts(db), QList<qint64>({2499, 0, 0, 0}));
        // The second time the 2,499 stored rows are skipped, while the refused one is tried again
        // and gives the same error.
        QCOMPARE(append(db, file), (ImportResult{0, 2499, {"Regions row 1700: that code is refused"}}));
    }

    void aFullDiskStopsTheAppendOnceWithWhatWasKept()
    {
        // Enough rows for several commits; the database runs out of room after the first.
        QList<QVariantList> regions;
        for (int i = 1; i <= 3000; ++i)
            regions.append({i, QStringLiteral("Region %1 ").arg(i) + QString(300, u'r'), QStringLiteral("R%1").arg(i)});
        const QString file = writeFile(m_dir.filePath("full.xlsx"), backup(regions, {}, {}, {}).build());
        auto db = AppDatabase::inMemory();
        db->run([](DbSession& s) {
              // The limit is set in pages, so the room for the rows is worked out from the page
              // size. With pages of 4,096 bytes, 1500 * 340 / 4096 allows 124 pages more than are
              // in use now; 340 bytes is roughly one row with its name of over 300 characters.
              const qint64 pages = s.connection().query("PRAGMA page_count").first().requiredInt("page_count");
              const qint64 pageSize = s.connection().query("PRAGMA page_size").first().requiredInt("page_size");
              // Room for about 1500 of the rows.
              s.connection().execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 1500 * 340 / pageSize));
          }).waitForFinished();
        try {
            append(db, file);
            QFAIL("the append went through");
        } catch (const StorageError& e) {
            // Space runs out at around row 1,500, after the first thousand was committed. The rows
            // inserted since then are rolled back and are not counted, which gives exactly 1,000.
            // The append stops there and does not report an error for each of the rows that
            // remain.
            QCOMPARE(e.cause(), StorageError::Cause::DiskFull);
            QVERIFY2(e.message().startsWith("The append was stopped. The disk is full"), qPrintable(e.message()));
            // Exactly what the commits kept is reported, and it is all there.
            QVERIFY2(e.message().endsWith("Kept from before it stopped: 1000 records imported, 0 skipped, 0 errors."),
                qPrintable(e.message()));
        }
        QCOMPARE(counts(db), QList<qint64>({1000, 0, 0, 0}));
    }

    void aLockedDatabaseStopsAppendAndRestoreAtOnce_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("append") << false;
        QTest::newRow("restore") << true;
    }

    void aLockedDatabaseStopsAppendAndRestoreAtOnce()
    {
        QFETCH(bool, restoring);
        const QString path = m_dir.filePath(QStringLiteral("locked-%1.db").arg(restoring));
        auto db = AppDatabase::file([path] { return path; }, std::chrono::milliseconds(50));
        db->transaction([](DbSession& s) { SampleData::seed(s); }).waitForFinished();
        // The backup and the lines for comparison are made before the other connection takes its
        // lock.
        const QString file = exportTo(db, QStringLiteral("locked-%1.xlsx").arg(restoring));
        const QStringList before = contentOf(db);

        // Another program writes to the file and does not let go.
        auto other = AppDatabase::file([path] { return path; });
        // Two signals between the threads: `started` says that the other transaction has written,
        // and `release` lets it finish. They are shared pointers because a promise cannot be
        // copied, and both the test and the other thread need it.
        auto started = std::make_shared<std::promise<void>>();
        auto release = std::make_shared<std::promise<void>>();
        QFuture<void> holding = other->transaction([started, release](DbSession& s) {
            s.insert(RegionsCompanion::insert("Other", "OTHER"));
            // Sent after the insert and not before it, because SQLite takes the lock for writing
            // at the first write of a transaction. The import must not begin until that lock is
            // held.
            started->set_value();
            release->get_future().wait();
        });
        started->get_future().wait();
        {
            // Let go however this block is left, so that a failed check fails the test instead of
            // leaving the other program's transaction (and this test) waiting for ever.
            const auto letGo = qScopeGuard([release] { release->set_value(); });
            try {
                restoring ? restore(db, file) : append(db, file);
                QFAIL("the import went through");
            } catch (const StorageError& e) {
                QCOMPARE(e.cause(), StorageError::Cause::Locked);
                QVERIFY2(e.message().contains("locked"), qPrintable(e.message()));
                QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            }
        }
        // The other transaction has to be committed before the content is read, or its row might
        // not be there yet.
        holding.waitForFinished();
        QStringList after = contentOf(db);
        // Removing the other program's region must succeed, which shows that its write went
        // through undisturbed. What is left must be the content from before.
        QVERIFY(after.removeOne("region|Other|OTHER"));
        QCOMPARE(after, before);
    }

    void restoreRollsBackWhenAnErrorEscapesTheRows()
    {
        auto db = sampleDatabase();
        const QString file = exportTo(db, "rollback.xlsx");
        const QStringList before = contentOf(db);
        db->run([](DbSession& s) {
              // RAISE(ABORT) undoes just the DELETE that fired the trigger and leaves the earlier
              // ones in place, so the old content comes back only if the restore rolls back its
              // whole transaction. The trigger is made after the export and the reading of the
              // content.
              s.connection().execute("CREATE TEMP TRIGGER refuse BEFORE DELETE ON relationships "
                                     "BEGIN SELECT RAISE(ABORT, 'relationships are locked'); END");
          }).waitForFinished();
        try {
            restore(db, file);
            QFAIL("the restore succeeded");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains("relationships are locked"), qPrintable(e.message()));
        }
        QCOMPARE(contentOf(db), before); // families and members deleted before the failure are back
    }

    void unreadableFilesLeaveTheDatabaseUntouched_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("not a workbook") << QByteArray("id;name\n1;North\n");
        QTest::newRow("empty file") << QByteArray();
        Workbook hostile = backup({{1, "North", "N"}}, {}, {}, {});
        // A worksheet ends at row 1,048,576, and this row is one beyond that. It stands in the
        // last sheet while the first has a good region, so the file must be read to the end before
        // anything is changed.
        hostile.sheets[3].xml = sheetXml(R"(<row r="1048577"><c><v>1</v></c></row>)");
        QTest::newRow("absurd row in the last sheet") << hostile.build();
        Workbook entities = backup({{1, "North", "N"}}, {}, {}, {});
        // Puts a document type in front of the sheet's root element in place of what stood there.
        // The entity is declared but not used, so the declaration alone must be enough for a
        // refusal.
        entities.sheets[1].xml = "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>"
            + entities.sheets[1].xml.mid(entities.sheets[1].xml.indexOf("<worksheet"));
        QTest::newRow("entity declarations") << entities.build();
    }

    void unreadableFilesLeaveTheDatabaseUntouched()
    {
        QFETCH(QByteArray, file);
        const QString path = writeFile(m_dir.filePath("hostile.xlsx"), file);
        auto db = sampleDatabase();
        const QStringList before = contentOf(db);
        // Restore and append must both throw here, unlike for a workbook that merely lacks sheets,
        // where they return a result with an error.
        QVERIFY_THROWS_EXCEPTION(KinfolioError, restore(db, path));
        QVERIFY_THROWS_EXCEPTION(KinfolioError, append(db, path));
        QCOMPARE(contentOf(db), before);
    }

    void resetDeletesAllData()
    {
        auto db = sampleDatabase();
        // Needs no dialog and no file, so there is no answer to set.
        Kinfolio::waitFor(ExcelService::resetAllData(db));
        QCOMPARE(counts(db), QList<qint64>({0, 0, 0, 0}));
    }
};

QTEST_GUILESS_MAIN(TestExcelService)
#include "tst_excel_service.moc"
