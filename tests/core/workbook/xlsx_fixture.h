#pragma once

// Builds small .xlsx files in memory from XML text, so that each test shows exactly what the file
// holds: the parts that spreadsheet programs write, with the quirks of each.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <zip.h>

namespace XlsxFixture {

/// A zip archive of the given (name, content) entries, deflated.
using Part = QPair<QString, QByteArray>;

inline QByteArray zipOf(const QList<Part>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        zip_source_t* data = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        zip_file_add(archive, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    QByteArray bytes;
    if (zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        bytes.resize(qsizetype(zip_source_tell(target)));
        zip_source_seek(target, 0, SEEK_SET);
        zip_source_read(target, bytes.data(), zip_uint64_t(bytes.size()));
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

inline const char* mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* relNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const char* packageRelNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";

/// A worksheet part around `rows` (the content of <sheetData>).
inline QByteArray sheetXml(const QByteArray& rows)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"")
        + mainNamespace + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

/// One row of inline-string and number cells: a QString becomes an inline string, an integer or a
/// double a number, a null QVariant no cell at all.
inline QByteArray rowXml(int number, const QVariantList& values)
{
    QByteArray xml = "<row r=\"" + QByteArray::number(number) + "\">";
    for (int c = 0; c < values.size(); ++c) {
        const QVariant& v = values.at(c);
        if (v.isNull())
            continue;
        const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(number);
        if (v.typeId() == QMetaType::QString)
            xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                + v.toString().toHtmlEscaped().toUtf8() + "</t></is></c>";
        else
            xml += "<c r=\"" + ref + "\"><v>" + v.toString().toUtf8() + "</v></c>";
    }
    return xml + "</row>";
}

struct SheetPart
{
    QString name;
    QByteArray xml;
};

/// A whole workbook: the package and workbook relationships, the workbook part with its sheets in
/// order, and optional shared strings and styles.
struct Workbook
{
    QList<SheetPart> sheets;
    QByteArray sharedStrings; ///< the whole part, or empty for none
    QByteArray styles; ///< the whole part, or empty for none
    QByteArray workbookProperties; ///< e.g. <workbookPr date1904="1"/>

    QByteArray build() const
    {
        QList<Part> parts;
        parts.append(Part{"[Content_Types].xml",
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"});
        parts.append(Part{"_rels/.rels",
            QByteArray("<?xml version=\"1.0\"?><Relationships xmlns=\"") + packageRelNamespace
                + "\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                  "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>"});
        QByteArray workbook = QByteArray("<?xml version=\"1.0\"?><workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\""
            + relNamespace + "\">" + workbookProperties + "<sheets>";
        QByteArray rels = QByteArray("<?xml version=\"1.0\"?><Relationships xmlns=\"") + packageRelNamespace + "\">";
        for (int i = 0; i < sheets.size(); ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            workbook += "<sheet name=\"" + sheets.at(i).name.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n
                + "\" r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet"
                + n + ".xml\"/>";
            parts.append(Part{"xl/worksheets/sheet" + QString::number(i + 1) + ".xml", sheets.at(i).xml});
        }
        if (!sharedStrings.isEmpty()) {
            rels += "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
            parts.append(Part{"xl/sharedStrings.xml", sharedStrings});
        }
        if (!styles.isEmpty()) {
            rels += "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/styles\" Target=\"styles.xml\"/>";
            parts.append(Part{"xl/styles.xml", styles});
        }
        parts.append(Part{"xl/workbook.xml", workbook + "</sheets></workbook>"});
        parts.append(Part{"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
        return zipOf(parts);
    }
};

/// The four backup sheets with the given data rows (each a list of cell values from column A),
/// headers in row 1 as the export writes them.
inline Workbook backup(const QList<QVariantList>& regions, const QList<QVariantList>& relationships,
    const QList<QVariantList>& members, const QList<QVariantList>& families)
{
    const auto sheet = [](const QVariantList& header, const QList<QVariantList>& rows) {
        QByteArray xml = rowXml(1, header);
        for (int i = 0; i < rows.size(); ++i)
            xml += rowXml(i + 2, rows.at(i));
        return sheetXml(xml);
    };
    Workbook w;
    w.sheets = {
        {"Regions", sheet({"id", "region_name", "region_code"}, regions)},
        {"Relationships", sheet({"id", "relation_code", "relation"}, relationships)},
        {"Members",
            sheet({"id", "member_code", "member_name", "member_family_name", "phone_number", "email", "address",
                      "region_code"},
                members)},
        {"MemberFamilies",
            sheet({"id", "member_code", "family_member_code", "family_member_name", "date_of_birth", "phone_number",
                      "relation_code"},
                families)},
    };
    return w;
}

} // namespace XlsxFixture
