/*
 * Makes directories and supplements one after another from an in-memory database and checks what
 * is recorded about them and which families carry a mark. A generation stores an edition, and the
 * next one compares the families with the edition before it, so the order of the calls is the
 * substance of these tests: set the day, generate, change the data, set a later day, generate
 * again. The PDF travels from the fake share sheet to a numbered file, where PdfProbe reads it
 * back.
 */
#include "core/directory/pdf_probe.h"
#include "core/photos/photo_fixtures.h"
#include "database/app_database.h"
#include "database/editions.h"
#include "fakes/fake_platform.h"
#include "services/directory/directory_pdf_service.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"

#include <QtTest>

namespace {

/// A small organisation in an in-memory database.
struct Org
{
    std::shared_ptr<AppDatabase> db = AppDatabase::inMemory();

    // Returns the id of the new row, which person(), setPhoto() and the update filters need; the
    // code is a separate number.
    qint64 member(qint64 code, const QString& name)
    {
        return db->insert(MembersCompanion::insert(code, name)).result();
    }
    void person(qint64 memberId, qint64 code, const QString& name)
    {
        db->insert(MemberFamiliesCompanion::insert(memberId, code, name)).waitForFinished();
    }
    void setPhoto(qint64 memberId, const QString& photo)
    {
        MembersCompanion row;
        // The photo is the one field set here, so the update leaves the member's name and other
        // columns as they were.
        row.familyPhotoBase64 = OptionalText(photo);
        db->update(row, Filter::equals("id", memberId)).waitForFinished();
    }
    // The newest edition comes first: after a second directory, index 0 holds the second one.
    QList<Edition> editions()
    {
        return db->run([](DbSession& s) { return Editions::all(s); }).result();
    }
};

void setDay(int month, int day)
{
    DirectoryClock::setOverride([=] { return QDateTime(QDate(2024, month, day), QTime(9, 30)); });
}

} // namespace

class TestDirectoryEditions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeShareSheet m_share;
    int m_files = 0;

    /// Makes the whole directory (or the supplement) as the print screen does; the path of the PDF.
    QString generate(Org& org, bool supplement = false)
    {
        // Emptied first, so that the size check below speaks of this generation alone. A
        // generation that fails throws out of waitFor and leaves the list empty.
        m_share.shared.clear();
        const QString org_name = QStringLiteral("Test Org");
        if (supplement)
            Kinfolio::waitFor(DirectoryPdfService::generateSupplement(org.db, org_name, m_share));
        else
            Kinfolio::waitFor(
                DirectoryPdfService::generate(org.db, org_name, DirectoryVariant::WholeOrganization, m_share));
        if (m_share.shared.size() != 1)
            return {};
        const QString path = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_files));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(m_share.shared.first().bytes);
        return path;
    }

    /// The card names of a directory or supplement, each with the mark above it ("New Bob").
    static QStringList markedNames(const QString& pdf, const QStringList& names)
    {
        QStringList found;
        // The front page is left out because its own sentence explains the mark "New". Simplifying
        // turns the line break between a mark and the name under it into one space, which gives
        // "New Cy".
        const QString text = PdfProbe::pageTexts(pdf).mid(1).join(u' ').simplified();
        for (const QString& name : names) {
            for (const QString& mark : {DirectoryPdfService::newMark(), DirectoryPdfService::changedMark()})
                if (text.contains(mark + u' ' + name))
                    found.append(mark + u' ' + name);
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }
    // Runs after each test, so a day set in one does not reach the next.
    void cleanup() { DirectoryClock::setOverride({}); }

    void directoriesAreRecordedAndMarkTheFamiliesAddedSince()
    {
        Org org;
        org.member(1, "Ann");
        org.member(2, "Bob");
        setDay(3, 5);
        const QString first = generate(org);
        QCOMPARE(PdfProbe::pageTexts(first).value(0).simplified(), QString("Kinfolio of Test Org As of 5 March 2024"));
        QVERIFY(markedNames(first, {"Ann", "Bob"}).isEmpty());
        QList<Edition> editions = org.editions();
        QCOMPARE(editions.size(), 1);
        QCOMPARE(editions[0].kind, QString("pdf"));
        QCOMPARE(editions[0].variant, QString("whole"));
        QCOMPARE(editions[0].madeAt, QDateTime(QDate(2024, 3, 5), QTime(9, 30)).toUTC());

        org.member(3, "Cy");
        setDay(4, 1);
        const QString second = generate(org);
        QCOMPARE(PdfProbe::pageTexts(second).value(0).simplified(),
            QString("Kinfolio of Test Org As of 1 April 2024 New marks the families added since the edition of 5 "
                    "March 2024"));
        QCOMPARE(markedNames(second, {"Ann", "Bob", "Cy"}), QStringList{"New Cy"});
        editions = org.editions();
        QCOMPARE(editions.size(), 2);
        QCOMPARE(editions[0].madeAt, QDateTime(QDate(2024, 4, 1), QTime(9, 30)).toUTC());

        // Marks count from the last printed edition: made again, nothing is new.
        const QString third = generate(org);
        // Cy was already in the second edition. Were the comparison still made with the first one,
        // "New Cy" would appear here again.
        QVERIFY(markedNames(third, {"Ann", "Bob", "Cy"}).isEmpty());
        QVERIFY(!PdfProbe::pageTexts(third).value(0).contains("marks the families"));
    }

    void supplementHoldsExactlyTheFamiliesChangedSince()
    {
        Org org;
        const qint64 ann = org.member(1, "Ann");
        const qint64 bob = org.member(2, "Bob");
        const qint64 cy = org.member(3, "Cy");
        const qint64 dee = org.member(4, "Dee");
        org.member(5, "Eve");
        const qint64 gus = org.member(7, "Gus");
        const qint64 hal = org.member(8, "Hal");
        org.person(ann, 101, "Ann Junior");
        org.person(cy, 301, "Cy Junior");
        // Photos: Gus's is replaced by another of exactly the same length (one letter of its coded
        // picture differs), Hal's is stored again as it was.
        const QString photo = QString::fromLatin1(
            PhotoFixtures::encoded(PhotoFixtures::quadrants(QSize(64, 40)), "jpg", 90).toBase64());
        QString replaced = photo;
        const qsizetype middle = photo.size() / 2;
        // The letter becomes "A", or "B" where it was "A" already, so it differs in either case
        // while the length stays the same. Comparing photos by length would miss this change.
        replaced[middle] = photo[middle] == u'A' ? u'B' : u'A';
        org.setPhoto(gus, photo);
        org.setPhoto(hal, photo);
        setDay(3, 5);
        QVERIFY(!generate(org).isEmpty());

        // Bob's phone, a person more for Cy, a person's name in Ann's family; Dee removed, Fay added;
        // Eve untouched.
        MembersCompanion phone;
        phone.phoneNumber = OptionalText(QStringLiteral("555 0102"));
        org.db->update(phone, Filter::equals("id", bob)).waitForFinished();
        org.person(cy, 302, "Cy Second");
        MemberFamiliesCompanion renamed;
        renamed.familyMemberName = QStringLiteral("Ann Younger");
        // Code 101 is Ann's first family row. Her own member row is not touched, yet the card must
        // be marked as changed.
        org.db->update(renamed, Filter::equals("family_member_code", 101)).waitForFinished();
        org.db->remove<Member>(Filter::equals("id", dee)).waitForFinished();
        org.member(6, "Fay");
        org.setPhoto(gus, replaced);
        // Writing the same photo again must not count as a change, so Hal is expected to have no
        // mark.
        org.setPhoto(hal, photo);
        setDay(4, 1);
        const QString supplement = generate(org, true);
        const QStringList pages = PdfProbe::pageTexts(supplement);
        QCOMPARE(pages.value(0).simplified(),
            QString("Supplement to the directory of Test Org As of 1 April 2024 The families added, changed or "
                    "removed since the edition of 5 March 2024"));
        QCOMPARE(markedNames(supplement, {"Ann", "Bob", "Cy", "Eve", "Fay", "Gus", "Hal"}),
            QStringList({"Changed Ann", "Changed Bob", "Changed Cy", "New Fay", "Changed Gus"}));
        // Drops the front page and the last page, which holds the removed families; of three pages
        // only the middle one remains.
        const QString cards = pages.mid(1, pages.size() - 2).join(u' ');
        QVERIFY(cards.contains("Ann Younger") && cards.contains("Cy Second") && cards.contains("555 0102"));
        QVERIFY(!cards.contains("Eve") && !cards.contains("Hal"));
        // The removed family is listed by name and code, and only it.
        QStringList removed;
        // The last page is read whole, so one more family on it would add words and fail. After
        // sorting, "1" is the row number, "4" is Dee's code, and "Test" and "Org" come from the
        // organisation's name.
        for (const PdfProbe::Word& word : PdfProbe::words(supplement, int(pages.size())))
            removed.append(word.text);
        removed.sort();
        QCOMPARE(removed, QStringList({"#", "1", "4", "Code", "Dee", "Families", "Name", "Org", "Removed", "Test"}));
        QCOMPARE(org.editions().value(0).variant, QString("supplement"));

        // The photo of a directory made after the supplement is the replaced one: nothing to show again.
        QCOMPARE(markedNames(generate(org, true), {"Gus"}), QStringList());
        org.setPhoto(gus, photo);
        // The supplement just made is itself an edition with the replaced photo, so going back to
        // the first photo is a change again. Hal has not changed since and stays unmarked.
        QCOMPARE(markedNames(generate(org, true), {"Gus", "Hal"}), QStringList({"Changed Gus"}));

        // Nothing changed since the supplement: it says so.
        const QString empty = generate(org, true);
        const QString text = PdfProbe::pageTexts(empty).join(u' ').simplified();
        QVERIFY2(text.contains("No family was added or changed since 1 April 2024."), qPrintable(text));
        QVERIFY2(text.contains("No family was removed since 1 April 2024."), qPrintable(text));
    }

    void supplementNeedsAnEarlierEdition()
    {
        Org org;
        org.member(1, "Ann");
        try {
            // The exception leaves through waitFor; reaching the next line means that a supplement
            // was made with nothing to compare it to.
            generate(org, true);
            QFAIL("a supplement was made without an edition");
        } catch (const KinfolioError& e) {
            QVERIFY2(e.message().contains("No directory has been printed yet"), qPrintable(e.message()));
        }
        QVERIFY(m_share.shared.isEmpty());
        // A failed attempt must not leave an edition behind, or the next supplement would be
        // compared with a document nobody received.
        QVERIFY(org.editions().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDirectoryEditions)
#include "tst_directory_editions.moc"
