/*
 * Small hand-made lists of members, regions, relationships and family rows go through the
 * DirectoryRules functions, and the exact order, grouping and text that come out are compared.
 * Most tests need no database; the last one fills an in-memory one and loads it back. State shared
 * by the whole process, such as the clock override and the default locale, is changed by some
 * tests and has to be set back for the ones that follow.
 */
#include "database/app_database.h"
#include "fakes/test_records.h"
#include "services/directory/directory_rules.h"

#include <QtTest>

using namespace TestRecords;

namespace {

Region region(const QString& name, const QString& code)
{
    return {0, name, code};
}

// Keeps the order of the list, so comparing the result checks the sorting as well as who is in it.
QStringList names(const QList<Member>& members)
{
    QStringList out;
    for (const Member& m : members)
        out.append(m.memberName);
    return out;
}

} // namespace

class TestDirectoryRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at its test locations before the first test runs, away from the user's
    // own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this after each test function and each data row, even one that failed halfway,
    // so a frozen clock can't leak into the next. An empty function brings back the real time.
    void cleanup() { DirectoryClock::setOverride({}); }

    void directoryOrderIsTheReadersOrder_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("case ignored") << QStringList{"bob", "Alice", "carol"} << QStringList{"Alice", "bob", "carol"};
        // Plain code order would put "Bob" first, since 'B' (66) is below 'a' (97).
        QTest::newRow("alice before Bob")
            << QStringList{"Bob", "alice", "carol"} << QStringList{"alice", "Bob", "carol"};
        QTest::newRow("accented letters with their letter") << QStringList{"Zebedee", "Élise", "adam", "Øystein",
            "Ölaf"} << QStringList{"adam", "Élise", "Ölaf", "Øystein", "Zebedee"};
        // Letters decide before accents: s before z puts "Éliza" last, a before e puts "Elisa"
        // first, and only "Elise" and "Élise", equal by letter, are left for the accent to settle.
        QTest::newRow("accents only after the letters")
            << QStringList{"Élise", "Elise", "Elisa", "Éliza"} << QStringList{"Elisa", "Elise", "Élise", "Éliza"};
        // With case ignored altogether, a stable sort would leave "Bob" and "bob" as they came in.
        // This row and the next feed both orders and expect the small letter first each time.
        QTest::newRow("case only after the letters, whatever the input order")
            << QStringList{"Bob", "bob", "Bo"} << QStringList{"Bo", "bob", "Bob"};
        QTest::newRow("the same, reversed") << QStringList{"bob", "Bob", "Bo"} << QStringList{"Bo", "bob", "Bob"};
        // The apostrophe counts as a character; if it were skipped, "'t Hooft" would sort under t,
        // after "anna".
        QTest::newRow("digits and punctuation first")
            << QStringList{"anna", "'t Hooft", "7 Oaks"} << QStringList{"'t Hooft", "7 Oaks", "anna"};
        QTest::newRow("scripts in their own order")
            << QStringList{"ശ്രീ", "Ravi", "ராம்", "Ёлка", "Яна"} << QStringList{"Ravi", "Ёлка", "Яна", "ராம்", "ശ്രീ"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }

    void directoryOrderIsTheReadersOrder()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        QList<Member> members;
        for (const QString& name : input)
            members.append(member(members.size() + 1, members.size() + 1, name));
        QCOMPARE(names(DirectoryRules::directoryOrder(members)), expected);
        // The members go in unsorted, so tocRows must apply the directory order itself. Checking
        // the size first keeps at(i) below within range.
        QCOMPARE(DirectoryRules::tocRows(members, {}).size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(DirectoryRules::tocRows(members, {}).at(i).name, expected.at(i));
            // Numbers follow the sorted position from 1, not the id or code, which were given out
            // in input order.
            QCOMPARE(DirectoryRules::tocRows(members, {}).at(i).number, i + 1);
        }
    }

    void regionsAndGroupsFollowTheRules()
    {
        const QList<Region> regions = {region("beta", "B"), region("Alpha", "A"), region("Empty", "E")};
        const QList<Member> members = {
            member(1, 1, "zed", QStringLiteral("B")),
            member(2, 2, "Yan", QStringLiteral("A")),
            member(3, 3, "carol"),
            member(4, 4, "bob", QStringLiteral("GONE")),
            member(5, 5, "amy", QStringLiteral("a")), // codes match exactly: "a" is no region
            member(6, 6, "Abe", QStringLiteral("B")),
        };
        QCOMPARE(DirectoryRules::regionOrder(regions).first().regionName, QString("Alpha"));

        // "Yan" goes to Alpha, "zed" and "Abe" to beta. The other three end up unassigned for
        // different reasons: "carol" has no code, the code of "bob" matches no region, and that of
        // "amy" differs in case.
        const QList<RegionGroup> groups = DirectoryRules::regionGroups(members, regions);
        QCOMPARE(groups.size(), 3); // the empty region has no group
        QCOMPARE(groups[0].title, QString("Alpha"));
        QCOMPARE(names(groups[0].members), QStringList({"Yan"}));
        QCOMPARE(groups[1].title, QString("beta"));
        // Members inside a group are in directory order too: "zed" came first in the input.
        QCOMPARE(names(groups[1].members), QStringList({"Abe", "zed"}));
        QVERIFY(groups[2].isUnassigned());
        QCOMPARE(groups[2].title, QString("Unassigned"));
        QCOMPARE(names(groups[2].members), QStringList({"amy", "bob", "carol"}));
        QCOMPARE(DirectoryRules::groupTocTitle(groups[2]), QString("Unassigned — Members"));
        QCOMPARE(DirectoryRules::groupTocTitle(groups[0]), QString("Alpha — Members"));

        // Unassigned stays last even when a region sorts after the word.
        const QList<RegionGroup> withZone = DirectoryRules::regionGroups(
            {member(1, 1, "a"), member(2, 2, "b", QStringLiteral("Z"))}, {region("Zone", "Z")});
        QCOMPARE(withZone.size(), 2);
        QCOMPARE(withZone[0].title, QString("Zone"));
        QVERIFY(withZone[1].isUnassigned());

        // Everyone assigned: no Unassigned group. No regions at all: only Unassigned.
        QVERIFY(!DirectoryRules::regionGroups({member(1, 1, "b", QStringLiteral("Z"))}, {region("Zone", "Z")})
                     .last()
                     .isUnassigned());
        const QList<RegionGroup> noRegions = DirectoryRules::regionGroups(members, {});
        QCOMPARE(noRegions.size(), 1);
        // Members who carry a region code are kept as well when there is no region to match it.
        QCOMPARE(noRegions[0].members.size(), members.size());
        // Without members there is no group at all, not even Unassigned.
        QVERIFY(DirectoryRules::regionGroups({}, regions).isEmpty());
    }

    void tocRowsCarryRegionNamesAndBlanks()
    {
        const QList<Region> regions = {region("North", "N"), region("North again", "N")};
        Member withAll = member(1, 10, "Bob", QStringLiteral("N"), QStringLiteral("Oak"));
        withAll.phoneNumber = QStringLiteral("555");
        // The codes 10, 11 and 12 don't appear in the cells; the first cell is the row number
        // after sorting, so "alice", entered second, gets 1. Her code "X" matches no region and
        // leaves that cell blank.
        const QList<TocRow> rows = DirectoryRules::tocRows(
            {withAll, member(2, 11, "alice", QStringLiteral("X")), member(3, 12, "carl")}, regions);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].cells(), QStringList({"1", "alice", "", "", ""}));
        QCOMPARE(rows[1].cells(), QStringList({"2", "Bob", "Oak", "555", "North"})); // first region with the code
        QCOMPARE(rows[2].cells(), QStringList({"3", "carl", "", "", ""}));
        // The headers stand in the same order as the cells of a row, so a column moved in one has
        // to move in the other.
        QCOMPARE(DirectoryRules::tocHeaders(), QStringList({"#", "Name", "Family Name", "Phone", "Region"}));
    }

    void familiesAreOrderedByCodeAndMatchedById()
    {
        const Member m = member(5, 7, "Ann");
        // The first number of a family row is the member id it points to and the second its own
        // code. Ann has id 5 and code 7, and a row exists for each, so matching on the wrong
        // number would show.
        const QList<MemberFamily> rows
            = {familyRow(5, 12), familyRow(5, 3), familyRow(7, 1), familyRow(99, 2), familyRow(5, 7)};
        QList<qint64> codes;
        for (const MemberFamily& f : DirectoryRules::familyOf(m, rows))
            codes.append(f.familyMemberCode);
        QCOMPARE(codes, QList<qint64>({3, 7, 12})); // the row with memberId 7 (the member's code) is not hers

        const auto byMember = DirectoryRules::familiesByMember(rows);
        // The map built once for all rows must give the same list, in the same order, as the
        // lookup for a single member.
        QCOMPARE(byMember.value(5), DirectoryRules::familyOf(m, rows));
        QCOMPARE(byMember.value(99).size(), 1); // an orphan row belongs to no member that is listed
    }

    void labelsFollowTheFormat_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<OptionalText>("input");
        // The two formats differ only when there is nothing to show: the PDF leaves the text
        // empty, the HTML puts a dash.
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("html");
        const OptionalText none;
        QTest::newRow("known relation") << "relation" << OptionalText("WI") << "Wife"
                                        << "Wife";
        // A code without a relationship is shown as it stands rather than dropped, so the reader
        // still sees what was stored.
        QTest::newRow("unknown relation") << "relation" << OptionalText("XYZ") << "XYZ"
                                          << "XYZ";
        QTest::newRow("relation code is case-sensitive") << "relation" << OptionalText("wi") << "wi"
                                                         << "wi";
        QTest::newRow("null relation") << "relation" << none << ""
                                       << "—";
        QTest::newRow("iso date") << "dob" << OptionalText("1990-03-05") << "05-Mar"
                                  << "05-Mar";
        // Only the date part counts; the late hour doesn't move the day, and the year is left out.
        QTest::newRow("iso date-time") << "dob" << OptionalText("1990-12-31T23:15:00") << "31-Dec"
                                       << "31-Dec";
        QTest::newRow("date with space time") << "dob" << OptionalText("2001-07-09 08:00") << "09-Jul"
                                              << "09-Jul";
        // Day-first text is not guessed at; it counts as no date.
        QTest::newRow("not iso") << "dob" << OptionalText("05/03/1990") << ""
                                 << "—";
        QTest::newRow("slashes in iso places") << "dob" << OptionalText("1990/03/05") << ""
                                               << "—";
        // The day is not rolled over into March.
        QTest::newRow("impossible day") << "dob" << OptionalText("1990-02-30") << ""
                                        << "—";
        // A valid date at the start isn't enough; what follows has to be a time.
        QTest::newRow("date then junk") << "dob" << OptionalText("1990-03-05xyz") << ""
                                        << "—";
        QTest::newRow("empty date") << "dob" << OptionalText("") << ""
                                    << "—";
        QTest::newRow("null date") << "dob" << none << ""
                                   << "—";
    }

    void labelsFollowTheFormat()
    {
        QFETCH(QString, kind);
        QFETCH(OptionalText, input);
        QFETCH(QString, pdf);
        QFETCH(QString, html);
        // "WI" is listed twice and the rows expect "Wife", so the first entry with a code wins.
        const QList<Relationship> relationships = {{1, "HD", "Head"}, {2, "WI", "Wife"}, {3, "WI", "Second"}};
        // The user's locale must not change the English month names.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        for (auto [format, expected] : {std::pair{DirectoryFormat::Pdf, pdf}, std::pair{DirectoryFormat::Html, html}}) {
            const QString got = kind == "relation" ? DirectoryRules::relationLabel(input, relationships, format)
                                                   : DirectoryRules::dobShort(input, format);
            QCOMPARE(got, expected);
        }
        QLocale::setDefault(QLocale::c());
    }

    void familyLineAndRegionName_data()
    {
        QTest::addColumn<OptionalText>("familyName");
        QTest::addColumn<QString>("line");
        QTest::newRow("family name") << OptionalText("Oakwood") << "Oakwood (12)";
        // An empty name and a missing one give the same line, with no space left in front of the
        // bracket.
        QTest::newRow("empty family name") << OptionalText("") << "(12)";
        QTest::newRow("null family name") << OptionalText() << "(12)";
    }

    void familyLineAndRegionName()
    {
        QFETCH(OptionalText, familyName);
        QFETCH(QString, line);
        // The number in brackets is the member's code, 12, not the id, 1.
        QCOMPARE(DirectoryRules::familyLine(member(1, 12, "x", std::nullopt, familyName)), line);
        QCOMPARE(DirectoryRules::familyLine(member(1, 7, "x", std::nullopt, QStringLiteral(""))), QString("(7)"));
        const QList<Region> regions = {region("North", "N")};
        QCOMPARE(DirectoryRules::regionName(QStringLiteral("N"), regions), QString("North"));
        // Region codes match by exact case, and a code that isn't found gives an empty name, as a
        // missing code does.
        QCOMPARE(DirectoryRules::regionName(QStringLiteral("n"), regions), QString());
        QCOMPARE(DirectoryRules::regionName(std::nullopt, regions), QString());
    }

    // The name functions take the time as an argument, so one reading of the clock can stamp them
    // all. In the HTML names "é" becomes "e" and "&" becomes "and", while each space, apostrophe
    // or slash becomes its own underscore: " / " turns into three.
    void namesAndStampsUseTheInjectedClock()
    {
        DirectoryClock::setOverride([] { return QDateTime(QDate(2024, 3, 5), QTime(23, 59)); });
        const QDateTime now = DirectoryClock::now();
        QCOMPARE(DirectoryRules::pdfFileName(DirectoryVariant::WholeOrganization, now),
            QString("MemberDirectory_20240305.pdf"));
        QCOMPARE(DirectoryRules::pdfFileName(DirectoryVariant::Regionwise, now),
            QString("RegionwiseDirectory_20240305.pdf"));
        // Two spaces give two underscores; runs are not merged.
        QCOMPARE(DirectoryRules::htmlBaseName("St Mary  Parish", DirectoryVariant::WholeOrganization, now),
            QString("St_Mary__Parish_Directory_20240305"));
        QCOMPARE(DirectoryRules::htmlBaseName("My Organization", DirectoryVariant::Regionwise, now),
            QString("My_Organization_RegionwiseDirectory_20240305"));
        // Safe to upload: no '&', no accents, no characters a web address would have to escape.
        QCOMPARE(DirectoryRules::htmlBaseName(
                     QStringLiteral("Saint Jos\u00e9 & Paul's / 2"), DirectoryVariant::WholeOrganization, now),
            QString("Saint_Jose_and_Paul_s___2_Directory_20240305"));
        QCOMPARE(DirectoryRules::footerDate(now), QString("05 Mar 2024"));
        DirectoryClock::setOverride({});
        // The two clock readings happen at slightly different moments, hence a margin of under 5
        // seconds instead of equality.
        QVERIFY(qAbs(DirectoryClock::now().secsTo(QDateTime::currentDateTime())) < 5);
    }

    void loadReadsEveryRowOfTheFourTables()
    {
        auto db = AppDatabase::inMemory();
        db->transaction([](DbSession& s) {
              s.insert(RegionsCompanion::insert(QStringLiteral("North"), QStringLiteral("N")));
              s.insert(RelationshipsCompanion::insert(QStringLiteral("HD"), QStringLiteral("Head")));
              // The member goes in before its family rows because they need the id that this
              // insert returns.
              const qint64 id = s.insert(MembersCompanion::insert(3, QStringLiteral("Ann")));
              s.insert(MemberFamiliesCompanion::insert(id, 301, QStringLiteral("Ann")));
              // No member has this id. The row is there to show that loading doesn't filter by
              // member.
              s.insert(MemberFamiliesCompanion::insert(id + 50, 9901, QStringLiteral("Orphan")));
          }).waitForFinished();
        // The transaction above was waited for, so its rows are in place before load starts;
        // result() then blocks until the data is read.
        const DirectoryData data = DirectoryRules::load(*db).result();
        QCOMPARE(data.members.size(), 1);
        QCOMPARE(data.memberFamilies.size(), 2);
        QCOMPARE(data.relationships.size(), 1);
        QCOMPARE(data.regions.size(), 1);
        // Two family rows were loaded but one matches: the orphan drops out here, in the lookup,
        // not while loading.
        QCOMPARE(DirectoryRules::familyOf(data.members.first(), data.memberFamilies).size(), 1);
    }
};

// Runs with a QCoreApplication and no window system, which is enough since nothing here draws.
QTEST_GUILESS_MAIN(TestDirectoryRules)
#include "tst_directory_rules.moc"
