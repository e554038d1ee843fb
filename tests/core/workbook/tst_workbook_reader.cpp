/*
 * Checks WorkbookReader against .xlsx files built in memory: what it has to read, and what it has
 * to refuse. A test describes its file as a Workbook or as a bare list of zip entries, turns that
 * into bytes, reads one sheet, and compares cells, their kinds or a fragment of the WorkbookError
 * message. Bare lists serve where Workbook::build() would write something too regular, as with odd
 * relationship targets or absent parts. Rows and cells are addressed from zero, so row(3).at(2) is
 * cell C4. The tests share only constants and helpers, so their order does not matter.
 */
#include "services/workbook/workbook_error.h"
#include "services/workbook/workbook_reader.h"
#include "xlsx_fixture.h"

#include <QtTest>

using namespace XlsxFixture;

namespace {

// A cell's s attribute counts from zero through cellXfs: 1 is DD/MM/YYYY, 2 is hh:mm, 3 is
// built-in format 14 and 4 is built-in format 22. The xf in cellStyleXfs is there to be left out
// of that count; counting it would shift every index by one, and s="1" would land on the plain
// format 0. Adding an xf anywhere but at the end changes what the tests' s values mean.
const QByteArray dateStyles = "<?xml version=\"1.0\"?>"
                              "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"DD/MM/YYYY\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"hh:mm\"/></numFmts>"
                              "<cellStyleXfs count=\"1\"><xf numFmtId=\"22\"/></cellStyleXfs>"
                              "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
                              "<xf numFmtId=\"14\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";

// The reader lives only for this call, so the returned Sheet has to stand on its own. Errors from
// opening the file and from reading the sheet both reach the caller, which lets one try block
// cover either stage.
Sheet readOnly(const QByteArray& file, const QString& name, const WorkbookLimits& limits = {})
{
    WorkbookReader reader(file, limits);
    return reader.readSheet(name);
}

/// Rewrites the uncompressed size that the local header and the central directory give for entry
/// `name`, as a crafted archive would.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray& name, quint32 size)
{
    // Zip headers store numbers with the lowest byte first: 1000 is 0x3E8 and goes in as E8 03 00
    // 00. Four bytes are overwritten in place, so the archive keeps its length and the offsets
    // found by the loops stay valid.
    const auto put32 = [&zip](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // In a local header the uncompressed size is at byte 22 and the name starts at byte 30. Only
    // name.size() bytes are compared, so a longer entry name that begins with `name` would match
    // too.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (zip.mid(at + 30, name.size()) == name)
            put32(at + 22, size);
    // The central directory repeats the size in a different layout, with the size at byte 24 and
    // the name at byte 46. Both copies are changed so that they agree with each other, whichever
    // one a reader goes by.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (zip.mid(at + 46, name.size()) == name)
            put32(at + 24, size);
    // The compressed data and its checksum are left alone, so the claimed size is the only thing
    // that no longer fits.
    return zip;
}

// Returns the Workbook and not its bytes, so that a test can still set shared strings, styles or
// workbook properties before it calls build().
Workbook oneSheet(const QByteArray& rows)
{
    Workbook w;
    w.sheets = {{"Data", sheetXml(rows)}};
    return w;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row.
class TestWorkbookReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sheetsAreFoundByExactNameThroughTheRelationships()
    {
        Workbook w;
        w.sheets = {{"Notes", sheetXml(rowXml(1, {"notes"}))}, {"Regions", sheetXml(rowXml(1, {"regions"}))}};
        WorkbookReader reader(w.build());
        // The names come in the order of the workbook part. The lookup below is case-sensitive:
        // "regions" is an error although "Regions" exists.
        QCOMPARE(reader.sheetNames(), QStringList({"Notes", "Regions"}));
        QCOMPARE(reader.readSheet("Regions").row(0).at(0).textValue(), QString("regions"));
        QVERIFY_THROWS_EXCEPTION(WorkbookError, reader.readSheet("regions"));
    }

    void sheetTargetsGivenFromThePackageRootAreFound()
    {
        Workbook w;
        w.sheets = {{"Regions", sheetXml(rowXml(1, {"regions"}))}};
        // There is no leading slash, so resolving this strictly against the workbook's own folder
        // would give xl/xl/worksheets/sheet1.xml. The reader has to find the part all the same.
        const QByteArray fromRoot = QByteArray("Target=\"xl/worksheets/sheet1.xml\"");
        const QByteArray rels = QByteArray("<?xml version=\"1.0\"?><Relationships xmlns=\"") + packageRelNamespace
            + "\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "relationships/worksheet\" "
            + fromRoot + "/></Relationships>";
        // Built by hand because Workbook::build() writes targets relative to xl/. The package
        // relationship has only the short type "x/officeDocument" and there is no content types
        // part, so the file has to open without either in full.
        const QByteArray file = zipOf(QList<Part>{{"_rels/.rels",
                                                      QByteArray("<Relationships xmlns=\"") + packageRelNamespace
                                                          + "\"><Relationship Id=\"a\" Type=\"x/officeDocument\" "
                                                            "Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/workbook.xml",
                QByteArray("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" + relNamespace
                    + "\"><sheets><sheet name=\"Regions\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", rels}, {"xl/worksheets/sheet1.xml", w.sheets[0].xml}});
        QCOMPARE(readOnly(file, "Regions").row(0).at(0), CellValue::text("regions"));
    }

    void readingViewIsARectangleOfTheUsedRows()
    {
        // rowXml writes no cell for a null QVariant, so row 4 holds nothing but C4. Row 1 ends at
        // B and rows 2 and 3 are absent from the XML, yet the view has to be 4 rows of 3 columns:
        // the last row gives the height and the widest row the width.
        const Sheet sheet
            = readOnly(oneSheet(rowXml(1, {"a", "b"}) + rowXml(4, {QVariant(), QVariant(), 7})).build(), "Data");
        QCOMPARE(sheet.rowCount(), 4);
        QCOMPARE(sheet.columnCount(), 3);
        QCOMPARE(sheet.row(0).length(), 3);
        QVERIFY(!sheet.row(0).at(2).hasValue());
        QCOMPARE(sheet.row(2).length(), 3); // a gap row is there, empty
        QVERIFY(!sheet.row(2).at(0).hasValue());
        QCOMPARE(sheet.row(3).at(2), CellValue::integer(7));
    }

    void sharedStringsJoinRichTextRunsAndSkipPhoneticRuns()
    {
        Workbook w = oneSheet(
            R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)");
        // The first entry splits a name inside a word, "Ann" and "a Joseph", so joining the runs
        // with a space between them would show. The reading aid in rPh must not be added to the
        // second. In the third, _x000D_ stands for a carriage return, which XML parsers would turn
        // into a line feed if it were written raw; with the real line break after it the text ends
        // up with "\r\n".
        w.sharedStrings = QByteArray("<?xml version=\"1.0\"?><sst xmlns=\"") + mainNamespace
            + "\" count=\"3\" uniqueCount=\"3\">"
              "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>Ann</t></r><r><t xml:space=\"preserve\">a Joseph</t></r></si>"
              "<si><t>山田</t><rPh sb=\"0\" eb=\"2\"><t>やまだ</t></rPh><phoneticPr fontId=\"1\"/></si>"
              "<si><t>Line 1_x000D_\nLine 2</t></si></sst>";
        const SheetRow row = readOnly(w.build(), "Data").row(0);
        QCOMPARE(row.at(0), CellValue::text("Anna Joseph"));
        QCOMPARE(row.at(1), CellValue::text("山田"));
        QCOMPARE(row.at(2), CellValue::text("Line 1\r\nLine 2"));
    }

    void inlineStringsAsConstantMemoryWritersStoreThem()
    {
        // The text sits in the cell itself and the file has no shared strings part. Joining runs
        // and decoding _x000D_ must work here just as for shared strings.
        const Sheet sheet = readOnly(
            oneSheet(
                R"(<row r="1"><c r="A1" t="inlineStr"><is><t>North_x000D_</t></is></c><c r="B1" t="inlineStr"><is><r><t>Ri</t></r><r><rPr><i/></rPr><t>ver</t></r></is></c></row>)")
                .build(),
            "Data");
        QCOMPARE(sheet.row(0).at(0), CellValue::text("North\r"));
        QCOMPARE(sheet.row(0).at(1), CellValue::text("River"));
    }

    void rowsAndCellsWithoutReferencesFollowTheirPredecessors()
    {
        // The first row has no number and becomes row 1, with cells A1 and B1. In row 3 the cell
        // after B3 becomes C3, and the next unnumbered row becomes row 4. The last row would be
        // row 5 by counting, but its cell says A7, so it is row 7, and rows 5 and 6 are a gap.
        const Sheet sheet = readOnly(
            oneSheet(
                R"(<row><c><v>1</v></c><c><v>2</v></c></row><row r="3"><c r="B3"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row><row><c r="A7"><v>7</v></c></row>)")
                .build(),
            "Data");
        QCOMPARE(sheet.row(0).at(1), CellValue::integer(2));
        QCOMPARE(sheet.row(2).at(1), CellValue::integer(3));
        QCOMPARE(sheet.row(2).at(2), CellValue::integer(4));
        QCOMPARE(sheet.row(3).at(0), CellValue::integer(5));
        // A row without its number takes it from its first cell.
        QCOMPARE(sheet.row(6).at(0), CellValue::integer(7));
        QCOMPARE(sheet.rowCount(), 7);
    }

    void namespacePrefixesAreIgnored()
    {
        // As some writers do: every part with an "x:" prefix, the package relationships pointing at an
        // absolute path, and sheet parts named unlike their sheets.
        const QByteArray ns = mainNamespace;
        // date1904 is spelled "true" here and "1" in dates1904CountFromTheirOwnEpoch; both have to
        // be understood.
        const QByteArray workbook = "<x:workbook xmlns:x=\"" + ns + "\" xmlns:r=\"" + relNamespace
            + "\"><x:workbookPr date1904=\"true\"/><x:sheets><x:sheet name=\"Regions\" sheetId=\"1\" r:id=\"R9\"/>"
              "</x:sheets></x:workbook>";
        // The id R9 and the file name data.xml follow no numbering, so the sheet can be found only
        // through its relationship. One target starts at the package root and the other is
        // relative to xl/, and both have to resolve.
        const QByteArray rels = QByteArray("<Relationships xmlns=\"") + packageRelNamespace
            + "\"><Relationship Id=\"R9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "worksheet\" Target=\"/xl/worksheets/data.xml\"/><Relationship Id=\"R2\" Type=\"http://"
              "schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
              "</Relationships>";
        const QByteArray sheet = "<x:worksheet xmlns:x=\"" + ns
            + "\"><x:sheetData><x:row x:r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>North</x:t></x:is></x:c>"
              "<x:c r=\"B1\" s=\"3\"><x:v>31426</x:v></x:c></x:row></x:sheetData></x:worksheet>";
        // Moves the shared styles to the "x:" prefix by text replacement. Opening and closing tags
        // have to change together or the part is no longer well-formed; the xf elements close
        // themselves and need one replacement. "<cellXfs" does not match "<cellStyleXfs", which
        // therefore stays without a prefix.
        QByteArray styles = dateStyles;
        styles.replace("<styleSheet xmlns=", "<x:styleSheet xmlns:x=")
            .replace("<cellXfs", "<x:cellXfs")
            .replace("</cellXfs", "</x:cellXfs");
        styles.replace("<xf ", "<x:xf ").replace("</styleSheet>", "</x:styleSheet>");
        const QByteArray file
            = zipOf(QList<Part>{{"_rels/.rels",
                                    QByteArray("<Relationships xmlns=\"") + packageRelNamespace
                                        + "\"><Relationship Id=\"a\" Type=\"http://schemas."
                                          "openxmlformats.org/officeDocument/2006/relationships/"
                                          "officeDocument\" Target=\"/xl/workbook.xml\"/></Relationships>"},
                {"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels}, {"xl/styles.xml", styles},
                {"xl/worksheets/data.xml", sheet}});
        WorkbookReader reader(file);
        QVERIFY(reader.date1904());
        const SheetRow row = reader.readSheet("Regions").row(0);
        QCOMPARE(row.at(0), CellValue::text("North"));
        // Style 3 is built-in date format 14. Day 31426 counted from 1 January 1904 is 15 January
        // 1990.
        QCOMPARE(row.at(1).textForm(), QString("1990-01-15T00:00:00.000Z"));
    }

    void numbersBecomeDatesTimesOrNumbersByTheirStyle()
    {
        // The same kind of number has to come out differently by style alone: 32888 with a date
        // format is 15 January 1990, while 32887 without a style stays an integer. The fraction is
        // the part of the day, so 0.5 is 12:00 and the .75 of 32888.75 is 18:00. The last cell has
        // t="d" and no style: its type alone makes it a date.
        Workbook w = oneSheet(
            R"(<row r="1"><c r="A1" s="1"><v>32888</v></c><c r="B1" s="2"><v>0.5</v></c><c r="C1" s="3"><v>60</v></c><c r="D1" s="4"><v>32888.75</v></c><c r="E1"><v>32887</v></c><c r="F1"><v>12.5</v></c><c r="G1"><v>1.2E1</v></c><c r="H1" t="d"><v>1990-01-15</v></c></row>)");
        w.styles = dateStyles;
        const SheetRow row = readOnly(w.build(), "Data").row(0);
        QCOMPARE(row.at(0).kind(), CellValue::Kind::Date);
        QCOMPARE(row.at(0).textForm(), QString("1990-01-15T00:00:00.000Z"));
        QCOMPARE(row.at(1).kind(), CellValue::Kind::Time);
        QCOMPARE(row.at(1).textForm(), QString("12:00:00.000"));
        // In the 1900 system day 59 is 28 February and day 61 is 1 March. Day 60 belongs to a date
        // that never existed and is read as the 28th, the same as day 59.
        QCOMPARE(row.at(2).textForm(), QString("1900-02-28T00:00:00.000Z")); // the phantom 29 February
        QCOMPARE(row.at(3).kind(), CellValue::Kind::DateTime);
        QCOMPARE(row.at(3).textForm(), QString("1990-01-15T18:00:00.000Z"));
        QCOMPARE(row.at(4), CellValue::integer(32887));
        QCOMPARE(row.at(5), CellValue::decimal(12.5));
        QCOMPARE(row.at(6), CellValue::integer(12)); // whole numbers read as integers however written
        QCOMPARE(row.at(7).kind(), CellValue::Kind::Date);
        QCOMPARE(row.at(7).textForm(), QString("1990-01-15T00:00:00.000Z"));
    }

    void dates1904CountFromTheirOwnEpoch()
    {
        // The two systems lie 1462 days apart: 31426 + 1462 = 32888, the number that stands for
        // the same day in the 1900 system. Without the property, this cell would come out about
        // four years too early.
        Workbook w = oneSheet(R"(<row r="1"><c r="A1" s="3"><v>31426</v></c></row>)");
        w.styles = dateStyles;
        w.workbookProperties = R"(<workbookPr date1904="1"/>)";
        QCOMPARE(readOnly(w.build(), "Data").row(0).at(0).textForm(), QString("1990-01-15T00:00:00.000Z"));
    }

    void formulasCarryTheirCachedValues()
    {
        // The cells are, in order, a formula with a number, a formula with a text (t="str"), a
        // formula without a value, a boolean and an error. The reader takes the stored result and
        // does not calculate: C1 stays empty although A1+1 could be worked out. An error value is
        // read as its text.
        const SheetRow row = readOnly(
            oneSheet(
                R"(<row r="1"><c r="A1"><f>6*2</f><v>12</v></c><c r="B1" t="str"><f>UPPER("north")</f><v>NORTH</v></c><c r="C1"><f>A1+1</f></c><c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#DIV/0!</v></c></row>)")
                .build(),
            "Data")
                                 .row(0);
        QCOMPARE(row.at(0).kind(), CellValue::Kind::Formula);
        QCOMPARE(row.at(0).cached(), CellValue::integer(12));
        QCOMPARE(row.at(1).textForm(), QString("NORTH"));
        QCOMPARE(row.at(2).kind(), CellValue::Kind::Formula); // written without a value, as some libraries do
        QCOMPARE(row.at(2).textForm(), QString());
        QCOMPARE(row.at(3), CellValue::boolean(true));
        QCOMPARE(row.at(4), CellValue::text("#DIV/0!"));
    }

    void unreadableFilesEndInAClearError_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("message");
        const QByteArray good = oneSheet(rowXml(1, {"a", 1})).build();
        // Each row names a fragment that the message has to contain, so rewording a message in the
        // reader can break a row here.
        QTest::newRow("not a zip") << QByteArray("id,name\n1,North\n") << "Data"
                                   << "not an Excel workbook";
        QTest::newRow("empty file") << QByteArray() << "Data"
                                    << "an empty file, not an Excel workbook";
        // A zip archive keeps its directory at the end, so the first half has lost it.
        QTest::newRow("truncated zip") << good.left(good.size() / 2) << "Data"
                                       << "not an Excel workbook";
        QTest::newRow("zip without a workbook") << zipOf(QList<Part>{{"readme.txt", "hello"}}) << "Data"
                                                << "not an Excel workbook";
        // The c element is never closed, so the </row> tag does not match the element that is
        // open.
        QTest::newRow("malformed sheet") << oneSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>").build() << "Data"
                                         << "not well-formed";
        Workbook missingPart = oneSheet(rowXml(1, {"a"}));
        QByteArray noSheet = missingPart.build();
        // The workbook part lists "Data" under rId1, but the archive has neither the workbook's
        // relationships nor a sheet part to lead to.
        QTest::newRow("sheet part missing") << zipOf(
            QList<Part>{{"_rels/.rels",
                            QByteArray("<Relationships xmlns=\"") + packageRelNamespace
                                + "\"><Relationship Id=\"a\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                  "</Relationships>"},
                {"xl/workbook.xml",
                    QByteArray("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" + relNamespace
                        + "\"><sheets><sheet name=\"Data\" r:id=\"rId1\"/></sheets></workbook>"}})
                                            << "Data"
                                            << "missing";
        // oneSheet() sets no shared strings, so index 5 points past the end of an empty list.
        QTest::newRow("shared string that is not there")
            << oneSheet(R"(<row r="1"><c r="A1" t="s"><v>5</v></c></row>)").build() << "Data"
            << "does not hold";
        // A sheet ends at column XFD, the 16384th, and row 1048576. This cell is in the last
        // column and one row too far, even though its row element claims to be row 1.
        QTest::newRow("cell past the last row")
            << oneSheet(R"(<row r="1"><c r="XFD1048577"><v>1</v></c></row>)").build() << "Data"
            << "XFD1048577";
        QTest::newRow("column past XFD") << oneSheet(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)").build() << "Data"
                                         << "XFE1";
        // 2 << 20 is 2097152 bytes in one cell. No limits are passed, so the default ones have to
        // refuse it.
        QTest::newRow("a text of 2 MB") << oneSheet(
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(2 << 20, 'a') + "</t></is></c></row>")
                                               .build()
                                        << "Data"
                                        << "too long";
        // The number does not fit in 32 bits, so it must not be cut down to some valid row. The
        // cell has no reference, which leaves the row number as the only thing to refuse.
        QTest::newRow("row 10^12") << oneSheet(R"(<row r="1000000000000"><c><v>1</v></c></row>)").build() << "Data"
                                   << "outside the sheet";
    }

    void unreadableFilesEndInAClearError()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, sheet);
        QFETCH(QString, message);
        try {
            // The call may throw while opening the file or while reading the sheet, and either
            // will do. If it returns, QFAIL ends the test. An exception of another type is not
            // caught here, so it fails the test as well.
            readOnly(file, sheet);
            QFAIL("the file was read");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void entityDeclarationsAreRefusedBeforeExpansion_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("in a sheet") << "sheet";
        QTest::newRow("in the workbook part") << "workbook";
        QTest::newRow("in the shared strings") << "strings";
    }

    void entityDeclarationsAreRefusedBeforeExpansion()
    {
        QFETCH(QString, part);
        // Ten levels of ten: a billion copies of "lol" if anything expanded it.
        QByteArray doctype = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
        // lol1 is ten times "lol", and each later level is ten times the one before it, so lol9
        // stands for 10^9 copies, or 3 GB of text, from a declaration of well under a kilobyte or
        // so.
        doctype += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
        for (int i = 2; i <= 9; ++i) {
            QByteArray refs;
            for (int k = 0; k < 10; ++k)
                refs += "&lol" + QByteArray::number(i - 1) + ";";
            doctype += "<!ENTITY lol" + QByteArray::number(i) + " \"" + refs + "\">";
        }
        doctype += "]>\n";
        // The cell refers to shared string 0, so even a reader that loads the shared strings only
        // on demand has to open that part. The replacements below put the declaration into one
        // part at a time.
        Workbook w = oneSheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
        w.sharedStrings = QByteArray("<sst xmlns=\"") + mainNamespace + "\"><si><t>x</t></si></sst>";
        QByteArray file;
        if (part == "sheet") {
            w.sheets[0].xml = doctype + "<worksheet xmlns=\"" + mainNamespace
                + "\"><sheetData><row r=\"1\"><c r=\"A1\" "
                  "t=\"inlineStr\"><is><t>&lol9;</t></is></c></row></sheetData></worksheet>";
            file = w.build();
        } else if (part == "strings") {
            w.sharedStrings = doctype + "<sst xmlns=\"" + mainNamespace + "\"><si><t>&lol9;</t></si></sst>";
            file = w.build();
        } else {
            // This archive holds the workbook part alone, without package relationships, so the
            // reader has to get as far as that part without them. The entity stands in a sheet
            // name, which is an attribute.
            file = zipOf(QList<Part>{{"xl/workbook.xml",
                doctype + "<workbook xmlns=\"" + mainNamespace
                    + "\"><sheets><sheet name=\"&lol9;\"/></sheets></workbook>"}});
        }
        try {
            readOnly(file, "Data");
            QFAIL("the file was read");
        } catch (const WorkbookError& e) {
            // The message has to name the document type. An error about size or about a missing
            // sheet would mean that the file was refused for another reason, perhaps only after
            // expansion.
            QVERIFY2(e.message().contains("document type"), qPrintable(e.message()));
        }
    }

    void zipBombsStopAtTheLimits()
    {
        // 8 MB of one repeated row inflates from a few kilobytes.
        QByteArray rows;
        // The row carries no number, so the same bytes can be repeated and still give a new row
        // each time.
        const QByteArray row
            = R"(<row><c t="inlineStr"><is><t>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</t></is></c></row>)";
        while (rows.size() < (8 << 20))
            rows += row;
        const QByteArray bomb = oneSheet(rows).build();
        // Guards the test itself: the file has to be far smaller than its content, or it would not
        // show that the inflated size is what counts.
        QVERIFY(bomb.size() < 200 * 1024);

        WorkbookLimits small;
        // 1 << 20 is 1 MB, while the sheet part inflates to more than 8 MB.
        small.maxPartBytes = 1 << 20;
        try {
            readOnly(bomb, "Data", small);
            QFAIL("the bomb was read");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.message().contains("too large"), qPrintable(e.message()));
        }

        // The same part claiming to be small: inflating stops at the first byte beyond the claim.
        const QByteArray liar = withDeclaredSize(bomb, "xl/worksheets/sheet1.xml", 1000);
        // The default limits apply here. The claim is 1000 bytes and the data goes on for over 8
        // MB, so the reader must not trust the header for the real size.
        QVERIFY_THROWS_EXCEPTION(WorkbookError, readOnly(liar, "Data"));

        // A part claiming gigabytes is refused before a byte is inflated.
        const QByteArray boaster = withDeclaredSize(bomb, "xl/worksheets/sheet1.xml", 0xF0000000u);
        // 0xF0000000 is 4026531840, just below 4 GB and above what a signed 32-bit number can
        // hold; read as one, it would turn negative and slip under a limit.
        QVERIFY_THROWS_EXCEPTION(WorkbookError, readOnly(boaster, "Data"));
    }

    void cellCountIsBounded()
    {
        QByteArray rows;
        for (int r = 1; r <= 50; ++r)
            rows += rowXml(r, {1, 2, 3, 4});
        WorkbookLimits small;
        // 50 rows of 4 cells make 200, so the limit of 100 is passed at the first cell of row 26.
        small.maxCells = 100;
        try {
            readOnly(oneSheet(rows).build(), "Data", small);
            QFAIL("the sheet was read");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.message().contains("too many cells"), qPrintable(e.message()));
        }
        // The same sheet reads in full with the default limits, which shows that the cell limit
        // caused the error and not the data.
        QCOMPARE(readOnly(oneSheet(rows).build(), "Data").rowCount(), 50);
    }

    void sharedTextsAreBoundedAltogether()
    {
        // Each text far below what one cell may hold, together beyond what a workbook may hold.
        QByteArray strings = QByteArray("<?xml version=\"1.0\"?><sst xmlns=\"") + mainNamespace + "\">";
        // Four texts of 307200 bytes make 1228800, above the limit of 1048576 set below; the first
        // three make only 921600, so it takes the fourth to pass it.
        for (char c : {'a', 'b', 'c', 'd'})
            strings += "<si><t>" + QByteArray(300 * 1024, c) + "</t></si>";
        // The sheet uses only the last text, yet all four count towards the limit. With the
        // default limits that last text has to arrive whole.
        Workbook w = oneSheet(R"(<row r="1"><c r="A1" t="s"><v>3</v></c></row>)");
        w.sharedStrings = strings + "</sst>";
        WorkbookLimits small;
        small.maxSharedStringBytes = 1 << 20;
        try {
            readOnly(w.build(), "Data", small);
            QFAIL("the texts were read");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.message().contains("too much text"), qPrintable(e.message()));
        }
        QCOMPARE(readOnly(w.build(), "Data").row(0).at(0), CellValue::text(QString(300 * 1024, u'd')));
    }
};

// Provides a main() with a core application and no GUI, so the tests run without a display. The
// .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkbookReader)
#include "tst_workbook_reader.moc"
