/*
 * Fills an in-memory database, generates a member directory from it and reads the PDF back with
 * poppler and qpdf to check layout, text, fonts, photos, tags and navigation. Data passes from the
 * Org helper through DirectoryPdfService into the fake share sheet and on to a numbered file,
 * whose path goes to PdfProbe. Many checks count on a fixed page order: front page, contents, card
 * pages, two notes pages; a regionwise directory has a separator, a contents page and cards per
 * chapter instead. The clock is stopped in initTestCase, before the first document is made.
 */
#include "core/directory/pdf_probe.h"
#include "database/app_database.h"
#include "fakes/fake_platform.h"
#include "fakes/test_jpeg.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/pdf_member_card.h"
#include "utils/jpeg_info.h"
#include "utils/wait_for.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringDecoder>
#include <QtTest>

// Lets QTest keep a PdfPrintFormat in a data column, from which QFETCH takes it.
Q_DECLARE_METATYPE(PdfPrintFormat)

namespace {

// A plain red picture that is not a JPEG. It serves as a rejected input for the JPEG header reader
// and as a photo that has to be converted, where the one colour can be checked afterwards.
QByteArray makePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Filled by position in braces, so the order of the fields matters to the tests below. Fields left
// off at the end are empty optionals, which the database stores as null; that is different from a
// text that is present but empty.
struct MemberSpec
{
    qint64 code;
    QString name;
    OptionalText regionCode;
    OptionalText photo;
    OptionalText phone;
    OptionalText email;
    OptionalText address;
    OptionalText familyName;
};

/// A small organisation in an in-memory database, written the way the screens write it.
struct Org
{
    std::shared_ptr<AppDatabase> db = AppDatabase::inMemory();

    void region(const QString& name, const QString& code)
    {
        db->insert(RegionsCompanion::insert(name, code)).waitForFinished();
    }
    void relationship(const QString& code, const QString& relation)
    {
        db->insert(RelationshipsCompanion::insert(code, relation)).waitForFinished();
    }
    // Copies null and empty texts into the row as they are given, so a test can tell the two
    // apart. The returned row id, not the code, is what person() takes and what the PDF's
    // "member-" destinations are named after.
    qint64 member(const MemberSpec& m)
    {
        MembersCompanion row = MembersCompanion::insert(m.code, m.name);
        row.regionCode = m.regionCode;
        row.familyPhotoBase64 = m.photo;
        row.phoneNumber = m.phone;
        row.email = m.email;
        row.address = m.address;
        row.memberFamilyName = m.familyName;
        return db->insert(row).result();
    }
    // The member id is written as given and not looked up here, which lets a test add a row that
    // belongs to nobody.
    void person(qint64 memberId, qint64 code, const QString& name, OptionalText relation = {}, OptionalText dob = {})
    {
        MemberFamiliesCompanion row = MemberFamiliesCompanion::insert(memberId, code, name);
        row.relationCode = relation;
        row.dateOfBirth = dob;
        db->insert(row).waitForFinished();
    }
};

} // namespace

class TestDirectoryPdf : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeShareSheet m_share;
    int m_files = 0;

    /// Runs a generation as the print screen does and returns the path of the PDF it shared.
    QString generate(Org& org, DirectoryVariant variant, const QString& orgName = QStringLiteral("Test Org"))
    {
        // Earlier documents are forgotten first, so exactly one shared file means that this
        // generation shared it. In other cases the path is empty, and the probes then find no
        // pages.
        m_share.shared.clear();
        Kinfolio::waitFor(DirectoryPdfService::generate(org.db, orgName, variant, m_share));
        if (m_share.shared.size() != 1)
            return {};
        // The counter gives a new name per document, so a test that makes two PDFs can still read
        // the first one after the second is written.
        const QString path = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_files));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(m_share.shared.first().bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_dir.setAutoRemove(false), qWarning() << m_dir.path();
        // The date on the front page, the file names ending in 20240305 and the creation date in
        // the document information rest on this time.
        DirectoryClock::setOverride([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 30)); });
    }

    // A card's height grows with its family, so the sizes decide how many cards fit. QList<int>(6,
    // 0) stands for six cards without family: five fill card page 1 and the sixth goes to page 2.
    void cardsArePlacedByTheirMeasuredHeight_data()
    {
        // The family size of each card, in directory order, and the card page each lands on.
        QTest::addColumn<QList<int>>("familySizes");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("five without family fill a page") << QList<int>(6, 0) << QList<int>{1, 1, 1, 1, 1, 2};
        QTest::newRow("four families of one fill a page") << QList<int>(5, 1) << QList<int>{1, 1, 1, 1, 2};
        QTest::newRow("three families of four fill a page") << QList<int>(4, 4) << QList<int>{1, 1, 1, 2};
        QTest::newRow("a small card fills the gap a big one leaves")
            << QList<int>{4, 4, 0, 4} << QList<int>{1, 1, 1, 2};
        // Thirty rows do not fit under the first card but do fit on an empty page, so the second
        // card moves to page 2 instead of being split.
        QTest::newRow("a card that fits an empty page moves whole") << QList<int>{0, 30} << QList<int>{1, 2};
    }

    void cardsArePlacedByTheirMeasuredHeight()
    {
        QFETCH(QList<int>, familySizes);
        QFETCH(QList<int>, pages);
        Org org;
        for (int i = 0; i < familySizes.size(); ++i) {
            const qint64 id = org.member({i + 1, QStringLiteral("Member%1").arg(QChar(u'A' + i))});
            // Family codes begin at 100 times the card's number, so they stay distinct between
            // cards as long as a family has at most 100 rows. The second card's 30 rows get 200 to
            // 229.
            for (int f = 0; f < familySizes[i]; ++f)
                org.person(id, 100 * (i + 1) + f, QStringLiteral("Kin%1x%2").arg(QChar(u'A' + i)).arg(f + 1));
        }
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        // Four pages surround the cards. With the last card on card page 2 the PDF must have 4 + 2
        // = 6 pages.
        const QStringList texts = PdfProbe::pageTexts(pdf);
        // front page, contents, the card pages, two notes pages
        QCOMPARE(texts.size(), 4 + pages.last());
        for (int i = 0; i < familySizes.size(); ++i) {
            // The whole card, name and every family row, is on its page and on no other.
            const QString name = QStringLiteral("Member%1").arg(QChar(u'A' + i));
            const QString lastRow = QStringLiteral("Kin%1x%2").arg(QChar(u'A' + i)).arg(familySizes[i]);
            for (int page = 1; page <= pages.last(); ++page) {
                // Index 0 is the front page and 1 the contents, so card page 1 is texts[2].
                const QString& text = texts[1 + page];
                QCOMPARE(text.contains(name), page == pages[i]);
                // A card without family has no last row; its text would end in "x0", which is
                // printed nowhere, and the comparison would fail on the card's own page.
                if (familySizes[i] > 0)
                    QCOMPARE(text.contains(lastRow), page == pages[i]);
            }
        }
        // The mark belongs to a card split over two pages, and none of these sizes needs a split.
        QVERIFY(!texts.join(u' ').contains("(continued)"));
    }

    // A default QSize is -1 by -1 and therefore invalid, which stands for "must be rejected". The
    // accepted rows have unequal sides, so a reader that swaps width and height fails.
    void jpegHeaderIsReadWithoutDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // invalid: rejected
        const QByteArray jpeg = jpegOf(QSize(48, 30));
        QTest::newRow("baseline") << jpeg << QSize(48, 30);
        QTest::newRow("progressive") << jpegOf(QSize(20, 64), true) << QSize(20, 64);
        QTest::newRow("png") << makePng(8, 8) << QSize();
        QTest::newRow("text") << QByteArray("abc") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        QTest::newRow("only the start marker") << jpeg.left(2) << QSize();
        QTest::newRow("cut in its header") << jpeg.left(120) << QSize();
        QByteArray lossless = jpeg;
        // FF C0 is the marker that starts a baseline frame. Changing its second byte to C3
        // declares a lossless frame and leaves the rest of the file intact, so the rejection can
        // only come from the kind of frame.
        const qsizetype sof = lossless.indexOf(QByteArray("\xFF\xC0", 2));
        lossless[sof + 1] = char(0xC3);
        QTest::newRow("lossless frame") << lossless << QSize();
    }

    void jpegHeaderIsReadWithoutDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const std::optional<JpegInfo> info = JpegInfo::read(bytes);
        // Both directions are checked: a good header must give a result and a bad one must give
        // none. The size is compared only where there is one to read.
        QCOMPARE(info.has_value(), size.isValid());
        if (info)
            QCOMPARE(QSize(info->width, info->height), size);
    }

    void organisationWithoutMembersGivesFourPages_data()
    {
        QTest::addColumn<DirectoryVariant>("variant");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("whole") << DirectoryVariant::WholeOrganization << "MemberDirectory_20240305.pdf";
        QTest::newRow("regionwise") << DirectoryVariant::Regionwise << "RegionwiseDirectory_20240305.pdf";
    }

    void organisationWithoutMembersGivesFourPages()
    {
        QFETCH(DirectoryVariant, variant);
        QFETCH(QString, fileName);
        Org org;
        org.region("North", "N"); // a region without members adds nothing
        const QString pdf = generate(org, variant);
        QVERIFY(!pdf.isEmpty());
        // Only the start of the name depends on the variant; the digits are the clock's year,
        // month and day.
        QCOMPARE(m_share.shared.first().fileName, fileName);
        QCOMPARE(PdfProbe::pageCount(pdf), 4);
        const QStringList pages = PdfProbe::pageTexts(pdf);
        QCOMPARE(pages.size(), 4);
        QCOMPARE(pages[0].simplified(), QString("Kinfolio of Test Org As of 5 March 2024"));
        // The whole page is compared, so the table must keep its title and header row even with no
        // members, and nothing else may stand on the page.
        QCOMPARE(pages[1].simplified(),
            QString("Table of Contents Test Org All Members (Alphabetical) # Name Family Name Phone Region"));
        QCOMPARE(pages[2].simplified(), QString("Notes"));
        QCOMPARE(pages[3].simplified(), QString("Notes"));
    }

    // Unassigned is a chapter of its own, placed after the regions, and it appears only when
    // somebody belongs in it. The page counts follow from 2 + 3 per chapter + 2: three chapters
    // give 13, two give 10 and one gives 7.
    void regionwiseChaptersFollowRegionsThenUnassigned_data()
    {
        QTest::addColumn<QList<MemberSpec>>("members");
        QTest::addColumn<bool>("withRegions");
        QTest::addColumn<QStringList>("separators");
        QTest::addColumn<int>("pages");
        const QList<MemberSpec> assigned
            = {{1, "Nia", QString("N")}, {2, "ned", QString("N")}, {3, "Sam", QString("S")}};
        QList<MemberSpec> mixed = assigned;
        mixed.append({4, "Una", std::nullopt});
        // No region has the code "GONE", so Gus has to be treated like Una, who has no code at
        // all. Dropping him would lose a member from the printed directory.
        mixed.append({5, "Gus", QString("GONE")});
        // front, overall contents, 3 pages per chapter, 2 notes pages
        QTest::newRow("with unassigned") << mixed << true << QStringList{"North", "south", "Unassigned"} << 13;
        QTest::newRow("all assigned") << assigned << true << QStringList{"North", "south"} << 10;
        // The members keep their codes N and S, but the table of regions is empty, so none of the
        // codes can be resolved and everyone shares one chapter.
        QTest::newRow("no regions") << assigned << false << QStringList{"Unassigned"} << 7;
    }

    void regionwiseChaptersFollowRegionsThenUnassigned()
    {
        QFETCH(QList<MemberSpec>, members);
        QFETCH(bool, withRegions);
        QFETCH(QStringList, separators);
        QFETCH(int, pages);
        Org org;
        if (withRegions) {
            // Entered out of order, so the expected "North" before "south" shows that the chapters
            // are sorted by name and do not follow the order of entry.
            org.region("south", "S");
            org.region("North", "N");
            org.region("Empty", "E");
        }
        for (const MemberSpec& m : members)
            org.member(m);
        const QString pdf = generate(org, DirectoryVariant::Regionwise);
        QCOMPARE(PdfProbe::pageCount(pdf), pages);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        QStringList found;
        // A separator page reads as three words, such as "North Test Org", hence the limit of two
        // spaces. Contents and card pages also name the organisation but hold more text, and the
        // front page ends in the date.
        for (const QString& text : texts)
            if (text.simplified().endsWith(QLatin1String(" Test Org")) && text.simplified().count(u' ') <= 2)
                found.append(text.simplified().section(u' ', 0, 0));
        QCOMPARE(found, separators);
        // Each chapter: separator, its own contents, its cards.
        for (int i = 0; i < separators.size(); ++i) {
            // Two pages come first and a chapter takes three, so the separators stand at indexes
            // 2, 5 and 8. This works because the few members of a chapter fit on one contents page
            // and one card page.
            const int separatorPage = 2 + 3 * i;
            QVERIFY(texts[separatorPage + 1].contains(separators[i] + QStringLiteral(" — Members")));
            QVERIFY(texts[separatorPage + 2].startsWith(separators[i]));
        }
        if (members.size() == 5) { // null and unknown codes both land in Unassigned
            // For three chapters this is 2 + 3 * 2 + 2 = 10, the card page of the last chapter.
            const QString unassignedCards = texts[2 + 3 * (separators.size() - 1) + 2];
            QVERIFY(unassignedCards.contains("Gus") && unassignedCards.contains("Una"));
        }
        // A region in which nobody lives gets neither a separator nor an entry in a table of
        // contents.
        QVERIFY(!texts.join(u' ').contains("Empty"));
    }

    void longTableOfContentsContinuesWithoutHeaderRow()
    {
        Org org;
        // Numbers padded to three digits make alphabetical order the same as numeric order, and no
        // name is the beginning of another: "Member 001" is not found inside "Member 010".
        for (int i = 1; i <= 90; ++i)
            org.member({i, QStringLiteral("Member %1").arg(i, 3, 10, QChar(u'0'))});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        QVERIFY(texts.size() > 4);
        QVERIFY(texts[1].contains("Family Name"));
        QVERIFY(texts[2].startsWith("Table of Contents"));
        // The page title is repeated on the second page, while the table's own title and header
        // row stay on the first.
        QVERIFY(!texts[2].contains("Family Name"));
        QVERIFY(!texts[2].contains("All Members"));
        // Every member is listed once, in order, across the pages of the table.
        QString contents;
        for (const QString& page : texts)
            if (page.startsWith("Table of Contents"))
                contents += page;
        // Starting at -1 makes a missing name fail too, because indexOf then gives -1 and -1 > -1
        // is false.
        int last = -1;
        for (int i = 1; i <= 90; ++i) {
            const int at = contents.indexOf(QStringLiteral("Member %1").arg(i, 3, 10, QChar(u'0')));
            QVERIFY2(at > last, qPrintable(QString::number(i)));
            last = at;
        }
    }

    // One column at a time gets a text that is too long, while its neighbours stay short. The last
    // value repeats that text, so one test body can check whichever column was cut.
    void cutTableCellsEndInAnEllipsis_data()
    {
        // A text too long for its cell, and what must show of it in the table of contents.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("familyName");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("cut");
        const QString phones = QStringLiteral("+91 98470 12345 / 0484 2345678 / 0484 2345679");
        QTest::newRow("phone") << "Ann"
                               << "Lee" << phones << phones;
        const QString longName = QStringLiteral("Annamaria Wilhelmina Konstantinopoulou-Vanderbilt");
        QTest::newRow("name") << longName << "Lee"
                              << "555" << longName;
        const QString longFamily = QStringLiteral("Oakwood-Hernandez-Featherstonehaugh-Montgomery");
        QTest::newRow("family name") << "Ann" << longFamily << "555" << longFamily;
    }

    void cutTableCellsEndInAnEllipsis()
    {
        QFETCH(QString, name);
        QFETCH(QString, familyName);
        QFETCH(QString, phone);
        QFETCH(QString, cut);
        Org org;
        const qint64 id = org.member({1, name, std::nullopt, std::nullopt, phone, {}, {}, familyName});
        org.person(id, 1, cut);
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        // On the contents page the text is shown up to a "…" that stands for the rest: the rest is
        // not drawn, but kept behind the mark, so that a copied cell still reads in full.
        const QString contents = PdfProbe::pageTexts(pdf).value(1).simplified();
        // The full text is expected here although part of it is not drawn, because pdftotext reads
        // the replacement text kept behind the mark.
        QVERIFY2(contents.contains(cut), qPrintable(contents));
        const QStringList hidden = PdfProbe::replacedTexts(pdf, 2);
        // The hidden part must be the end of the full text, which shows that the cut was made at
        // the right place. Pieces of three characters or fewer are passed over, since they could
        // match the ending by chance.
        const auto tail = std::find_if(
            hidden.cbegin(), hidden.cend(), [&](const QString& text) { return text.size() > 3 && cut.endsWith(text); });
        QVERIFY2(tail != hidden.cend(), qPrintable(hidden.join(u'|')));
        // The right margin is 48 points on a page 595.28 wide, so words must end by 547.28; the
        // half point allows for rounding in the measured boxes.
        for (const PdfProbe::Word& word : PdfProbe::words(pdf, 2))
            QVERIFY2(word.box.right() <= 595.28 - 48 + 0.5, qPrintable(word.text));
    }

    // An empty text has to behave like a missing one: its label must not be printed with nothing
    // after it. The address has no label, so it is looked for by its text alone.
    void cardShowsContactsThatArePresent_data()
    {
        QTest::addColumn<OptionalText>("phone");
        QTest::addColumn<OptionalText>("email");
        QTest::addColumn<OptionalText>("address");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("phone only") << OptionalText("555-0101") << OptionalText() << OptionalText("1 High St")
                                    << QStringList{"Ph: 555-0101", "1 High St"} << QStringList{"Email:"};
        QTest::newRow("email only") << OptionalText() << OptionalText("a@b.org") << OptionalText()
                                    << QStringList{"Email: a@b.org"} << QStringList{"Ph:"};
        QTest::newRow("empty texts") << OptionalText("") << OptionalText("") << OptionalText("") << QStringList{}
                                     << QStringList{"Ph:", "Email:"};
        QTest::newRow("both") << OptionalText("555-0101") << OptionalText("a@b.org") << OptionalText()
                              << QStringList{"Ph: 555-0101", "Email: a@b.org"} << QStringList{};
    }

    void cardShowsContactsThatArePresent()
    {
        QFETCH(OptionalText, phone);
        QFETCH(OptionalText, email);
        QFETCH(OptionalText, address);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        Org org;
        org.member({7, "Ann Lee", std::nullopt, std::nullopt, phone, email, address, QString("")});
        const QString card = PdfProbe::pageTexts(generate(org, DirectoryVariant::WholeOrganization)).value(2);
        // The family name is an empty text here, so the line under the member's name holds nothing
        // but the code in brackets.
        QVERIFY(card.contains("Ann Lee\n(7)"));
        for (const QString& text : shown)
            QVERIFY2(card.contains(text), qPrintable(text + " in " + card));
        for (const QString& text : absent)
            QVERIFY2(!card.contains(text), qPrintable(text + " in " + card));
    }

    // Rows are entered as 1209, 1202, 1205 and must come out by code: Tom, Fay, Nina. A relation
    // code with an entry shows its text, so SO becomes "Son", and one without an entry, such as
    // XYZ, shows as it is.
    void familyTableIsOrderedAndLabelled()
    {
        Org org;
        org.relationship("SO", "Son");
        const qint64 id = org.member({12, "Ann", std::nullopt, std::nullopt, {}, {}, {}, QString("Oakwood")});
        org.person(id, 1209, "Nina", QString("SO"), QString("2001-12-31"));
        org.person(id, 1202, "Tom", QString("XYZ"), QString("1990-03-05"));
        org.person(id, 1205, "Fay", std::nullopt, QString("05/03/1990"));
        // No member has this id, so the row must not turn up on Ann's card or anywhere else on the
        // page.
        org.person(id + 100, 9901, "Orphan");
        const QString card = PdfProbe::pageTexts(generate(org, DirectoryVariant::WholeOrganization)).value(2);
        QVERIFY(card.contains("Oakwood (12)"));
        QVERIFY(card.contains("Relation"));
        QVERIFY(card.indexOf("Tom") < card.indexOf("Fay") && card.indexOf("Fay") < card.indexOf("Nina"));
        QVERIFY(card.contains("XYZ") && card.contains("Son"));
        QVERIFY(card.contains("05-Mar") && card.contains("31-Dec"));
        // The year is left off a readable date, and Fay's date in another form is not printed as
        // it was typed, so 1990 appears for neither of the two who have it.
        QVERIFY(!card.contains("1990") && !card.contains("Orphan"));
    }

    // The cases stop at different stages of reading a photo: decoding the text, reading the
    // header, decoding the picture. All of them must end in the box rather than in a failed
    // directory.
    void badPhotosGetTheNoPhotoBox_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not base64") << "abc";
        QTest::newRow("jpeg cut in its header") << QString::fromLatin1(jpegOf(QSize(40, 30)).left(100).toBase64());
        const QByteArray large = jpegOf(QSize(240, 180));
        // Three quarters of the file keep the header whole, so its size can still be read and the
        // damage shows only in the picture data.
        QTest::newRow("jpeg cut in its picture data")
            << QString::fromLatin1(large.left(large.size() * 3 / 4).toBase64());
        QTest::newRow("bytes that are no picture") << QString::fromLatin1(QByteArray(300, '\x42').toBase64());
        QTest::newRow("empty") << "";
        // A whole JPEG whose header declares 65500 × 65500 pixels (17 GB to decode).
        QByteArray huge = jpegOf(QSize(40, 30));
        // Looks for the marker of a baseline (C0) or progressive (C2) frame. After its two bytes
        // come a two-byte length and one byte of precision, so the height is at i + 5 and the
        // width at i + 7, high byte first. FF DC is 255 * 256 + 220 = 65500. The bound i + 8 keeps
        // these writes inside the array.
        for (qsizetype i = 2; i + 8 < huge.size(); ++i) {
            const auto marker = uchar(huge.at(i + 1));
            if (uchar(huge.at(i)) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
                huge[i + 5] = char(0xFF), huge[i + 6] = char(0xDC); // height 65500
                huge[i + 7] = char(0xFF), huge[i + 8] = char(0xDC); // width 65500
                break;
            }
        }
        QTest::newRow("jpeg declaring 65500 x 65500 pixels") << QString::fromLatin1(huge.toBase64());
    }

    void badPhotosGetTheNoPhotoBox()
    {
        QFETCH(QString, stored);
        Org org;
        org.member({1, "Ann", std::nullopt, stored});
        // Bob's good photo on the same page shows that a bad one affects its own card and leaves
        // the next picture alone.
        org.member({2, "Bob", std::nullopt, QString::fromLatin1(jpegOf(QSize(40, 30)).toBase64())});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        QCOMPARE(PdfProbe::pageCount(pdf), 5);
        const QString cards = PdfProbe::pageTexts(pdf).value(2);
        QCOMPARE(cards.count("No Photo"), 1);
        // Cards stand in name order, so a "No Photo" before "Bob" belongs to Ann.
        QVERIFY(cards.indexOf("No Photo") < cards.indexOf("Bob"));
        QCOMPARE(PdfProbe::images(pdf), QStringList{"jpeg 40x30"});
    }

    // Covers a baseline and a progressive file. Equal bytes, and not just equal dimensions, prove
    // that the pictures were not compressed a second time, which would cost quality.
    void storedJpegIsEmbeddedUnchanged()
    {
        const QByteArray jpeg = jpegOf(QSize(500, 375));
        const QByteArray portrait = jpegOf(QSize(120, 300), true);
        Org org;
        org.member({1, "Ann", std::nullopt, QString::fromLatin1(jpeg.toBase64())});
        org.member({2, "Bob", std::nullopt, QString::fromLatin1(portrait.toBase64())});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        // Pictures are listed in the order of the cards, so index 0 is Ann's and 1 is Bob's in the
        // byte comparison below as well.
        QCOMPARE(PdfProbe::images(pdf), QStringList({"jpeg 500x375", "jpeg 120x300"}));
        const QList<QByteArray> extracted = PdfProbe::jpegImages(pdf);
        QCOMPARE(extracted.size(), 2);
        QVERIFY(extracted[0] == jpeg);
        QVERIFY(extracted[1] == portrait);
        QVERIFY(!PdfProbe::pageTexts(pdf).value(2).contains("No Photo"));
    }

    void otherPicturesAreEmbeddedAsJpeg()
    {
        Org org;
        org.member({1, "Ann", std::nullopt, QString::fromLatin1(makePng(64, 48).toBase64())});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        QCOMPARE(PdfProbe::images(pdf), QStringList{"jpeg 64x48"});
        QVERIFY(!PdfProbe::pageTexts(pdf).value(2).contains("No Photo"));
        const QList<QByteArray> extracted = PdfProbe::jpegImages(pdf);
        QCOMPARE(extracted.size(), 1);
        QImage image;
        QVERIFY(image.loadFromData(extracted.first(), "JPEG"));
        // JPEG does not keep colours exactly, so the middle pixel need only be clearly red: more
        // than 200 of red and less than 60 of green.
        QVERIFY(qRed(image.pixel(32, 24)) > 200 && qGreen(image.pixel(32, 24)) < 60);
    }

    // The second column is the start of a font name. The hyphen in "NotoSans-" matters: it picks
    // the general face and not one such as NotoSansTamil, whose name begins with the same letters.
    void namesInOtherScriptsAreShapedWithTheirFace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("face");
        QTest::addColumn<bool>("extractable"); // poppler reorders right-to-left text on extraction
        QTest::newRow("malayalam") << "രാജേഷ് കുമാർ"
                                   << "NotoSansMalayalam" << true;
        QTest::newRow("tamil") << "முருகன் செல்வம்"
                               << "NotoSansTamil" << true;
        QTest::newRow("devanagari") << "राम शर्मा"
                                    << "NotoSansDevanagari" << true;
        QTest::newRow("arabic") << "ليلى"
                                << "NotoSansArabic" << false;
        QTest::newRow("chinese") << "李小龙"
                                 << "NotoSansCJKsc" << true;
        QTest::newRow("japanese") << "山田 はなこ"
                                  << "NotoSansCJKjp" << true;
        QTest::newRow("korean") << "김민준"
                                << "NotoSansCJKkr" << true;
        QTest::newRow("greek") << "Σωκράτης Παπαδόπουλος"
                               << "NotoSans-" << true;
    }

    void namesInOtherScriptsAreShapedWithTheirFace()
    {
        QFETCH(QString, name);
        QFETCH(QString, face);
        QFETCH(bool, extractable);
        Org org;
        org.member({1, name, std::nullopt, std::nullopt, {}, {}, {}, QString("Kumar")});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        // Where the extracted order cannot be relied on, the font check below is what the case
        // rests on.
        if (extractable) {
            QVERIFY2(texts.value(1).contains(name), qPrintable(texts.value(1)));
            QVERIFY2(texts.value(2).contains(name), qPrintable(texts.value(2)));
        }
        const QStringList fonts = PdfProbe::fontNames(pdf);
        QVERIFY2(std::any_of(fonts.cbegin(), fonts.cend(), [&](const QString& f) { return f.startsWith(face); }),
            qPrintable(fonts.join(", ")));
        // A face from another family would mean that text fell back to whatever fonts the machine
        // has, and the output would differ from one computer to the next.
        for (const QString& font : fonts)
            QVERIFY2(font.startsWith("NotoSans"), qPrintable(font));
        // A Grantha face also begins with "NotoSans" and would pass the loop above, but it is not
        // the face expected for a Tamil name.
        QVERIFY(!fonts.join(u' ').contains("Grantha"));
    }

    // Forty-five rows are more than an empty page holds, so this card has to be split. Its second
    // part repeats the header row and names the family as continued, but leaves out the contact
    // details.
    void familyTooLargeForAPageContinuesWithItsHeaderRow()
    {
        Org org;
        // Entered first but printed after "Big Family", since cards follow the names. It therefore
        // lands in the space left under the continued card.
        org.member({1, "Small"});
        const qint64 id = org.member({2, "Big Family", std::nullopt, std::nullopt, QString("555-0101")});
        for (int i = 1; i <= 45; ++i)
            org.person(id, 200 + i, QStringLiteral("Child %1").arg(i));
        org.member({3, "Zed"});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        QVERIFY(!pdf.isEmpty());
        const QStringList texts = PdfProbe::pageTexts(pdf);
        // front, contents, Big Family over two pages with Small and Zed after it, two notes pages
        QCOMPARE(texts.size(), 6);
        QVERIFY(texts[2].contains("Big Family") && texts[2].contains("Relation") && !texts[2].contains("Small"));
        QVERIFY(texts[3].startsWith("Member Directory") && texts[3].contains("Relation"));
        QVERIFY(!texts[2].contains("(continued)"));
        QVERIFY2(texts[3].contains("Big Family (continued)"), qPrintable(texts[3]));
        QVERIFY(!texts[3].contains("555-0101") && texts[3].contains("Small") && texts[3].contains("Zed"));
        QVERIFY(texts[3].indexOf("Child 45") < texts[3].indexOf("Small"));
        // every row once, in order, across the two pages
        const QString cards = texts[2] + texts[3];
        int last = -1;
        for (int i = 1; i <= 45; ++i) {
            // The word boundaries keep "Child 4" from matching inside "Child 45", which would
            // spoil both the order and the count.
            const QRegularExpression row(QStringLiteral("\\bChild %1\\b").arg(i));
            const auto match = row.match(cards);
            QVERIFY2(match.hasMatch() && match.capturedStart() > last, qPrintable(QString::number(i)));
            // Together with the rising positions this rules out a row that is lost, or printed on
            // both pages, where the card is split.
            QCOMPARE(cards.count(row), 1);
            last = match.capturedStart();
        }
    }

    void contactDetailsAreNeverCut_data()
    {
        QTest::addColumn<OptionalText>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("ownLine");
        QTest::newRow("short, side by side") << OptionalText("555-0101") << "a@b.org" << false;
        QTest::newRow("ordinary family address")
            << OptionalText("+44 20 7946 0958") << "the.oakwood.family.1984@examplemail.com" << true;
        // The address has 70 + 1 + 60 + 4 = 135 characters and no space to break at, so it has to
        // be broken inside the word. With no phone given, the comparison of the two positions does
        // not apply to this row.
        QTest::newRow("one address longer than a line")
            << OptionalText() << QStringLiteral("x").repeated(70) + "@" + QStringLiteral("y").repeated(60) + ".org"
            << true;
    }

    void contactDetailsAreNeverCut()
    {
        QFETCH(OptionalText, phone);
        QFETCH(QString, email);
        QFETCH(bool, ownLine);
        Org org;
        org.member({7, "Ann Lee", std::nullopt, std::nullopt, phone, email});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        QString card = PdfProbe::pageTexts(pdf).value(2);
        // A long address is spread over lines and extracted with line breaks in it. Taking these
        // out joins it again, so a single lost character makes the search fail.
        card.remove(u'\n');
        QVERIFY2(card.contains("Email: " + email), qPrintable(card));
        if (phone)
            QVERIFY(card.contains("Ph: " + *phone));
        const QList<PdfProbe::Word> words = PdfProbe::words(pdf, 3);
        const PdfProbe::Word emailLabel = PdfProbe::word(words, "Email:");
        const PdfProbe::Word nameWord = PdfProbe::word(words, "Ann");
        // A label that is not found has a null box at 0, 0, and the position checks that follow
        // would then compare meaningless numbers.
        QVERIFY(!emailLabel.box.isNull());
        if (phone) {
            const PdfProbe::Word phoneLabel = PdfProbe::word(words, "Ph:");
            // The email counts as being on its own line when its top is at or below the bottom of
            // the phone label, give or take half a point. The comparison works both ways: short
            // details must also stay side by side.
            QCOMPARE(emailLabel.box.top() >= phoneLabel.box.bottom() - 0.5, ownLine);
            if (ownLine) // on its own line, where the info column begins
                QCOMPARE(emailLabel.box.left(), nameWord.box.left());
        }
        // Nothing runs over the card's right edge (the page's right margin).
        for (const PdfProbe::Word& word : words)
            QVERIFY2(word.box.right() <= 595.28 - 48 + 0.5, qPrintable(word.text));
    }

    // Two papers in three forms give six cases. In the braces the second value selects the booklet
    // and the third large print, and a booklet's half pages leave the least width for the table.
    void familyPhonesAreWholeInEveryPrintFormat_data()
    {
        QTest::addColumn<PdfPrintFormat>("format");
        for (const PdfPaper paper : {PdfPaper::A4, PdfPaper::Letter}) {
            const QString on = PdfPrintFormat::paperLabel(paper);
            QTest::newRow(qPrintable(on)) << PdfPrintFormat{paper, false, false};
            QTest::newRow(qPrintable(on + " booklet")) << PdfPrintFormat{paper, true, false};
            QTest::newRow(qPrintable(on + " large print")) << PdfPrintFormat{paper, false, true};
        }
    }

    void familyPhonesAreWholeInEveryPrintFormat()
    {
        // A phone number with its country code is shown whole, on a narrow page too: a "…" in a
        // printed number leaves the reader no way to call.
        QFETCH(PdfPrintFormat, format);
        Org org;
        const qint64 id = org.member({7, "Ann Lee"});
        const QString phone = QStringLiteral("+44 7700 900000");
        // The long name competes with the phone for the width of the same row, so the table has to
        // take the space from the name.
        MemberFamiliesCompanion row
            = MemberFamiliesCompanion::insert(id, 701, QStringLiteral("Bartholomew Featherstonehaugh-Winterbottom"));
        row.phoneNumber = OptionalText(phone);
        org.db->insert(row).waitForFinished();
        // Loads and renders directly because render() takes the print format, which the generate()
        // helper has no parameter for.
        const PdfDirectoryInput input = DirectoryPdfService::load(org.db).result();
        const QString pdf = m_dir.filePath(QStringLiteral("phones%1.pdf").arg(++m_files));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(DirectoryPdfService::render(input, DirectoryVariant::WholeOrganization, "Test Org", format));
        // Written out before poppler opens the same path; otherwise part of the PDF could still be
        // in the buffer.
        file.close();
        QVERIFY(PdfProbe::pageTexts(pdf).join(u' ').contains(phone));
        // A cut number would keep its end hidden, for instance "0000", and the phone ends with
        // that. Blank pieces are skipped because every text ends with the empty text, which would
        // fail the check for no reason.
        for (const QString& hidden : PdfProbe::replacedTextsAnywhere(pdf))
            QVERIFY2(hidden.trimmed().isEmpty() || !phone.endsWith(hidden.trimmed()), qPrintable(hidden));
    }

    // Three outcomes are possible for the organisation's name: whole beside the title ("full"),
    // cut to the room left ("shortened") or moved under the title ("below"). Which one applies
    // depends on both lengths, so the same page can differ from the next within one document.
    void pageHeaderKeepsTitleAndOrganisationApart_data()
    {
        QTest::addColumn<QString>("orgName");
        QTest::addColumn<QString>("regionName");
        QTest::addColumn<QString>("contentsHeader"); // how the name shows beside "Table of Contents"
        QTest::addColumn<QString>("regionHeader"); // and beside the region's name
        const QString longOrg = "The Very Long Name of a Parish Community Association of Greater Springfield Area";
        QCOMPARE(longOrg.size(), 80);
        QTest::newRow("80-character organisation") << longOrg << "North"
                                                   << "shortened"
                                                   << "shortened";
        QTest::newRow("long region title") << "Mapleton Society"
                                           << "Region of the Northern Hills and Valleys"
                                           << "full"
                                           << "full";
        QTest::newRow("region title leaving no room")
            << "Mapleton Society"
            << "Region of the Northern Hills and the Valleys Beyond the Rivers of Home"
            << "full"
            << "below";
        // Less room than a long name would need, but room enough for this one.
        QTest::newRow("short organisation beside a long title")
            << "Oak"
            << "Region of the Northern Hills and the Valleys Beyond the Rivers of Home"
            << "full"
            << "full";
    }

    void pageHeaderKeepsTitleAndOrganisationApart()
    {
        QFETCH(QString, orgName);
        QFETCH(QString, regionName);
        QFETCH(QString, contentsHeader);
        QFETCH(QString, regionHeader);
        Org org;
        org.region(regionName, "R");
        org.member({1, "Ann", QString("R")});
        const QString pdf = generate(org, DirectoryVariant::Regionwise, orgName);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        // Pages with a header: the contents (2), the region's contents (4) and its cards (5).
        for (int page : {2, 4, 5}) {
            // The page of the overall contents has a fixed title, while the two chapter pages
            // carry the region's name, so the expected outcome is chosen along with the title.
            const QString title = page == 2 ? QStringLiteral("Table of Contents") : regionName;
            const QString mode = page == 2 ? contentsHeader : regionHeader;
            const QList<PdfProbe::Word> words = PdfProbe::words(pdf, page);
            const PdfProbe::Word titleStart = PdfProbe::word(words, title.section(u' ', 0, 0));
            // The last word of the title marks where it ends. For a title of one word, such as
            // "North", start and end are the same box.
            const PdfProbe::Word titleEnd = PdfProbe::word(words, title.section(u' ', -1));
            const PdfProbe::Word orgStart = PdfProbe::word(words, orgName.section(u' ', 0, 0));
            QVERIFY(!titleEnd.box.isNull() && !orgStart.box.isNull());
            // The title whole on the first line, from the left margin.
            QCOMPARE(titleStart.box.left(), 48.0);
            // Equal tops show that the title was not wrapped onto a second line.
            QCOMPARE(titleEnd.box.top(), titleStart.box.top());
            // The name is there for a reader to copy in full, even where it is shown shortened.
            QVERIFY2(texts.value(page - 1).simplified().contains(orgName), qPrintable(texts.value(page - 1)));
            if (mode == "below") {
                QVERIFY(orgStart.box.top() >= titleEnd.box.bottom() - 0.5);
            } else {
                QCOMPARE(orgStart.box.top(), titleEnd.box.top());
                // At least 12 points between the end of the title and the organisation name; a name
                // shortened to the room left starts right there.
                const double gap = orgStart.box.left() - titleEnd.box.right();
                QVERIFY2(gap >= 11.5, qPrintable(QStringLiteral("page %1: gap %2").arg(page).arg(gap)));
                // A shortened name fills the room and so starts less than 24 points after the
                // title. A whole name is set at the right edge and leaves a wider gap, so the
                // comparison tells the two apart in both directions.
                QCOMPARE(gap < 24, mode == "shortened");
            }
            for (const PdfProbe::Word& word : words)
                QVERIFY2(word.box.right() <= 595.28 - 48 + 0.5, qPrintable(word.text));
        }
    }

    // Windows and Unix line ends are mixed in one address and must both give a new line on the
    // card. A table row has a single line, so there a break becomes a comma: "Oak\nwood" shows as
    // "Oak, wood".
    void typedLineBreaksAreKept()
    {
        Org org;
        org.member({1, "Ann", std::nullopt, std::nullopt, {}, {}, QString("12 High Street\r\nSpringfield\nKent"),
            QString("Oak\nwood")});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        const QStringList texts = PdfProbe::pageTexts(pdf);
        QVERIFY2(texts.value(2).contains("12 High Street\nSpringfield\nKent"), qPrintable(texts.value(2)));
        QVERIFY2(texts.value(1).contains("Oak, wood"), qPrintable(texts.value(1)));
        // U+2029 is the paragraph separator, a control character for layout that must not end up
        // in the text a reader copies.
        QVERIFY(!texts.join(u' ').contains(QChar(0x2029)));
        // The card's lines one below the other, at the same left edge.
        const QList<PdfProbe::Word> words = PdfProbe::words(pdf, 3);
        const PdfProbe::Word high = PdfProbe::word(words, "12");
        const PdfProbe::Word springfield = PdfProbe::word(words, "Springfield");
        QCOMPARE(springfield.box.left(), high.box.left());
        QVERIFY(springfield.box.top() >= high.box.bottom() - 0.5);
    }

    // Fonts of different scripts have different heights, and aligning cells by their tops would
    // put the baselines of one row at different levels. The rows mix Arabic, Malayalam,
    // Devanagari, Tamil and Latin to bring this out.
    void cellsOfEveryScriptShareTheRowsBaseline()
    {
        Org org;
        org.member({1, "ليلى حداد", std::nullopt, std::nullopt, QString("555-0101"), {}, {}, QString("രാജേഷ് കുമാർ")});
        org.member({2, "राम शर्मा", std::nullopt, std::nullopt, QString("555-0102"), {}, {}, QString("Oakwood")});
        org.member({3, "Zoe Gray", std::nullopt, std::nullopt, QString("555-0103"), {}, {}, QString("முருகன்")});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        // The header line, the table's title, its header row and one baseline per row.
        const QList<double> baselines = PdfProbe::textBaselines(pdf, 2);
        // Three rows after three lines of headings make six. The probe keeps equal baselines once,
        // so a cell that sits higher or lower than its neighbours adds a seventh.
        QVERIFY2(baselines.size() == 6, qPrintable(QString::number(baselines.size())));
        // Rows as tall as their tallest script: at least the row's own line above and below its
        // baseline, so no script touches its edges (8-point text: more than 11 points apart).
        for (qsizetype i = 3; i < baselines.size(); ++i)
            QVERIFY(baselines[i] - baselines[i - 1] >= 14);
    }

    // A right-to-left name inside a left-to-right label could turn the whole line around. Text
    // extraction reorders such names, so the test compares the positions of words on the page and
    // not the extracted string.
    void insertedRightToLeftNamesKeepTheLabelsOrder()
    {
        Org org;
        org.region("دبي", "D");
        org.member({1, "Ann", QString("D"), std::nullopt, {}, {}, {}, QString("الحداد")});
        const QString pdf = generate(org, DirectoryVariant::Regionwise);
        // The region's table of contents (page 4): its title reads "دبي — Members", the name on the left
        // as on the HTML page, where the label runs left to right.
        const QList<PdfProbe::Word> toc = PdfProbe::words(pdf, 4);
        const PdfProbe::Word members = PdfProbe::word(toc, "Members");
        const PdfProbe::Word dash = PdfProbe::word(toc, QStringLiteral("\u2014"));
        QVERIFY(!members.box.isNull() && !dash.box.isNull());
        // With the name first, the dash and then "Members" follow to its right; in a line turned
        // around the dash would stand to the right of "Members".
        QVERIFY(dash.box.left() < members.box.left());
        // The family line "الحداد (12)": the code after the name.
        const QList<PdfProbe::Word> card = PdfProbe::words(pdf, 5);
        const PdfProbe::Word code = PdfProbe::word(card, "(1)");
        QVERIFY2(!code.box.isNull(), qPrintable(PdfProbe::pageTexts(pdf).value(4)));
        // Two words share a line when their vertical extents overlap. On that line everything else
        // must end before the code begins.
        for (const PdfProbe::Word& w : card)
            if (w.box.top() < code.box.bottom() && w.box.bottom() > code.box.top() && w.text != "(1)")
                QVERIFY2(w.box.right() <= code.box.left() + 0.5, qPrintable(w.text));
    }

    // A character without a glyph must not stop the directory. It is counted and reported instead,
    // with the text it occurs in, so the user can find the entry.
    void missingGlyphsAreReported()
    {
        Org org;
        // U+0378 is assigned to no character: no face has a glyph for it.
        const QString unknown = QStringLiteral("Ann \u0378\u0378 ") + QStringLiteral("Lee").repeated(30);
        org.member({1, unknown});
        org.member({2, "Bob"});
        m_share.shared.clear();
        // Calls the service directly because the report is its result, and the generate() helper
        // gives back the path alone.
        const PdfGlyphReport report = Kinfolio::waitFor(
            DirectoryPdfService::generate(org.db, "Test Org", DirectoryVariant::WholeOrganization, m_share));
        QCOMPARE(m_share.shared.size(), 1); // the document is made all the same
        // The name holds the character twice and is printed in the contents and on the card. The
        // expected 2 means that the occurrences are counted in the text, not once more for each
        // place it is drawn.
        QCOMPARE(report.missingGlyphs, 2);
        QCOMPARE(report.texts, QStringList{unknown});
        const QString message = report.message();
        // The name has 97 characters, too many for the message, so its first 60 are quoted and
        // followed by an ellipsis. The line below makes sure that not even one more is shown.
        QVERIFY2(message.contains(unknown.left(60) + QChar(0x2026)), qPrintable(message));
        QVERIFY(!message.contains(unknown.left(61)));
        // It names what is missing: the character, not fonts that are already there.
        QVERIFY2(message.contains("U+0378"), qPrintable(message));
        QVERIFY(!message.contains("fonts-noto"));
        QCOMPARE(report.characters, QList<char32_t>{0x0378});

        // Every script of the names, and emoji, have a face.
        Org plain;
        plain.member({1, "ليلى"});
        plain.member({2, "山田 はなこ"});
        // The second emoji is three figures joined by U+200D. The joiner has no shape of its own
        // and must not be reported as missing.
        plain.member({3, QStringLiteral("Rosa \U0001F339 Family \U0001F468\u200D\U0001F469\u200D\U0001F467")});
        const PdfGlyphReport none = Kinfolio::waitFor(
            DirectoryPdfService::generate(plain.db, "Test Org", DirectoryVariant::Regionwise, m_share));
        QVERIFY2(none.isEmpty(), qPrintable(none.message()));
    }

    // A name of 64001 characters, a phone of 6000 and an address of 5000 lines must still give one
    // card on one page: 4 + 1 = 5 pages. The beginning of the name is shown and an ellipsis stands
    // for what was cut.
    void pathologicalTextIsCutToWhatCanBeShown()
    {
        Org org;
        const QString name = QStringLiteral("N") + QStringLiteral("a").repeated(64000);
        org.member(
            {1, name, std::nullopt, std::nullopt, QString("555").repeated(2000), {}, QString("Line\n").repeated(5000)});
        const QString pdf = generate(org, DirectoryVariant::WholeOrganization);
        QVERIFY(!pdf.isEmpty());
        const QStringList texts = PdfProbe::pageTexts(pdf);
        QCOMPARE(texts.size(), 5);
        QVERIFY(texts[2].contains("Naaaa"));
        QVERIFY(texts[2].contains(QChar(0x2026)));
    }

    // Both variants are run because their chapters and headings differ, while the tags and the
    // table structure have to be the same.
    void documentIsTaggedForScreenReaders_data()
    {
        QTest::addColumn<DirectoryVariant>("variant");
        QTest::newRow("whole") << DirectoryVariant::WholeOrganization;
        QTest::newRow("regionwise") << DirectoryVariant::Regionwise;
    }

    void documentIsTaggedForScreenReaders()
    {
        QFETCH(DirectoryVariant, variant);
        Org org;
        org.region("North", "N");
        org.relationship("SP", "Spouse");
        const qint64 ann = org.member({1, "Ann", QString("N"), QString::fromLatin1(jpegOf(QSize(40, 30)).toBase64())});
        org.person(ann, 1, "Ben", QString("SP"));
        org.member({2, "Cy"});
        const QString pdf = generate(org, variant);
        // A sound file whose catalog names its language and says it is tagged.
        QVERIFY2(PdfProbe::run("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"),
            qPrintable(PdfProbe::run("qpdf", {"--check", pdf})));
        QVERIFY(PdfProbe::run("pdfinfo", {pdf}).contains(QRegularExpression("Tagged:\\s+yes")));
        // The qdf form has its streams uncompressed and its objects written out, so names such as
        // /StructTreeRoot can be searched for as plain text.
        const QString root = PdfProbe::run("qpdf", {"--qdf", "--object-streams=disable", pdf, "-"});
        QVERIFY(root.contains("/Lang (en)"));
        QVERIFY(root.contains("/StructTreeRoot"));
        // The headings of pages and tables, the tables of contents and their links.
        for (const char* role : {"H1", "H2", "Table", "Link"})
            QVERIFY2(root.contains(QStringLiteral("/S /%1\n").arg(QLatin1String(role))), role);
        // The text still reads the same.
        QVERIFY(PdfProbe::pageTexts(pdf).join(u' ').contains("Spouse"));

        // Tables read row by row: the header row, a contents row inside its link, and Ben's row of
        // Ann's family table.
        const QString tree = PdfProbe::run("pdfinfo", {"-struct-text", pdf});
        // Joins the given lines into one pattern in which a line break and some indentation stand
        // between them, so they must follow one another directly in the tree. The lines are
        // regular expressions, which is why brackets are escaped.
        auto holds = [&](const QStringList& lines) {
            return tree.contains(QRegularExpression(lines.join(QStringLiteral("\\n\\s+"))));
        };
        // The tree gives the text of a row without spaces between its cells, so the header cells
        // run together as "#NameFamily NamePhoneRegion".
        QVERIFY2(holds({"Table \\(block\\)", "TR", "\"#NameFamily NamePhoneRegion\""}), qPrintable(tree));
        QVERIFY2(holds({"TR", "Link \\(inline\\)", "Object \\d+ 0", "\"1Ann"}), qPrintable(tree));
        // The header row and Ben's row must both lie inside the same table, in this order. The
        // closing quote is left off after "Spouse" because later cells may follow.
        QVERIFY2(
            holds({"Table \\(block\\)", "TR", "\"#NameRelationDOBPhone\"", "TR", "\"1BenSpouse"}), qPrintable(tree));
        // Ann's photo is a figure that says what it shows; Cy's "No Photo" is text, not a figure.
        QCOMPARE(tree.count(QRegularExpression("^\\s+Figure$", QRegularExpression::MultilineOption)), 1);
        // The alternative text is stored as hexadecimal UTF-16 with the high byte first. Its first
        // two bytes are the byte order mark, which mid(2) drops before decoding.
        const QRegularExpressionMatch alt = QRegularExpression("/Alt <([0-9a-fA-F]+)>").match(root);
        QVERIFY2(alt.hasMatch(), "the figure has no alternative text");
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        QCOMPARE(QString(utf16(QByteArray::fromHex(alt.captured(1).toLatin1()).mid(2))),
            QStringLiteral("Family photo of Ann"));
    }

    // Chapters take three pages from page 3 on, so North has 3 to 5, South 6 to 8 and Unassigned 9
    // to 11, with the notes from 12. The outline, the destinations and the links must agree on
    // these numbers.
    void outlineLinksAndDocumentInformation()
    {
        Org org;
        org.region("North", "N");
        org.region("South", "S");
        const qint64 ann = org.member({1, "Ann", QString("S")});
        const qint64 bob = org.member({2, "Bob", QString("N")});
        const qint64 cy = org.member({3, "Cy", std::nullopt});
        const QString pdf = generate(org, DirectoryVariant::Regionwise, "Test Org");
        QCOMPARE(PdfProbe::outline(pdf),
            QStringList({"Front Page@1", "Table of Contents@2", "North@3", "  North — Members@4", "  Members@5",
                "South@6", "  South — Members@7", "  Members@8", "Unassigned@9", "  Unassigned — Members@10",
                "  Members@11", "Notes@12"}));
        // Each row of a table of contents leads to its member's card.
        const QHash<QString, int> dests = PdfProbe::destinations(pdf);
        // A destination that does not exist gives page 0, which matches none of the expected
        // pages.
        auto cardPage = [&](qint64 id) { return dests.value(QStringLiteral("member-%1").arg(id)); };
        QCOMPARE(cardPage(bob), 5);
        QCOMPARE(cardPage(ann), 8);
        QCOMPARE(cardPage(cy), 11);
        // The overall contents list members by name across the regions, so Ann comes before Bob
        // although Bob's chapter is printed first.
        QCOMPARE(PdfProbe::linkTargets(pdf, 2),
            QStringList({QStringLiteral("member-%1").arg(ann), QStringLiteral("member-%1").arg(bob),
                QStringLiteral("member-%1").arg(cy)}));
        // Page 7 is South's own table of contents, and Ann is its one member. The card page after
        // it is where such links lead and holds none itself.
        QCOMPARE(PdfProbe::linkTargets(pdf, 7), QStringList{QStringLiteral("member-%1").arg(ann)});
        QVERIFY(PdfProbe::linkTargets(pdf, 8).isEmpty());

        QCOMPARE(PdfProbe::info(pdf, "Title"), QStringLiteral("Regionwise Directory — Test Org"));
        QCOMPARE(PdfProbe::info(pdf, "Author"), QStringLiteral("Test Org"));
        QCOMPARE(PdfProbe::info(pdf, "Creator"), QStringLiteral("Kinfolio"));
        // Compared by its beginning, because what follows the seconds is the offset of the time
        // zone the test runs in.
        QVERIFY2(PdfProbe::info(pdf, "CreationDate").startsWith("2024-03-05T09:30:00"),
            qPrintable(PdfProbe::info(pdf, "CreationDate")));
        // The whole-organisation directory names itself so too.
        const QString whole = generate(org, DirectoryVariant::WholeOrganization, "Test Org");
        QCOMPARE(PdfProbe::info(whole, "Title"), QStringLiteral("Member Directory — Test Org"));
        // Without chapters the cards are one entry at the top level, and the two notes pages share
        // a single entry that leads to the first of them.
        QCOMPARE(PdfProbe::outline(whole),
            QStringList({"Front Page@1", "Table of Contents@2", "Member Directory@3", "Notes@4"}));
    }
};

QTEST_GUILESS_MAIN(TestDirectoryPdf)
#include "tst_directory_pdf.moc"
