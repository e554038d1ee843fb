/*
 * Turns an .xlsx, .ods, .csv or .txt file into one table of cells that each hold text and a kind.
 * The file's suffix picks the reader: CSV bytes are decoded and go through libcsv callbacks, an
 * .ods streams its XML through a handler that keeps one sheet, and an .xlsx is copied from the
 * workbook reader. The three share their conventions: rows carry 1-based numbers, blank rows are
 * dropped, trailing blank cells are cut and columns stop at a common limit. A row's number can
 * therefore differ from its place in the list, and rows can differ in length. Failures found here
 * are thrown as KinfolioError with a message meant for the user.
 */
#include "source_table.h"

#include "services/workbook/workbook_error.h"
#include "services/workbook/workbook_reader.h"
#include "services/workbook/xml_stream.h"
#include "services/workbook/zip_archive.h"
#include "utils/kinfolio_error.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <csv.h>

#include <array>
#include <cmath>

// The names come from the first row that was kept, which need not be row 1 of the sheet. They are
// padded with empty names up to the widest row, so a column that has values but no heading still
// has an entry.
QStringList SourceTable::headers() const
{
    QStringList names;
    if (rows.isEmpty())
        return names;
    for (const SourceCell& cell : rows.first().cells)
        names.append(cell.text.trimmed());
    while (names.size() < columnCount())
        names.append(QString());
    return names;
}

int SourceTable::columnCount() const
{
    qsizetype widest = 0;
    for (const SourceRow& row : rows)
        widest = std::max(widest, row.cells.size());
    return int(widest);
}

namespace {

/// The most columns a table keeps: far beyond any office's sheet, and a bound on a hostile file.
constexpr int s_maxColumns = 1024;

bool hasSuffix(const QString& path, const char* suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

/// Appends `row` unless it holds nothing but blanks.
void keepIfUsed(QList<SourceRow>& rows, SourceRow row)
{
    // One used cell is enough to keep the row. Blanks before and between values stay, because a
    // cell's index is its column; the trimming loop ends at the used cell at the latest.
    for (const SourceCell& cell : row.cells) {
        if (!cell.isBlank()) {
            while (!row.cells.isEmpty() && row.cells.last().isBlank())
                row.cells.removeLast();
            rows.append(std::move(row));
            // The row has been moved from while the loop still refers to its cells, so the loop
            // must not continue.
            return;
        }
    }
}

// ---- CSV ----

/// Windows-1252 in 0x80…0x9F; the other bytes are Latin-1.
constexpr std::array<char16_t, 32> s_cp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte gives exactly one character, so this cannot fail and can serve as the last resort of
// decodeText. Byte 0x80, for example, takes entry 0 of the table, the euro sign U+20AC.
QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // miss the range test.
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(s_cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

/// The delimiter of the first record: the one of , ; tab that occurs most often outside quotes.
char findDelimiter(const QString& text)
{
    int counts[3] = {0, 0, 0};
    const char candidates[3] = {',', ';', '\t'};
    bool quoted = false;
    bool seenValue = false;
    for (const QChar c : text) {
        if (c == u'"') {
            // A doubled quote inside a quoted value flips this twice and so leaves the state as it
            // was.
            quoted = !quoted;
        } else if (!quoted && (c == u'\n' || c == u'\r')) {
            // Line ends before the first value are passed over, so leading empty lines do not end
            // the count.
            if (seenValue)
                break;
        } else if (!quoted) {
            for (int i = 0; i < 3; ++i)
                if (c == QLatin1Char(candidates[i]))
                    ++counts[i];
            if (!c.isSpace())
                seenValue = true;
        }
    }
    // A tie goes to the earlier candidate, and text without any of them gets the comma.
    // "Name;Phone, home;Town" counts two semicolons against one comma, so the semicolon wins.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best])
            best = i;
    return candidates[best];
}

// The state that the two libcsv callbacks share through their void pointer: fields gather in
// current until the end of the record moves it to rows.
struct CsvCollector
{
    QList<SourceRow> rows;
    SourceRow current;
    int records = 0;
};

void onCsvField(void* field, size_t length, void* data)
{
    auto* collector = static_cast<CsvCollector*>(data);
    // Fields beyond the limit are dropped while the rest of the record is still parsed.
    if (collector->current.cells.size() >= s_maxColumns)
        return;
    const QString text = field ? QString::fromUtf8(static_cast<const char*>(field), qsizetype(length)) : QString();
    collector->current.cells.append(SourceCell{text, SourceCell::Kind::Text});
}

void onCsvRecord(int, void* data)
{
    auto* collector = static_cast<CsvCollector*>(data);
    // The number is raised before the blank test, so a record dropped as blank still uses one up.
    collector->current.number = ++collector->records;
    keepIfUsed(collector->rows, std::move(collector->current));
    collector->current = {};
}

// libcsv trims the characters accepted here from around unquoted fields. Its default also accepts
// the tab, which here stays part of the text unless it is the delimiter.
int onlyBlankIsSpace(unsigned char c)
{
    return c == ' ' ? 1 : 0;
}

// ---- ODS ----

/// Collects the sheet names of content.xml, and the rows of one sheet: repeated rows and cells are
/// spelled out only where they hold a value, so the million empty rows a sheet declares cost nothing.
class OdsHandler : public XmlHandler
{
public:
    explicit OdsHandler(QString wanted)
        : m_wanted(std::move(wanted))
    {
    }

    QStringList names;
    QList<SourceRow> rows;
    bool found = false;

    void startElement(std::string_view name, const char** attributes) override
    {
        // Elements nested in a cell's annotation are merely counted, so that the matching end tag
        // is recognised and the annotation's own paragraphs do not end up in the cell's text.
        if (m_annotationDepth > 0) {
            ++m_annotationDepth;
            return;
        }
        if (name == "table") {
            const char* tableName = XmlStream::attribute(attributes, "name");
            names.append(QString::fromUtf8(tableName ? tableName : ""));
            // An empty wanted name takes the first sheet. Once one is found no later sheet is
            // read, but its name is still collected for error messages.
            m_reading = !found && (m_wanted.isEmpty() || names.last() == m_wanted);
            found = found || m_reading;
            m_rowNumber = 0;
        } else if (!m_reading) {
            return;
        } else if (name == "table-row") {
            m_rowRepeat = repeat(attributes, "number-rows-repeated");
            m_row = SourceRow{m_rowNumber + 1, {}};
            m_column = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            m_inCell = true;
            m_cellRepeat = repeat(attributes, "number-columns-repeated");
            m_cell = {};
            m_paragraphs = 0;
            const char* type = XmlStream::attribute(attributes, "value-type");
            const std::string_view kind = type ? type : "";
            // Typed cells take their value from the attribute, not from the displayed paragraphs,
            // which depend on the cell's format. m_fixed makes the end tag ignore that text.
            if (kind == "float" || kind == "percentage" || kind == "currency") {
                const char* value = XmlStream::attribute(attributes, "value");
                m_cell = {numberText(value ? value : ""), SourceCell::Kind::Number};
                m_fixed = true;
            } else if (kind == "date") {
                const char* value = XmlStream::attribute(attributes, "date-value");
                // Ten characters hold the date part: "1990-01-05T00:00:00" becomes "1990-01-05".
                m_cell = {QString::fromUtf8(value ? value : "").left(10), SourceCell::Kind::Date};
                m_fixed = true;
            } else {
                m_fixed = false;
            }
        } else if (m_inCell && name == "annotation") {
            m_annotationDepth = 1;
        } else if (m_inCell && name == "p") {
            // The line break goes between paragraphs, so the first one adds none.
            if (m_paragraphs++ > 0)
                m_text += u'\n';
        } else if (m_inCell && name == "s") {
            m_text += QString(repeat(attributes, "c"), u' ');
        } else if (m_inCell && name == "tab") {
            m_text += u'\t';
        } else if (m_inCell && name == "line-break") {
            m_text += u'\n';
        }
    }

    void endElement(std::string_view name) override
    {
        if (m_annotationDepth > 0) {
            --m_annotationDepth;
            return;
        }
        if (!m_reading)
            return;
        if (name == "table") {
            m_reading = false;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            if (!m_fixed)
                m_cell = {m_text, SourceCell::Kind::Text};
            // Typed cells gather paragraph text too, so this is cleared for them as well, or it
            // would leak into the next cell.
            m_text.clear();
            m_inCell = false;
            if (!m_cell.isBlank()) {
                for (int i = 0; i < m_cellRepeat && m_column < s_maxColumns; ++i) {
                    // Blank cells have only moved m_column on, and the gap is filled once a value
                    // follows. After a value in column 0 and a blank repeated 3 times, m_column is
                    // 4, so three empty cells are added before the next value.
                    while (m_row.cells.size() < m_column)
                        m_row.cells.append(SourceCell{});
                    m_row.cells.append(m_cell);
                    ++m_column;
                }
            } else {
                // The sum is made in 64 bits because a large repeat count could overflow an int;
                // the result is then capped at the column limit.
                m_column = int(std::min<qint64>(qint64(m_column) + m_cellRepeat, s_maxColumns));
            }
        } else if (name == "table-row") {
            if (!m_row.cells.isEmpty()) {
                // A repeated row with values is rare: a few copies at most are kept.
                for (int i = 0; i < std::min(m_rowRepeat, 1000); ++i) {
                    m_row.number = m_rowNumber + 1 + i;
                    keepIfUsed(rows, m_row);
                }
            }
            // The full repeat count is added, even for blank rows or when fewer copies were kept,
            // so later rows keep their sheet numbers. After row 1 and a blank row repeated 3
            // times, the next row is number 5.
            m_rowNumber += m_rowRepeat;
        }
    }

    void characters(std::string_view text) override
    {
        // Text counts from the cell's first paragraph on, which leaves out whitespace between the
        // cell's tag and that paragraph.
        if (m_reading && m_inCell && m_annotationDepth == 0 && m_paragraphs > 0)
            m_text += QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

private:
    // A missing, unreadable, zero or negative count is taken as 1.
    static int repeat(const char** attributes, std::string_view name)
    {
        const char* value = XmlStream::attribute(attributes, name);
        if (!value)
            return 1;
        bool ok = false;
        const int n = QByteArray(value).toInt(&ok);
        return ok && n > 0 ? n : 1;
    }

    // Whole numbers lose their decimals, so "471220.0" reads as "471220". Below 1e15 a double
    // holds whole numbers exactly; anything else, such as "2.5", keeps the text of the attribute.
    static QString numberText(const QByteArray& value)
    {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && std::trunc(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::fromLatin1(value);
    }

    QString m_wanted;
    bool m_reading = false;
    // Rows of the sheet already finished, repeats included; the open row is this plus 1.
    int m_rowNumber = 0;
    int m_rowRepeat = 1;
    SourceRow m_row;
    // The column of the next cell. It can be ahead of the number of cells in m_row, since blanks
    // are not stored at once.
    int m_column = 0;
    bool m_inCell = false;
    int m_cellRepeat = 1;
    SourceCell m_cell;
    bool m_fixed = false;
    QString m_text;
    int m_paragraphs = 0;
    int m_annotationDepth = 0;
};

OdsHandler parseOds(const QByteArray& bytes, const QString& sheet)
try {
    ZipArchive zip(bytes, WorkbookLimits{});
    if (!zip.contains(QStringLiteral("content.xml")))
        throw KinfolioError(QStringLiteral("This is not an OpenDocument spreadsheet: it has no content."));
    OdsHandler handler(sheet);
    XmlStream parser(handler, QStringLiteral("content.xml"));
    zip.stream(
        QStringLiteral("content.xml"), [&](const char* data, qsizetype size) { parser.feed(data, size, false); });
    // No chunk is known to be the last, so an empty one flagged as final ends the document.
    parser.feed("", 0, true);
    return handler;
} catch (const WorkbookError&) {
    // The zip and XML readers speak of workbooks; this file was meant to be an .ods.
    throw KinfolioError(QStringLiteral("The file is not an OpenDocument spreadsheet (.ods), or it is damaged."));
}

// ---- XLSX ----

SourceCell cellOf(const CellValue& value)
{
    const CellValue shown = value.cached();
    switch (shown.kind()) {
    case CellValue::Kind::Integer:
        return {QString::number(shown.integerValue()), SourceCell::Kind::Number};
    case CellValue::Kind::Decimal: {
        const double number = shown.decimalValue();
        // The same rule as for .ods numbers, so a whole number stored as a decimal reads alike
        // from both formats.
        if (std::trunc(number) == number && std::fabs(number) < 1e15)
            return {QString::number(qint64(number)), SourceCell::Kind::Number};
        return {decimalText(number), SourceCell::Kind::Number};
    }
    case CellValue::Kind::Date:
    case CellValue::Kind::DateTime:
        return {shown.textForm().left(10), SourceCell::Kind::Date};
    default:
        return {shown.textForm(), SourceCell::Kind::Text};
    }
}

SourceTable readXlsx(const QString& path, const QString& sheet)
{
    const std::unique_ptr<WorkbookReader> reader = WorkbookReader::openFile(path);
    const QStringList names = reader->sheetNames();
    if (names.isEmpty())
        throw KinfolioError(QStringLiteral("The workbook has no sheets."));
    if (!sheet.isEmpty() && !names.contains(sheet))
        throw KinfolioError(QStringLiteral("The workbook has no sheet \"%1\" (it has %2).")
                                .arg(sheet, names.join(QStringLiteral(", "))));
    const Sheet read = reader->readSheet(sheet.isEmpty() ? names.first() : sheet);
    SourceTable table{read.name(), {}};
    for (const SheetRow& row : read.rows()) {
        SourceRow out{row.index() + 1, {}};
        for (const SheetRow::Cell& cell : row.cells()) {
            // Both this break and the padding below rely on the cells coming in ascending column
            // order.
            if (cell.column >= s_maxColumns)
                break;
            while (out.cells.size() < cell.column)
                out.cells.append(SourceCell{});
            out.cells.append(cellOf(cell.value));
        }
        keepIfUsed(table.rows, std::move(out));
    }
    return table;
}

} // namespace

namespace SpreadsheetSource {

// Byte order marks are decisive and are stripped. Without a UTF-16 mark, the text is tried as
// UTF-8 and falls back to Windows-1252 on invalid bytes: a lone 0xE9 before a plain letter is not
// valid UTF-8 and becomes "é".
QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    QByteArrayView body(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(body);
}

SourceTable readCsv(const QByteArray& bytes, const QString& name)
{
    const QString text = decodeText(bytes);
    // libcsv works on bytes, so the text is encoded again whatever the file used. Delimiters and
    // quotes are ASCII and cannot occur inside a multi-byte UTF-8 character.
    const QByteArray utf8 = text.toUtf8();
    csv_parser parser;
    if (csv_init(&parser, 0) != 0)
        throw KinfolioError(QStringLiteral("Cannot read the CSV file: out of memory."));
    csv_set_delim(&parser, static_cast<unsigned char>(findDelimiter(text)));
    csv_set_space_func(&parser, onlyBlankIsSpace);
    CsvCollector collector;
    const size_t parsed
        = csv_parse(&parser, utf8.constData(), size_t(utf8.size()), onCsvField, onCsvRecord, &collector);
    // csv_parse returns the number of bytes it handled; fewer than given means it stopped on an
    // error.
    const bool failed = parsed != size_t(utf8.size());
    // The message is fetched before csv_free, as the error is kept in the parser.
    const QString why = failed ? QString::fromUtf8(csv_strerror(csv_error(&parser))) : QString();
    // Delivers a last record that has no line end after it; without this call it would be lost.
    if (!failed)
        csv_fini(&parser, onCsvField, onCsvRecord, &collector);
    csv_free(&parser);
    if (failed)
        throw KinfolioError(QStringLiteral("Cannot read the CSV file: %1.").arg(why));
    return SourceTable{name, std::move(collector.rows)};
}

QStringList odsSheetNames(const QByteArray& bytes)
{
    // A name no sheet is expected to have, so names are collected without storing rows. An empty
    // name would read the first sheet.
    return parseOds(bytes, QStringLiteral("\n")).names;
}

SourceTable readOds(const QByteArray& bytes, const QString& sheet)
{
    OdsHandler handler = parseOds(bytes, sheet);
    // A sheet that exists but is empty gives a table without rows; the error is for a sheet that
    // was not found.
    if (!handler.found)
        throw KinfolioError(handler.names.isEmpty() ? QStringLiteral("The spreadsheet has no sheets.")
                                                    : QStringLiteral("The spreadsheet has no sheet \"%1\" (it has %2).")
                                                          .arg(sheet, handler.names.join(QStringLiteral(", "))));
    const QString name = sheet.isEmpty() ? handler.names.value(0) : sheet;
    return SourceTable{name, std::move(handler.rows)};
}

QStringList sheetNames(const QString& path)
{
    if (hasSuffix(path, "xlsx"))
        return WorkbookReader::openFile(path)->sheetNames();
    if (hasSuffix(path, "ods"))
        return odsSheetNames(WorkbookReader::readFileBytes(path));
    // Other files count as a single sheet named after the file, without being opened. An
    // unsupported suffix is rejected in read, not here.
    return {QFileInfo(path).completeBaseName()};
}

SourceTable read(const QString& path, const QString& sheet)
{
    if (hasSuffix(path, "xlsx"))
        return readXlsx(path, sheet);
    if (hasSuffix(path, "ods"))
        return readOds(WorkbookReader::readFileBytes(path), sheet);
    if (hasSuffix(path, "csv") || hasSuffix(path, "txt"))
        return readCsv(WorkbookReader::readFileBytes(path), QFileInfo(path).completeBaseName());
    throw KinfolioError(QStringLiteral("Cannot import %1: only .xlsx, .ods, .csv and .txt files can be read.")
                            .arg(QFileInfo(path).fileName()));
}

} // namespace SpreadsheetSource
