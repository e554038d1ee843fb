/*
 * Builds proof sheets from small made-up directories, writes them as PDF files into a temporary
 * folder and reads them back with PdfProbe to check pages, words, pictures and outline. Data goes
 * from Family values through input() into a PdfDirectoryInput, then through
 * ProofSheetService::families(), which picks and orders the members, and build(), which lays out
 * the sheets; write() gives the probe a path. A clock fixed before the first test keeps the
 * printed date the same. The last tests need no PDF: they check the names made by
 * familyFileName(), with a set of taken names carried from call to call.
 */
#include "core/directory/pdf_probe.h"
#include "fakes/test_jpeg.h"
#include "fakes/test_records.h"
#include "services/directory/directory_source.h"
#include "services/directory/proof_sheet_service.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace TestRecords;

// Lets a PdfPaper be a column of a test data table; the macro has to stand at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(PdfPaper)

namespace {

/// The text of a sheet as a reader copies it, with line breaks, blanks and the marks that keep a
/// right-to-left name apart from its label left out, so a wrapped field is still found whole.
QString squeezed(const QString& text)
{
    // "North Ward (N)" turns into "NorthWard(N)", so a text with blanks has to pass through here
    // too before it is looked for in the result.
    QString out;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x2068) && c != QChar(0x2069))
            out += c;
    return out;
}

// One member with the rows of its family, as a test writes them down; input() takes the pairs
// apart into the two flat lists of the directory data.
struct Family
{
    Member member;
    // Tied to the member by the number that comes first in both, such as 7 and 7, and not by the
    // member code, such as 1207.
    QList<MemberFamily> persons;
};

} // namespace

class TestProofSheets : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts up with each written document, so several PDFs of one test lie side by side and none
    // overwrites another.
    int m_files = 0;

    // Returns a path because PdfProbe works on files. An empty path means that the file could not
    // be opened, so the caller's first probe has nothing to read.
    QString write(PdfDocument document)
    {
        const QString path = m_dir.filePath(QStringLiteral("proof%1.pdf").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The local QFile closes when the function returns, so the bytes are on disk before a
        // reader opens the path.
        document.write(file);
        return path;
    }

    // Common starting point whose texts and dates the field test expects word for word; a test
    // that needs another paper or a changedSince date sets it on its own copy.
    static ProofSheetRequest request()
    {
        ProofMessage message;
        message.text = QStringLiteral("Dear members, please check your entry.");
        message.returnBy = QDate(2026, 3, 31);
        return {QStringLiteral("St Mary Parish"), message, std::nullopt};
    }

    static PdfDirectoryInput input(const QList<Family>& families, QHash<qint64, QByteArray> photos = {})
    {
        PdfDirectoryInput in;
        // Members keep the order in which the test lists them; putting them in directory order is
        // left to ProofSheetService::families().
        for (const Family& f : families) {
            in.data.members.append(f.member);
            in.data.memberFamilies += f.persons;
        }
        in.data.relationships = {{1, QStringLiteral("S"), QStringLiteral("Spouse")},
            {2, QStringLiteral("C"), QStringLiteral("Child")}, {3, QStringLiteral("H"), QStringLiteral("Head")}};
        // No region has the code Q: the forty-person rows rely on that for their "no such region"
        // text.
        in.data.regions = {{1, QStringLiteral("North Ward"), QStringLiteral("N")},
            {2, QStringLiteral("ഉത്തര മേഖല"), QStringLiteral("M")}};
        // The keys are the members' first numbers (7), not their codes (1207).
        in.photos = std::make_shared<MemoryPhotoSource>(std::move(photos));
        return in;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // "Printed 05 Mar 2026" is expected on the sheets, so the clock stands still for the whole
        // class and not for one test.
        DirectoryClock::setOverride([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    }
    void cleanupTestCase() { DirectoryClock::setOverride({}); }

    void sheetHoldsEveryFieldOfItsFamily_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("familyName");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("regionCode");
        QTest::addColumn<QString>("regionShown");
        QTest::addColumn<QStringList>("personNames");
        QTest::addColumn<PdfPaper>("paper");
        QTest::addColumn<int>("pages");

        QStringList forty;
        for (int i = 1; i <= 40; ++i)
            forty.append(QStringLiteral("Person%1 Longfamilyname").arg(i));
        // The same three cases run on both papers; the paper's label at the end of the row name
        // keeps the six names apart.
        for (const PdfPaper paper : {PdfPaper::A4, PdfPaper::Letter}) {
            const QString on = u' ' + PdfPrintFormat::paperLabel(paper);
            QTest::newRow(qPrintable("ordinary" + on))
                << "Aldric Fenwold"
                << "Rosehaven"
                << "12 Lakeview Road, Springfield"
                << "N"
                << "North Ward (N)" << QStringList{"Aldric Fenwold", "Miriam Fenwold", "Alden Fenwold"} << paper << 1;
            // (No lam in the Arabic name: a reader cannot take its ligatures apart into letters.)
            QTest::newRow(qPrintable("other scripts" + on))
                << "രാജേഷ് കുമാർ"
                << "الحداد"
                << "शांति नगर, पुणे"
                << "M"
                << "ഉത്തര മേഖല (M)" << QStringList{"سعاد حداد", "राम शर्मा", "王小明", "முருகன்"} << paper << 1;
            // Forty persons do not fit under the head of one sheet: the table goes on over the next pages.
            QTest::newRow(qPrintable("forty persons" + on))
                << "Bartholomew Alexander Featherstonehaugh-Winterbottom the Third"
                << "Featherstonehaugh"
                << "Flat 4, The Old Rectory, 221 Church Lane, Much Wenlock, Shropshire"
                << "Q"
                << "Q (no such region)" << forty << paper << 3;
        }
    }

    void sheetHoldsEveryFieldOfItsFamily()
    {
        QFETCH(QString, name);
        QFETCH(QString, familyName);
        QFETCH(QString, address);
        QFETCH(QString, regionCode);
        QFETCH(QString, regionShown);
        QFETCH(QStringList, personNames);
        QFETCH(PdfPaper, paper);
        QFETCH(int, pages);

        Family f{member(7, 1207, name, regionCode, familyName), {}};
        f.member.phoneNumber = QStringLiteral("+44 1952 727000");
        f.member.email = QStringLiteral("family1207@example.org");
        f.member.address = address;
        // The index stops at 2, so person 0 is H, person 1 is S and persons 2 to 39 are C; the
        // labels expected further down follow the same split.
        const QStringList relations{"H", "S", "C"};
        // Each person gets values of its own: person 1 has code 9001, the birth date 1951-02-05
        // (400 days after 1950-01-01) and the phone 0700 501.
        for (qsizetype i = 0; i < personNames.size(); ++i)
            f.persons.append(familyRow(7, 9000 + i, personNames[i], relations[std::min<qsizetype>(i, 2)],
                QDate(1950, 1, 1).addDays(400 * i).toString(Qt::ISODate), QStringLiteral("0700 %1").arg(500 + i)));
        // Another family's persons stay off this sheet.
        Family other{member(8, 1300, QStringLiteral("Zed Other")), {familyRow(8, 9999, QStringLiteral("Not Here"))}};

        const PdfDirectoryInput in = input({f, other}, {{7, jpegOf(QSize(40, 30))}});
        // The choice is made by member code. The input still holds both families, so build() has
        // to go by the chosen list and not by the data.
        const QList<Member> chosen = ProofSheetService::families(in.data.members, QSet<qint64>{1207});
        QCOMPARE(chosen.size(), 1);
        ProofSheetRequest on = request();
        on.paper = paper;
        const QString pdf = write(ProofSheetService::build(in, chosen, on));
        QCOMPARE(PdfProbe::pageCount(pdf), pages);
        // Paper sizes in points, 72 to the inch: A4 is 210 by 297 mm, Letter 8.5 by 11 inches.
        const QSizeF size = paper == PdfPaper::A4 ? QSizeF(595.28, 841.89) : QSizeF(612, 792);
        // The blanks must match pdfinfo's own output column. Numbers are printed without trailing
        // zeros, so Letter reads "612 x 792 pts".
        const QString sizeLine = QStringLiteral("Page size:       %1 x %2 pts").arg(size.width()).arg(size.height());
        QVERIFY2(PdfProbe::run("pdfinfo", {pdf}).contains(sizeLine), qPrintable(sizeLine));
        // Nothing runs off the paper: every word lies inside the page, clear of its edges.
        const QRectF inside = QRectF(QPointF(0, 0), size).adjusted(12, 12, -12, -12);
        // The probe counts pages from 1 here, while the list from pageTexts() below starts at 0.
        for (int page = 1; page <= pages; ++page)
            for (const PdfProbe::Word& word : PdfProbe::words(pdf, page))
                QVERIFY2(inside.contains(word.box), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(word.text)));
        // The photo must still be a JPEG of its own 40 by 30 pixels, and the list must hold no
        // second picture, even for a family on three pages.
        QCOMPARE(PdfProbe::images(pdf), QStringList{"jpeg 40x30"});

        const QStringList pageTexts = PdfProbe::pageTexts(pdf);
        // The pages are joined into one text, so it does not matter on which page a field lands.
        const QString text = squeezed(pageTexts.join(QString()));
        const QStringList expected{name, familyName, "+44 1952 727000", "family1207@example.org", address, regionShown,
            "Member code 1207", "Dear members, please check your entry.",
            "Please return it to St Mary Parish by 31 Mar 2026.", "Printed 05 Mar 2026"};
        for (const QString& field : expected)
            QVERIFY2(text.contains(squeezed(field)), qPrintable(field + "\n" + pageTexts.join("\n----\n")));
        // Names starting below U+0250, the Latin letters, are counted exactly. The member's own
        // name is expected three times, once as a person's row and twice elsewhere. "Person1
        // Longfamilyname" is not found inside "Person10 Longfamilyname", because the next letter
        // after the 1 differs.
        for (qsizetype i = 0; i < personNames.size(); ++i) {
            const QString code = QString::number(9000 + i);
            // Each person once, with code, name, relation, date of birth and phone. (A reader gives the
            // words of a right-to-left name in the order they are shown, so those are found word by word.)
            if (personNames[i].front().unicode() < 0x250)
                QCOMPARE(text.count(squeezed(personNames[i])), name == personNames[i] ? 3 : 1);
            for (const QString& word : personNames[i].split(u' '))
                QVERIFY2(text.contains(word), qPrintable(word));
            const QString relation = i == 0 ? "Head" : i == 1 ? "Spouse" : "Child";
            // The C locale gives English month names on any machine: person 1 shows "05 Feb 1951".
            const QString dob = QLocale::c().toString(QDate(1950, 1, 1).addDays(400 * i), "dd MMM yyyy");
            // Presence is enough here, since a value like "Child" stands in many rows of a large
            // family.
            for (const QString& field : {code, relation, dob, QStringLiteral("0700 %1").arg(500 + i)})
                QVERIFY2(text.contains(squeezed(field)), qPrintable(field));
        }
        // Written without its blank, because the text was squeezed; "Not Here" could never be
        // found in it.
        QVERIFY(!text.contains("NotHere"));
        // Every page after the first goes on under the family's name.
        for (int page = 1; page < pages; ++page)
            QVERIFY2(squeezed(pageTexts[page])
                         .startsWith(squeezed("Directory proof St Mary Parish " + name
                             + " (continued) Code Name Relation Date of birth Phone")),
                qPrintable(pageTexts[page]));
    }

    void emptyRowsForNewPersonsStayWithTheFamily()
    {
        // However many persons a family has, a page that goes on with its table shows at least one of
        // them: the empty rows for new persons never stand alone under "(continued)".
        for (const PdfPaper paper : {PdfPaper::A4, PdfPaper::Letter}) {
            // Eleven family sizes on two papers move the page break row by row, instead of trying
            // one size that happens to fit.
            for (int persons = 8; persons <= 18; ++persons) {
                Family f{
                    member(7, 1207, QStringLiteral("Ann Oak"), QStringLiteral("N"), QStringLiteral("Oakwood")), {}};
                f.member.address = QStringLiteral("Flat 4, The Old Rectory\n221 Church Lane, Much Wenlock");
                for (int i = 0; i < persons; ++i)
                    f.persons.append(familyRow(7, 9000 + i, QStringLiteral("Person%1 Oak").arg(i), QStringLiteral("C"),
                        QStringLiteral("1990-01-01"), QStringLiteral("0700 %1").arg(500 + i)));
                ProofSheetRequest on = request();
                on.paper = paper;
                const PdfDirectoryInput in = input({f});
                const QString pdf = write(ProofSheetService::build(in, in.data.members, on));
                const QStringList pages = PdfProbe::pageTexts(pdf);
                // The first page is skipped, so a family that fits on one sheet passes without a
                // check. "Person" with a capital stands in the names made above and not in the
                // repeated heads.
                for (qsizetype page = 1; page < pages.size(); ++page)
                    QVERIFY2(pages[page].contains("Person"),
                        qPrintable(
                            QStringLiteral("%1 persons, page %2:\n%3").arg(persons).arg(page + 1).arg(pages[page])));
            }
        }
    }

    void sheetsFollowTheDirectoryOrderOnePageEach()
    {
        // Compared by plain character values these names would stay as listed, since Z comes
        // before a and a before É; directory order looks past case and accent.
        const PdfDirectoryInput in = input({{member(1, 30, "Zoe Gray"), {}}, {member(2, 10, "adam Brook"), {}},
            {member(3, 20, "Élise Martin"), {familyRow(3, 5, "Paul Martin")}}});
        const QList<Member> all = ProofSheetService::families(in.data.members, std::nullopt);
        const QString pdf = write(ProofSheetService::build(in, all, request()));
        // An outline entry reads "name@page", so this line checks the order and the one page for
        // each family together.
        QCOMPARE(PdfProbe::outline(pdf), (QStringList{"adam Brook@1", "Élise Martin@2", "Zoe Gray@3"}));
        // Only the chosen families, in the same order.
        const QList<Member> some = ProofSheetService::families(in.data.members, QSet<qint64>{30, 20, 99});
        const QString part = write(ProofSheetService::build(in, some, request()));
        QCOMPARE(PdfProbe::outline(part), (QStringList{"Élise Martin@1", "Zoe Gray@2"}));
    }

    void withoutFamiliesOnePageSaysSo_data()
    {
        QTest::addColumn<std::optional<QDate>>("changedSince");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty directory") << std::optional<QDate>() << "The directory has no families yet.";
        QTest::newRow("nothing changed") << std::optional<QDate>(QDate(2026, 1, 15))
                                         << "No family has changed since 15 Jan 2026.";
    }

    void withoutFamiliesOnePageSaysSo()
    {
        QFETCH(std::optional<QDate>, changedSince);
        QFETCH(QString, says);
        ProofSheetRequest r = request();
        r.changedSince = changedSince;
        // Both rows build from an empty directory and an empty choice, so changedSince alone
        // decides which sentence is printed.
        const QString pdf = write(ProofSheetService::build(input({}), {}, r));
        QCOMPARE(PdfProbe::pageCount(pdf), 1);
        // A missing page gives an empty text instead of a crash, and simplified() turns line
        // breaks into single blanks so that a wrapped sentence is still found.
        const QString text = PdfProbe::pageTexts(pdf).value(0).simplified();
        QVERIFY2(text.startsWith("Directory proof") && text.contains(says), qPrintable(text));
    }

    void familyFileNamesAreSafeAndUnique_data()
    {
        QTest::addColumn<QStringList>("names"); // "member name|family name"
        QTest::addColumn<QStringList>("files");
        QTest::newRow("name and family") << QStringList{"Ann Oak|Oakwood", "Ann Oak|"}
                                         << QStringList{"Ann Oak - Oakwood.pdf", "Ann Oak.pdf"};
        // The bar parts the two names, so the second entry is the name x:y*z? with the family name
        // "<>, and its last bar just closes that. Every reserved character becomes one underscore.
        QTest::newRow("separators and reserved characters")
            << QStringList{"A/B\\C|", "x:y*z?|\"<>|"} << QStringList{"A_B_C.pdf", "x_y_z_ - ___.pdf"};
        // Names are compared without regard to case but keep their own: "ann" is the third Ann.
        // The comparison comes after the replacement, so "A/B" and "A_B" meet as well.
        QTest::newRow("collisions, also in case") << QStringList{"Ann|", "Ann|", "ann|", "A/B|",
            "A_B|"} << QStringList{"Ann.pdf", "Ann (2).pdf", "ann (3).pdf", "A_B.pdf", "A_B (2).pdf"};
        QTest::newRow("hidden, dots and blanks") << QStringList{"..secret|", "  Ann  . |", "Ann\tOak\nLee|"}
                                                 << QStringList{"secret.pdf", "Ann.pdf", "Ann Oak Lee.pdf"};
        // A device name is reserved only as the whole name, so "Con Smith" stays as it is.
        QTest::newRow("reserved device names")
            << QStringList{"CON|", "lpt1|", "Con Smith|"} << QStringList{"CON_.pdf", "lpt1_.pdf", "Con Smith.pdf"};
        // Dots are stripped, which leaves nothing and brings in the member's number; the direction
        // mark U+202E is replaced and leaves an underscore.
        QTest::newRow("nothing left") << QStringList{"...|", "\u202e|"} << QStringList{"Member 1.pdf", "_.pdf"};
        QTest::newRow("other scripts kept")
            << QStringList{"രാജേഷ് കുമാർ|الحداد"} << QStringList{"രാജേഷ് കുമാർ - الحداد.pdf"};
    }

    void familyFileNamesAreSafeAndUnique()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, files);
        // One set serves the whole row: familyFileName() looks a name up in it and enters the name
        // it gives out, so the order of the calls decides who gets "(2)".
        QSet<QString> taken;
        QStringList made;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QStringList parts = names[i].split(u'|');
            // An empty second part is passed as no family name at all, not as an empty one.
            Member m = member(i + 1, i + 1, parts[0], std::nullopt, parts[1].isEmpty() ? OptionalText() : parts[1]);
            made.append(ProofSheetService::familyFileName(m, taken));
        }
        QCOMPARE(made, files);
    }

    void longNamesAreCutToAFileName()
    {
        QSet<QString> taken;
        // The limit of 120 counts the name alone: ".pdf" and " (2)" are added after the cut.
        const QString name = QString(200, u'a') + QStringLiteral("😀");
        const QString file = ProofSheetService::familyFileName(member(1, 1, name), taken);
        QCOMPARE(file, QString(120, u'a') + ".pdf");
        const QString again = ProofSheetService::familyFileName(member(2, 2, name), taken);
        QCOMPARE(again, QString(120, u'a') + " (2).pdf");
        // A surrogate pair is never cut in half.
        const QString emoji = QString(119, u'b') + QStringLiteral("😀");
        QCOMPARE(ProofSheetService::familyFileName(member(3, 3, emoji), taken), QString(119, u'b') + ".pdf");
    }
};

// Runs with a core application, so no display is needed. The .moc include has to follow the class,
// since its Q_OBJECT stands in a source file.
QTEST_GUILESS_MAIN(TestProofSheets)
#include "tst_proof_sheets.moc"
