/*
 * Builds a birthday list from two members and their family rows and checks it twice: as the data
 * birthdays() returns, and as the PDF build() makes, read back with poppler through PdfProbe. One
 * request object carries the month, age, paper, print size and omissions into both calls. The
 * tests share the same rows, a temporary folder and a clock stopped at 5 March 2026, which has to
 * be set before a document is built because the printed date and the ages come from it.
 */
#include "core/directory/pdf_probe.h"
#include "fakes/test_records.h"
#include "services/directory/birthday_list_service.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace TestRecords;

Q_DECLARE_METATYPE(PdfPaper)

namespace {

// The first argument of familyRow is the id of the member it belongs to, so 9 matches neither 1
// nor 2. Of the eight rows five can be listed: 204 has no date, 205 has one that cannot be read
// and 901 has no member. Row 203 carries a time after its date and still counts as 1 March.
DirectoryData organisation()
{
    DirectoryData data;
    Member oak = member(1, 10, "Ann Oak", std::nullopt, QString("Oakwood"));
    Member lee = member(2, 20, "Bo Lee"); // no family name: the member's name stands for it
    data.members = {oak, lee};
    data.memberFamilies = {
        familyRow(1, 101, "Zara Oak", {}, QString("1990-03-05")),
        familyRow(1, 102, "Adam Oak", {}, QString("1958-12-18")),
        familyRow(2, 201, "Cy Lee", {}, QString("2001-03-05")), familyRow(2, 202, "Ann Lee", {}, QString("1975-01-31")),
        familyRow(2, 203, "Dee Lee", {}, QString("2012-03-01T08:00:00")),
        familyRow(2, 204, "No Date", {}, std::nullopt), familyRow(2, 205, "Bad Date", {}, QString("31/02/1990")),
        familyRow(9, 901, "Orphan Row", {}, QString("1980-03-03")), // of no member
    };
    return data;
}

QStringList names(const QList<Birthday>& list)
{
    QStringList out;
    for (const Birthday& b : list)
        out.append(b.name + u'/' + b.familyName);
    return out;
}

} // namespace

class TestBirthdayList : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(PdfDocument document, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The file closes when it goes out of scope, so the PDF is complete on disk before a
        // caller hands its path to poppler.
        document.write(file);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The override outlasts this call, so cleanupTestCase has to take it off again.
        DirectoryClock::setOverride([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    }
    void cleanupTestCase() { DirectoryClock::setOverride({}); }

    // A month of std::nullopt asks for the whole year. Adam comes last with 18 December although
    // 1958 is the earliest year, and Cy stands before Zara because both have 5 March.
    void listedByMonthAndDay_data()
    {
        QTest::addColumn<std::optional<int>>("month");
        QTest::addColumn<QStringList>("expected");
        // Month and day, not the year; the same day by name; unreadable dates and persons of no member left out.
        QTest::newRow("whole year") << std::optional<int>()
                                    << QStringList{"Ann Lee/Bo Lee", "Dee Lee/Bo Lee", "Cy Lee/Bo Lee",
                                           "Zara Oak/Oakwood", "Adam Oak/Oakwood"};
        QTest::newRow("march") << std::optional<int>(3)
                               << QStringList{"Dee Lee/Bo Lee", "Cy Lee/Bo Lee", "Zara Oak/Oakwood"};
        QTest::newRow("a month without any") << std::optional<int>(7) << QStringList{};
    }

    void listedByMonthAndDay()
    {
        QFETCH(std::optional<int>, month);
        QFETCH(QStringList, expected);
        BirthdayListRequest request;
        request.month = month;
        QCOMPARE(names(BirthdayListService::birthdays(organisation(), request)), expected);
    }

    void whatThePublishedDirectoryLeavesOutIsLeftOut_data()
    {
        QTest::addColumn<QString>("omitted");
        QTest::addColumn<int>("listed");
        QTest::newRow("nothing") << "" << 5;
        QTest::newRow("dates of birth") << "dob" << 0;
        QTest::newRow("family tables") << "family" << 0;
        QTest::newRow("phones only") << "phone" << 5;
    }

    void whatThePublishedDirectoryLeavesOutIsLeftOut()
    {
        QFETCH(QString, omitted);
        QFETCH(int, listed);
        BirthdayListRequest request;
        request.orgName = "Elm Club";
        if (!omitted.isEmpty())
            QVERIFY(request.publish.omit(omitted));
        QCOMPARE(BirthdayListService::birthdays(organisation(), request).size(), listed);
        const QString pdf = write(BirthdayListService::build(organisation(), request), omitted + "left.pdf");
        const QString text = PdfProbe::pageTexts(pdf).join(u' ').simplified();
        // Not one date of birth or name of a person reaches the page when the dates are left out.
        QCOMPARE(text.contains("Zara Oak"), listed > 0);
        // The simplified text joins the cells of a row with single spaces, so this also shows that
        // the date stands right before the name, its day without a leading zero.
        QCOMPARE(text.contains("5 Mar Zara Oak"), listed > 0);
        QCOMPARE(text.contains("leaves the dates of birth out"), listed == 0);
    }

    void yearOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("withAge");
        QTest::newRow("without age") << false;
        QTest::newRow("with age") << true;
    }

    void yearOnlyWhenAsked()
    {
        QFETCH(bool, withAge);
        BirthdayListRequest request;
        request.orgName = "Elm Club";
        request.withAge = withAge;
        const QString pdf = write(BirthdayListService::build(organisation(), request), "age.pdf");
        QCOMPARE(PdfProbe::pageCount(pdf), 1);
        const QString text = PdfProbe::pageTexts(pdf).join(u' ').simplified();
        // Months as headings in calendar order, each with its rows.
        const qsizetype january = text.indexOf("January");
        const qsizetype march = text.indexOf("March");
        const qsizetype december = text.indexOf("December");
        QVERIFY2(january >= 0 && january < march && march < december, qPrintable(text));
        QVERIFY(text.contains("Printed 05 Mar 2026"));
        // The age is the one reached during the clock's year: 2026 - 1958 = 68, although on 5
        // March Adam is still 67.
        QVERIFY2(
            text.contains(withAge ? "18 Dec Adam Oak Oakwood 1958 68" : "18 Dec Adam Oak Oakwood"), qPrintable(text));
        // None of these years is 2026, so the printed date cannot be mistaken for a year of birth.
        for (const char* year : {"1958", "1990", "2001", "1975", "2012"})
            QCOMPARE(text.contains(QString::fromLatin1(year)), withAge);
    }

    void followsThePaperAndThePrint_data()
    {
        QTest::addColumn<PdfPaper>("paper");
        QTest::addColumn<bool>("largePrint");
        QTest::newRow("A4") << PdfPaper::A4 << false;
        QTest::newRow("Letter") << PdfPaper::Letter << false;
        QTest::newRow("A4, large print") << PdfPaper::A4 << true;
        QTest::newRow("Letter, large print") << PdfPaper::Letter << true;
    }

    void followsThePaperAndThePrint()
    {
        QFETCH(PdfPaper, paper);
        QFETCH(bool, largePrint);
        BirthdayListRequest request;
        request.orgName = "Elm Club";
        request.withAge = true;
        request.paper = paper;
        request.largePrint = largePrint;
        const QString pdf = write(BirthdayListService::build(organisation(), request), "paper.pdf");
        const QSizeF size = paper == PdfPaper::A4 ? QSizeF(595.28, 841.89) : QSizeF(612, 792);
        // arg() writes a double without trailing zeros, so Letter becomes "612 x 792"; the run of
        // spaces has to match pdfinfo's column layout.
        const QString sizeLine = QStringLiteral("Page size:       %1 x %2 pts").arg(size.width()).arg(size.height());
        QVERIFY2(PdfProbe::run("pdfinfo", {pdf}).contains(sizeLine), qPrintable(sizeLine));
        // Every word on the paper, clear of its edges; a row's cells on one line; large print sets the
        // names 1.4 times as high.
        const QList<PdfProbe::Word> words = PdfProbe::words(pdf, 1);
        const QRectF inside = QRectF(QPointF(0, 0), size).adjusted(12, 12, -12, -12);
        for (const PdfProbe::Word& word : words)
            QVERIFY2(inside.contains(word.box), qPrintable(word.text));
        // A word that is not on the page comes back with an empty box whose bottom is 0, so a
        // missing cell fails the comparison below as well.
        const double line = PdfProbe::word(words, "Adam").box.bottom();
        for (const QString& cell : {"Dec", "1958", "68"})
            QVERIFY2(qAbs(PdfProbe::word(words, cell).box.bottom() - line) < 1, qPrintable(cell));
        const double height = PdfProbe::word(words, "Oakwood").box.height();
        // With the 1.4 divided out, the height must lie between 10 and 13 points. Plain print may
        // thus measure 10 to 13 and large print 14 to 18.2, so neither can pass for the other.
        QVERIFY2(qAbs(height / (largePrint ? 1.4 : 1) - 11.5) < 1.5, qPrintable(QString::number(height)));
    }
};

QTEST_GUILESS_MAIN(TestBirthdayList)
#include "tst_birthday_list.moc"
