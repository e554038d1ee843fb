/*
 * Seeds an in-memory database with SampleData::seed and checks the rows that come back: their
 * counts and order, the member details, the make-up of the families and the codes that follow
 * them. initTestCase seeds and reads once, and the tests then share that snapshot in m_data. m_db
 * is kept as well because the next family code is asked of the database itself. The last test
 * seeds a second database and compares it with the snapshot.
 */
#include "database/app_database.h"
#include "sample_data/sample_data.h"

#include <QSet>
#include <QtTest>

namespace {

struct Everything
{
    QList<Region> regions;
    QList<Relationship> relationships;
    QList<Member> members;
    QList<MemberFamily> families;
};

Everything seededAndRead(AppDatabase& db)
{
    // Seeding runs in one transaction and is waited for, so the read below finds the complete
    // data.
    db.transaction([](DbSession& s) { SampleData::seed(s); }).waitForFinished();
    return db
        .run([](DbSession& s) {
            // The braces fill Everything by position, so these reads must keep the order of its
            // fields.
            return Everything{
                s.select<Region>(), s.select<Relationship>(), s.select<Member>(), s.select<MemberFamily>()};
        })
        .result();
}

} // namespace

class TestSampleData : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<AppDatabase> m_db = AppDatabase::inMemory();
    Everything m_data;

private Q_SLOTS:
    void initTestCase() { m_data = seededAndRead(*m_db); }

    void countsAndOrder()
    {
        QCOMPARE(m_data.relationships.size(), 10);
        QCOMPARE(m_data.regions.size(), 5);
        QCOMPARE(m_data.members.size(), 20);
        QCOMPARE(m_data.families.size(), 84);
        QCOMPARE(m_data.relationships.first(), (Relationship{1, "HD", "Head of Family"}));
        QCOMPARE(m_data.relationships.last(), (Relationship{10, "MO", "Mother"}));
        QCOMPARE(m_data.regions.first(), (Region{1, "North", "N"}));
        QCOMPARE(m_data.regions.last(), (Region{5, "Central", "C"}));
        for (int k = 1; k <= 20; ++k)
            QCOMPARE(m_data.members[k - 1].memberCode, qint64(k));
    }

    void membersFollowTheRegionCycleAndShapes()
    {
        const QStringList cycle = {"C", "N", "S", "E", "W"};
        QSet<QString> firstNames;
        QHash<QString, int> perRegion;
        for (const Member& m : m_data.members) {
            const int k = int(m.memberCode);
            // Regions repeat every five codes: member 1 gives index 0, "C", member 6 gives "C"
            // again, and member 20 gives 19 % 5 = 4, "W". Twenty members thus put four in each
            // region, as counted below.
            QCOMPARE(m.regionCode, OptionalText(cycle[(k - 1) % 5]));
            perRegion[*m.regionCode]++;
            const QStringList words = m.memberName.split(' ');
            QCOMPARE(words.size(), 2);
            firstNames.insert(words.first());
            QCOMPARE(m.phoneNumber->size(), 10);
            // The last three digits are the member code padded with zeros, so member 7 has a
            // number ending in 007.
            QVERIFY(m.phoneNumber->endsWith(QString("%1").arg(k, 3, 10, QChar('0'))));
            QCOMPARE(m.email->section('@', 0, 0), words.first().toLower());
            QVERIFY(m.email->endsWith("@example.org"));
            QVERIFY(!m.familyPhotoBase64.has_value());
            const bool eastWest = m.regionCode == "E" || m.regionCode == "W";
            QVERIFY2(m.address->endsWith(eastWest ? "PIN 600002" : "PIN 600001"), qPrintable(*m.address));
        }
        // The set drops repeats, so it reaches 20 only if no two members share a first name.
        QCOMPARE(firstNames.size(), 20);
        for (const QString& code : cycle)
            QCOMPARE(perRegion.value(code), 4);
    }

    void familiesHaveHeadsCodesPhonesAndDates()
    {
        QHash<qint64, Member> byId;
        for (const Member& m : m_data.members)
            byId.insert(m.id, m);
        QSet<QString> relationCodes;
        for (const Relationship& r : m_data.relationships)
            relationCodes.insert(r.relationCode);

        int withPhone = 0;
        QHash<QString, int> relationCount;
        for (const MemberFamily& f : m_data.families) {
            QVERIFY(byId.contains(f.memberId));
            const Member& m = byId[f.memberId];
            // A family code is the member code times 100 plus a place in the family: 203 is the
            // third person of member 2, since 203 - 200 = 3.
            const qint64 position = f.familyMemberCode - m.memberCode * 100;
            QVERIFY(position >= 1 && position <= 5);
            QVERIFY(relationCodes.contains(*f.relationCode));
            relationCount[*f.relationCode]++;
            if (f.relationCode == "HD") {
                QCOMPARE(f.familyMemberName, m.memberName);
                QCOMPARE(f.phoneNumber, m.phoneNumber);
                QCOMPARE(position, 1);
            }
            if (f.phoneNumber)
                ++withPhone;
            QVERIFY(QDate::fromString(*f.dateOfBirth, "yyyy-MM-dd").isValid());
        }
        QCOMPARE(withPhone, 60);
        // These five counts add up to 84, the number of family rows, so no other relation occurs
        // in the sample.
        QCOMPARE(relationCount.value("HD"), 20);
        QCOMPARE(relationCount.value("WI"), 20);
        QCOMPARE(relationCount.value("SO"), 27);
        QCOMPARE(relationCount.value("DA"), 16);
        QCOMPARE(relationCount.value("GS"), 1);
    }

    void childrenAreYoungerThanThoseBeforeThem()
    {
        QHash<qint64, QList<MemberFamily>> families;
        for (const MemberFamily& f : m_data.families)
            families[f.memberId].append(f);
        for (const auto& family : families) {
            // Index 0 is taken as the head and index 1 as the wife, which relies on the rows being
            // read in family order. The wife is born exactly five calendar years later.
            QCOMPARE(family[1].dateOfBirth->left(4).toInt(), family[0].dateOfBirth->left(4).toInt() + 5);
            // Starting at 2 compares the first child with the wife and each further child with the
            // one before. Comparing texts is enough because yyyy-MM-dd sorts in date order.
            for (int i = 2; i < family.size(); ++i)
                QVERIFY(*family[i].dateOfBirth > *family[i - 1].dateOfBirth);
        }
    }

    void nextCodesContinueTheFamilies_data()
    {
        QTest::addColumn<qint64>("member");
        QTest::addColumn<qint64>("expected");
        // The expected code is one past the last person: member 1 has 101 to 104, so 105 comes
        // next. Member 20 shows that the rule holds with a two-digit member code.
        QTest::newRow("four persons") << qint64(1) << qint64(105);
        QTest::newRow("five persons") << qint64(2) << qint64(206);
        QTest::newRow("three persons") << qint64(6) << qint64(604);
        QTest::newRow("last member") << qint64(20) << qint64(2005);
    }

    void nextCodesContinueTheFamilies()
    {
        QFETCH(qint64, member);
        QFETCH(qint64, expected);
        QCOMPARE(m_db->nextFamilyMemberCode(member).result(), expected);
    }

    void sameDataOnEveryRun()
    {
        // A separate database is seeded from scratch, so names, phones or dates taken from a
        // random source or the clock would show up as a difference.
        auto other = AppDatabase::inMemory();
        const Everything again = seededAndRead(*other);
        QCOMPARE(again.members, m_data.members);
        QCOMPARE(again.families, m_data.families);
    }
};

QTEST_GUILESS_MAIN(TestSampleData)
#include "tst_sample_data.moc"
