#pragma once

// The spreadsheets an office brings in, built in memory: a church roster with a row per person, a sheet
// with a row per family and "Child 1…4" columns, and the same roster as a European CSV, a UTF-16 CSV
// and an OpenDocument spreadsheet.

#include "core/workbook/xlsx_fixture.h"

#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>

namespace ImportFixtures {

/// A church roster, one row per person, households by id; dates in three styles.
inline QList<QStringList> roster()
{
    return {
        {"Household ID", "First Name", "Last Name", "Role", "Date of Birth", "Mobile", "E-mail", "Street", "Town",
            "Ward"},
        {"H1", "Joseph", "Kurian", "Head", "15/01/1960", "0471 2345678", "joseph@example.org", "12 Church Road",
            "Kottayam", "North"},
        {"H1", "Mary", "Kurian", "Wife", "1965-03-02", "0471 2345679", "", "", "", ""},
        {"H1", "Anna", "Kurian", "Daughter", "5 Jan 1990", "", "", "", "", ""},
        {"H2", "Thomas", "Paul", "HD", "1970-07-20", "9847012345", "thomas@example.org", "3 Hill Street", "Kottayam",
            "East Zone"},
        {"H2", "Rosa", "Paul", "Spouse", "", "", "", "", "", ""},
        {"H3", "Zoë", "Müller", "Head", "01/12/1958", "", "zoe@example.org", "Église 4", "Köln", "North"},
    };
}

/// `rows` as CSV text: every field quoted when it holds the delimiter, a quote or a line break.
inline QString csvText(const QList<QStringList>& rows, QChar delimiter = u',')
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (QString field : row) {
            if (field.contains(delimiter) || field.contains(u'"') || field.contains(u'\n'))
                field = u'"' + field.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
            fields.append(field);
        }
        text += fields.join(delimiter) + QStringLiteral("\r\n");
    }
    return text;
}

/// The bytes of `text` in Windows-1252 (every character of the fixtures lies in Latin-1 or is €).
inline QByteArray windows1252(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes += c == QChar(0x20AC) ? char(0x80) : char(c.unicode());
    return bytes;
}

inline QByteArray utf16WithBom(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
}

/// One cell of an OpenDocument table: text, or typed with its value attribute.
inline QByteArray odsCell(const QString& text)
{
    if (text.isEmpty())
        return "<table:table-cell/>";
    QByteArray paragraphs;
    for (const QString& line : text.split(u'\n'))
        paragraphs += "<text:p>" + line.toHtmlEscaped().toUtf8() + "</text:p>";
    return "<table:table-cell office:value-type=\"string\">" + paragraphs + "</table:table-cell>";
}

inline QByteArray odsTable(const QString& name, const QList<QByteArray>& rows)
{
    QByteArray xml = "<table:table table:name=\"" + name.toHtmlEscaped().toUtf8() + "\">";
    for (const QByteArray& row : rows)
        xml += "<table:table-row>" + row + "</table:table-row>";
    // Spreadsheet programs declare the empty rest of the sheet as one huge repeated row.
    return xml
        + "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
          "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
}

inline QByteArray odsOf(const QByteArray& tables)
{
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<office:document-content "
                               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
                               "<office:body><office:spreadsheet>"
        + tables + "</office:spreadsheet></office:body></office:document-content>";
    return XlsxFixture::zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content},
        {"META-INF/manifest.xml",
            "<?xml version=\"1.0\"?><manifest:manifest "
            "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>"}});
}

/// The roster as LibreOffice saves it: a first sheet of notes, then "Roster" with Joseph's date of
/// birth as a date cell and Thomas's phone as a number cell.
inline QByteArray rosterOds()
{
    QList<QByteArray> rows;
    const QList<QStringList> table = roster();
    for (int r = 0; r < table.size(); ++r) {
        QByteArray row;
        for (int c = 0; c < table.at(r).size(); ++c) {
            const QString& text = table.at(r).at(c);
            if (r == 1 && c == 4)
                row += "<table:table-cell office:value-type=\"date\" office:date-value=\"1960-01-15\">"
                       "<text:p>15/01/60</text:p></table:table-cell>";
            else if (r == 4 && c == 5)
                row += "<table:table-cell office:value-type=\"float\" office:value=\"9847012345\">"
                       "<text:p>9847012345</text:p></table:table-cell>";
            else
                row += odsCell(text);
        }
        rows.append(row);
    }
    return odsOf(odsTable(QStringLiteral("Notes"), {odsCell(QStringLiteral("Updated by the office"))})
        + odsTable(QStringLiteral("Roster"), rows));
}

/// A sheet of families with up to four children, phones typed as numbers.
inline QByteArray familiesXlsx()
{
    using XlsxFixture::rowXml;
    const QByteArray rows = rowXml(1,
                                {"Name", "House name", "Phone", "Address", "Zone", "Child 1", "Child 1 DOB", "Child 2",
                                    "Child 2 DOB", "Child 3", "Child 3 DOB", "Child 4", "Child 4 DOB"})
        + rowXml(2,
            {"George Mathew", "Puthenpura", qint64(9847000001), "Market Road", "C", "Liya", "2001-04-03", "Noel",
                "12/10/2004", QVariant(), QVariant(), QVariant(), QVariant()})
        + rowXml(3,
            {"Simon Varghese", "Kallarackal", qint64(9847000002), "Lake View", "Central", "Ann", "1999-01-01", "Ben",
                "2000-02-02", "Cia", "2001-03-03", "Dan", "2002-04-04"});
    XlsxFixture::Workbook book;
    book.sheets = {{QStringLiteral("Families"), XlsxFixture::sheetXml(rows)}};
    return book.build();
}

} // namespace ImportFixtures
