/*
 * Runs member operations against an in-memory AppDatabase: adding under a code that may be taken,
 * deleting a member with its family, and filling in missing photos. Each test builds its own
 * database through withMembers, so no rows carry over. The operations return futures, and each is
 * waited on before the next so that later reads see its writes.
 */
#include "database/app_database.h"

#include <QtTest>

namespace {

std::shared_ptr<AppDatabase> withMembers(const QList<qint64>& codes)
{
    auto db = AppDatabase::inMemory();
    for (const qint64 code : codes)
        db->insert(MembersCompanion::insert(code, QStringLiteral("Member %1").arg(code))).result();
    return db;
}

qint64 idOf(AppDatabase& db, qint64 code)
{
    // value(0) yields a default-constructed Member when no row has the code, so a missing member
    // gives that default's id instead of an out-of-range access.
    return db.select<Member>(Where::memberCode(code)).result().value(0).id;
}

QStringList familyNames(AppDatabase& db)
{
    QStringList names;
    for (const MemberFamily& f : db.select<MemberFamily>({}, Order::byFamilyMemberCode()).result())
        names.append(f.familyMemberName);
    return names;
}

} // namespace

class TestMemberOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addingKeepsEveryCodeOnce()
    {
        auto db = withMembers({7});
        QVERIFY(!db->addMemberWithNewCode(MembersCompanion::insert(7, QStringLiteral("Second seven"))).result());
        QVERIFY(db->addMemberWithNewCode(MembersCompanion::insert(8, QStringLiteral("Eight"))).result());
        QStringList names;
        for (const Member& m : db->select<Member>({}, Order::byMemberName()).result())
            names.append(QStringLiteral("%1 %2").arg(m.memberCode).arg(m.memberName));
        // Sorting is by name, so "Eight" precedes "Member 7" despite its higher code. The old name
        // beside 7 shows that the refused add neither replaced nor duplicated the row.
        QCOMPARE(names, QStringList({"8 Eight", "7 Member 7"}));
    }

    void deletingAMemberTakesOnlyItsFamily()
    {
        auto db = withMembers({1, 2});
        // Family rows refer to a member's id, not its code, so the ids are looked up while both
        // members still exist.
        const qint64 one = idOf(*db, 1);
        const qint64 two = idOf(*db, 2);
        db->insert(MemberFamiliesCompanion::insert(one, 101, QStringLiteral("wife of one"))).result();
        db->insert(MemberFamiliesCompanion::insert(one, 102, QStringLiteral("son of one"))).result();
        db->insert(MemberFamiliesCompanion::insert(two, 201, QStringLiteral("wife of two"))).result();

        db->deleteMemberWithFamily(one).waitForFinished();
        QCOMPARE(db->select<Member>().result().size(), 1);
        QCOMPARE(idOf(*db, 2), two);
        QCOMPARE(familyNames(*db), QStringList{QStringLiteral("wife of two")});
    }

    void placeholderGoesOnlyWhereNoPhotoIs()
    {
        auto db = withMembers({1, 2, 3});
        MembersCompanion own;
        own.familyPhotoBase64 = OptionalText(QStringLiteral("own"));
        db->update(own, Where::memberCode(1)).result();
        MembersCompanion empty;
        // This stores an empty but non-null text, while member 2 was inserted without a photo;
        // both must count as missing.
        empty.familyPhotoBase64 = OptionalText(QString(""));
        db->update(empty, Where::memberCode(3)).result();

        // Members 2 and 3 are filled, giving 2. The second call finds the placeholder in their
        // place and changes nothing.
        QCOMPARE(db->setPhotoWhereMissing(QStringLiteral("placeholder")).result(), 2);
        QCOMPARE(db->setPhotoWhereMissing(QStringLiteral("placeholder")).result(), 0);
        QHash<qint64, QString> photos;
        for (const Member& m : db->select<Member>().result())
            photos.insert(m.memberCode, m.familyPhotoBase64.value_or(QString()));
        QCOMPARE(photos, (QHash<qint64, QString>{{1, "own"}, {2, "placeholder"}, {3, "placeholder"}}));
    }
};

QTEST_GUILESS_MAIN(TestMemberOperations)
#include "tst_member_operations.moc"
