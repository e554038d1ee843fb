#include "core/directory/pdf_probe.h"
#include "database/app_database.h"
#include "fakes/fake_platform.h"
#include "fakes/test_jpeg.h"
#include "services/directory/directory_pdf_service.h"
#include "utils/wait_for.h"

#include <QtTest>

namespace {

constexpr double s_markStep = 16;
constexpr int s_markBits = 5;

/// A page that says which it is twice: "Page-N" as text, and a row of squares (the first always
/// filled, then the bits of N) that the folding script reads from the rendered sheets.
class MarkedPage : public PdfNode
{
public:
    explicit MarkedPage(int number)
        : m_number(number)
        , m_text(QStringLiteral("Page-%1").arg(number), pdfStyle(14))
    {
    }
    double height(PdfCanvas&, double) override { return 60; }
    double naturalWidth(PdfCanvas&) override { return 200; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double) override
    {
        cairo_t* cr = canvas.cairo();
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int i = 0; i <= s_markBits; ++i)
            if (i == 0 || (m_number >> (i - 1)) & 1)
                cairo_rectangle(cr, x + i * s_markStep, y, s_markStep / 2, s_markStep / 2);
        cairo_fill(cr);
        m_text.draw(canvas, x, y + 30, width, m_text.height(canvas, width));
    }

private:
    int m_number;
    PdfText m_text;
};

/// The size of every page of a PDF, in points.
QList<QSizeF> pageSizes(const QString& path)
{
    QList<QSizeF> sizes;
    static const QRegularExpression line(QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"));
    const QString info = PdfProbe::run("pdfinfo", {"-f", "1", "-l", "9999", path});
    for (auto it = line.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

/// What each side of a booklet's sheets shows, "left|right" by the page numbers printed as "Page-N"
/// ("-" for a half without one).
QStringList sidesOf(const QString& path, double sheetWidth)
{
    QStringList sides;
    for (int side = 1; side <= PdfProbe::pageCount(path); ++side) {
        QString halves[2] = {QStringLiteral("-"), QStringLiteral("-")};
        for (const PdfProbe::Word& word : PdfProbe::words(path, side))
            if (word.text.startsWith("Page-"))
                halves[word.box.center().x() < sheetWidth / 2 ? 0 : 1] = word.text.mid(5);
        sides.append(halves[0] + u'|' + halves[1]);
    }
    return sides;
}

/// The pages of a booklet in the order a person reads them once its sheets are printed, stacked and
/// folded (fold_booklet.py); 0 for a blank page.
QList<int> foldedReadingOrder(const QString& path, const PdfPageSetup& setup)
{
    const double originX = (setup.sheetWidth / 2 - setup.pageWidth) / 2 + setup.marginX;
    const double originY = (setup.sheetHeight - setup.pageHeight) / 2 + setup.marginY;
    const QString out = PdfProbe::run(QStringLiteral("python3"),
        {QStringLiteral(FOLD_BOOKLET_SCRIPT), path, QString::number(originX), QString::number(originY),
            QString::number(s_markStep), QString::number(s_markBits)});
    QList<int> order;
    for (const QString& number : out.split(u'\n', Qt::SkipEmptyParts))
        order.append(number.toInt());
    return order;
}

/// A small organisation in an in-memory database.
struct Org
{
    std::shared_ptr<AppDatabase> db = AppDatabase::inMemory();

    qint64 member(qint64 code, const QString& name, OptionalText photo = {})
    {
        MembersCompanion row = MembersCompanion::insert(code, name);
        row.familyPhotoBase64 = std::move(photo);
        return db->insert(row).result();
    }
    void person(qint64 memberId, qint64 code, const QString& name)
    {
        db->insert(MemberFamiliesCompanion::insert(memberId, code, name)).waitForFinished();
    }
};

} // namespace

class TestPdfPrintFormats : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeShareSheet m_share;
    int m_files = 0;

    QString save(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("out%1.pdf").arg(++m_files));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    /// Runs a generation as the print screen does and returns the path of the PDF it shared.
    QString generate(Org& org, PdfPrintFormat format, DirectoryVariant variant = DirectoryVariant::WholeOrganization)
    {
        m_share.shared.clear();
        Kinfolio::waitFor(DirectoryPdfService::generate(org.db, QStringLiteral("Test Org"), variant, m_share, format));
        return m_share.shared.size() == 1 ? save(m_share.shared.first().bytes) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        DirectoryClock::setOverride([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 30)); });
    }

    void bookletSidesFoldIntoReadingOrder_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<PdfPaper>("paper");
        QTest::addColumn<QSizeF>("sheet");
        // Each side of each sheet as "left|right"; the sheets' fronts and backs alternate.
        QTest::addColumn<QStringList>("sides");
        const QSizeF a4(841.89, 595.28);
        const QSizeF letter(792, 612);
        const QStringList four{"4|1", "2|3"};
        const QStringList five{"-|1", "2|-", "-|3", "4|5"};
        const QStringList eight{"8|1", "2|7", "6|3", "4|5"};
        QTest::newRow("4 pages, A4") << 4 << PdfPaper::A4 << a4 << four;
        QTest::newRow("5 pages, A4") << 5 << PdfPaper::A4 << a4 << five;
        QTest::newRow("8 pages, A4") << 8 << PdfPaper::A4 << a4 << eight;
        QTest::newRow("4 pages, Letter") << 4 << PdfPaper::Letter << letter << four;
        QTest::newRow("5 pages, Letter") << 5 << PdfPaper::Letter << letter << five;
        QTest::newRow("8 pages, Letter") << 8 << PdfPaper::Letter << letter << eight;
    }

    void bookletSidesFoldIntoReadingOrder()
    {
        QFETCH(int, pages);
        QFETCH(PdfPaper, paper);
        QFETCH(QSizeF, sheet);
        QFETCH(QStringList, sides);
        const PdfPageSetup setup = PdfPageSetup::of({paper, true, false});
        PdfDocument document(setup);
        for (int page = 1; page <= pages; ++page)
            document.addPage(std::make_shared<MarkedPage>(page), PdfDocument::Placement::TopLeft,
                PdfOutlineEntry{QStringLiteral("Page %1").arg(page)});
        const QString pdf = save(document.toBytes());
        QCOMPARE(document.pageCount(), int(sides.size()) * 2);

        QCOMPARE(pageSizes(pdf), QList<QSizeF>(sides.size(), sheet));
        QCOMPARE(sidesOf(pdf, sheet.width()), sides);
        // Printed, stacked and folded, the pages read in order, the blank ones last.
        QList<int> expected;
        for (int page = 1; page <= document.pageCount(); ++page)
            expected.append(page <= pages ? page : 0);
        QCOMPARE(foldedReadingOrder(pdf, setup), expected);
        // Each page carries its number from the second on.
        const QList<PdfProbe::Word> back = PdfProbe::words(pdf, 2);
        QVERIFY(!PdfProbe::word(back, "2").text.isEmpty());
        // The sheets are drawings of the pages: no outline survives.
        QVERIFY(PdfProbe::outline(pdf).isEmpty());
    }

    void directoryFollowsThePaper_data()
    {
        QTest::addColumn<PdfPrintFormat>("format");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("A4") << PdfPrintFormat{} << QSizeF(595.28, 841.89);
        QTest::newRow("Letter") << PdfPrintFormat{PdfPaper::Letter, false, false} << QSizeF(612, 792);
        QTest::newRow("A4 booklet") << PdfPrintFormat{PdfPaper::A4, true, false} << QSizeF(841.89, 595.28);
        QTest::newRow("Letter booklet, large print")
            << PdfPrintFormat{PdfPaper::Letter, true, true} << QSizeF(792, 612);
    }

    void directoryFollowsThePaper()
    {
        QFETCH(PdfPrintFormat, format);
        QFETCH(QSizeF, size);
        const QByteArray jpeg = jpegOf(QSize(500, 375));
        Org org;
        const qint64 ann = org.member(1, "Annabel Whitcombe", QString::fromLatin1(jpeg.toBase64()));
        org.person(ann, 11, "Rosalind Whitcombe");
        org.member(2, "Bartholomew Ashdown");
        const QString pdf = generate(org, format);
        const QList<QSizeF> sizes = pageSizes(pdf);
        QVERIFY(!sizes.isEmpty());
        QCOMPARE(sizes, QList<QSizeF>(sizes.size(), size));
        // The photo is still the stored JPEG, the text still text.
        QCOMPARE(PdfProbe::images(pdf), QStringList{"jpeg 500x375"});
        QVERIFY(PdfProbe::jpegImages(pdf).value(0) == jpeg);
        const QString text = PdfProbe::pageTexts(pdf).join(u' ').simplified();
        for (const char* expected : {"Annabel Whitcombe", "Rosalind Whitcombe", "Bartholomew Ashdown", "Notes"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        if (!format.booklet)
            return;
        QCOMPARE(PdfProbe::pageCount(pdf) % 2, 0);
        // The back of the front page says how to print the booklet: the left half of the second side.
        const QString hint = DirectoryPdfService::bookletHint(format.paper);
        QVERIFY(hint.contains(PdfPrintFormat::paperLabel(format.paper)));
        QString left;
        for (const PdfProbe::Word& word : PdfProbe::words(pdf, 2))
            if (word.box.right() < size.width() / 2)
                left += word.text + u' ';
        QVERIFY2(left.contains(hint), qPrintable(left));
        // Padding pages are notes pages with their ruled lines.
        QVERIFY(text.count("Notes") >= 2);
    }

    void largePrintHasBiggerTypeAndHalfAPagePerFamily()
    {
        Org org;
        for (int i = 0; i < 3; ++i)
            org.member(i + 1, QStringLiteral("Member%1").arg(QChar(u'A' + i)));
        const QString normal = generate(org, {});
        const QString large = generate(org, {PdfPaper::A4, false, true});
        // Front page, contents, the cards, two notes pages: one card page, or two of two cards each.
        QCOMPARE(PdfProbe::pageCount(normal), 5);
        QCOMPARE(PdfProbe::pageCount(large), 6);
        const QList<PdfProbe::Word> normalCards = PdfProbe::words(normal, 3);
        const QList<PdfProbe::Word> largeCards = PdfProbe::words(large, 3);
        const double ratio
            = PdfProbe::word(largeCards, "MemberA").box.height() / PdfProbe::word(normalCards, "MemberA").box.height();
        QVERIFY2(ratio > 1.35 && ratio < 1.45, qPrintable(QString::number(ratio)));
        // The second card starts half a page below the first.
        const double gap
            = PdfProbe::word(largeCards, "MemberB").box.top() - PdfProbe::word(largeCards, "MemberA").box.top();
        QVERIFY2(gap > 841.89 / 2 - 60 && gap < 841.89 / 2, qPrintable(QString::number(gap)));
        QVERIFY(PdfProbe::word(PdfProbe::words(large, 4), "MemberC").box.isValid());
    }
};

QTEST_GUILESS_MAIN(TestPdfPrintFormats)
#include "tst_pdf_print_formats.moc"
