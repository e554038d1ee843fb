/*
 * Turns the XML parts of an .xlsx workbook into sheets of typed cell values. Styles are read when
 * a reader is built and shared strings before the first sheet is read, because a cell holds just
 * an index into either. readSheet then streams one sheet through a handler that gathers the pieces
 * of each cell, decodes them at the cell's end, and collects cells into rows and rows into a
 * Sheet. Twin readers share the decoded strings, the formats and the count of cells read, while
 * each has its own package. Damaged references and exceeded limits end the reading with a
 * WorkbookError.
 */
#include "workbook_reader.h"

#include "civil_calendar.h"
#include "workbook_error.h"
#include "workbook_package.h"
#include "xml_stream.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

constexpr int maxColumns = 16384; // A … XFD
constexpr int maxRows = 1048576;

QString attributeText(const char** attributes, std::string_view name)
{
    const char* value = XmlStream::attribute(attributes, name);
    return value ? QString::fromUtf8(value) : QString();
}

// Succeeds only if the whole text is one number: "12x" stops before the end and fails, as does a
// number beyond 64 bits. A minus sign is accepted, but a plus sign or a leading blank is not,
// which is why callers trim first and check the range afterwards.
bool parseInt(std::string_view text, qint64& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Returns a view into the same memory, so it must not outlive the text it was given.
std::string_view trimmedView(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Gathers custom format codes and the format id of each cell format. A cell's style number is a
// position in `cellFormatIds`. Only <xf> elements inside <cellXfs> count, since the styles part
// also has them in other lists, which would shift the positions.
struct StylesHandler : XmlHandler
{
    QHash<int, QString> customFormats;
    std::vector<int> cellFormatIds;
    bool inNumFmts = false;
    bool inCellXfs = false;
    // Must be set before parsing: at 0 the first cell format is already refused.
    qint64 limit = 0;

    void startElement(std::string_view name, const char** attributes) override
    {
        if (name == "numFmts") {
            inNumFmts = true;
        } else if (name == "cellXfs") {
            inCellXfs = true;
        } else if (name == "numFmt" && inNumFmts) {
            qint64 id = 0;
            const char* idText = XmlStream::attribute(attributes, "numFmtId");
            if (idText && parseInt(trimmedView(idText), id))
                customFormats.insert(int(id), attributeText(attributes, "formatCode"));
        } else if (name == "xf" && inCellXfs) {
            if (qint64(cellFormatIds.size()) >= limit)
                throw WorkbookError(QStringLiteral("The workbook's styles are too large to read."));
            qint64 id = 0;
            const char* idText = XmlStream::attribute(attributes, "numFmtId");
            // A missing or unreadable id is stored as 0, the general format, rather than skipped;
            // otherwise later formats would move up one place and cells would take the wrong one.
            cellFormatIds.push_back(idText && parseInt(trimmedView(idText), id) ? int(id) : 0);
        }
    }
    void endElement(std::string_view name) override
    {
        if (name == "numFmts")
            inNumFmts = false;
        else if (name == "cellXfs")
            inCellXfs = false;
    }
    void characters(std::string_view) override { }
};

/// Text of a string item (<si>) or inline string (<is>): every <t> inside it, rich-text runs
/// included, phonetic runs (<rPh>) left out.
/// Appends to the text of one cell or string; no spreadsheet program holds more than 32,767
/// characters in a cell, so a text far beyond that is a hostile file, not a long name.
void appendBounded(std::string& text, std::string_view chunk)
{
    // 1,048,576 bytes. A full cell of 32,767 UTF-16 units takes at most 98,301 bytes in UTF-8, so
    // it fits many times over. The size is checked before appending, so the text does not grow
    // past the bound.
    constexpr size_t maxTextBytes = 1 << 20;
    if (text.size() + chunk.size() > maxTextBytes)
        throw WorkbookError(QStringLiteral("The workbook holds a text too long for any cell (over 1 MB)."));
    text.append(chunk);
}

struct StringItemCollector
{
    std::string text;
    // Counted rather than flagged, so that text stays excluded until the outermost phonetic run
    // has closed.
    int depthInPhonetic = 0;
    bool inText = false;

    void reset()
    {
        text.clear();
        depthInPhonetic = 0;
        inText = false;
    }
    void start(std::string_view name)
    {
        if (name == "rPh")
            ++depthInPhonetic;
        else if (name == "t" && depthInPhonetic == 0)
            inText = true;
    }
    void end(std::string_view name)
    {
        if (name == "rPh")
            --depthInPhonetic;
        else if (name == "t")
            inText = false;
    }
    // A parser may deliver one text in several pieces, and rich text has several <t> elements, so
    // the pieces are appended until reset() is called.
    void characters(std::string_view chunk)
    {
        if (inText)
            appendBounded(text, chunk);
    }
};

// Fills the table that cells of type "s" point into by position. An item without any text still
// adds an entry, since leaving it out would shift the index of those after it.
struct SharedStringsHandler : XmlHandler
{
    std::vector<QString>& strings;
    qint64 limit;
    qint64 byteLimit;
    qint64 bytesLeft;
    StringItemCollector item;
    bool inItem = false;

    SharedStringsHandler(std::vector<QString>& s, const WorkbookLimits& limits)
        : strings(s)
        , limit(limits.maxSharedStrings)
        , byteLimit(limits.maxSharedStringBytes)
        , bytesLeft(limits.maxSharedStringBytes)
    {
    }

    void startElement(std::string_view name, const char**) override
    {
        if (name == "si") {
            if (qint64(strings.size()) >= limit)
                throw WorkbookError(QStringLiteral("The workbook holds too many texts to read."));
            inItem = true;
            item.reset();
        } else if (inItem) {
            item.start(name);
        }
    }
    void endElement(std::string_view name) override
    {
        if (name == "si") {
            inItem = false;
            // Counts the UTF-8 bytes as written, before escapes are decoded. This bounds the sum
            // of the table, where appendBounded bounds a single item.
            bytesLeft -= qint64(item.text.size());
            if (bytesLeft < 0)
                throw WorkbookError(
                    QStringLiteral("The workbook holds too much text to be read (over %1 MB).").arg(byteLimit >> 20));
            // Escapes are decoded once the item is complete, because one may be split over two
            // chunks.
            strings.push_back(
                WorkbookReader::unescapeText(QString::fromUtf8(item.text.data(), qsizetype(item.text.size()))));
        } else if (inItem) {
            item.end(name);
        }
    }
    void characters(std::string_view text) override
    {
        if (inItem)
            item.characters(text);
    }
};

// ---- Worksheets ----

/// A date or date-time written as ISO 8601 text in a cell of type "d".
CellValue isoCell(std::string_view text)
{
    const QString value = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    // The first ten characters must be a date such as "2024-03-05". Anything else is kept as text,
    // so the cell's content is not lost.
    const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
    if (!date.isValid())
        return CellValue::text(value);
    const qint64 days = CivilCalendar::daysFromCivil(date.year(), date.month(), date.day());
    if (value.size() <= 10)
        return CellValue::date(days * 86400000);
    QDateTime dateTime = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return CellValue::text(value);
    // setTimeSpec keeps the written clock time and changes only how it is counted, so 10:30 stays
    // 10:30. A text with an offset is converted instead: 10:30+02:00 is stored as 08:30.
    if (dateTime.timeSpec() == Qt::LocalTime)
        dateTime.setTimeSpec(Qt::UTC); // a workbook's wall-clock time, not this computer's
    return CellValue::dateTime(dateTime.toMSecsSinceEpoch());
}

/// What is known of the cell being read; a new cell starts from a fresh one.
struct CellState
{
    bool open = false;
    // A cell without a type attribute is a number.
    std::string type = "n";
    int style = 0;
    bool hasFormula = false;
    bool inValue = false;
    // Set by the presence of <v>, even an empty one, which `value` alone could not show.
    bool hasValue = false;
    std::string value;
    bool inInline = false;
    bool hasInline = false;
    StringItemCollector inlineText;
};

// Works as a small state machine: sheetData, then row, then cell. While a cell is open, its
// elements are handled first and do not reach the row logic. The strings, formats and counter are
// held by reference and must outlive the handler.
struct SheetHandler : XmlHandler
{
    const std::vector<QString>& sharedStrings;
    const std::vector<NumberFormat::Shows>& cellFormats;
    bool date1904;
    // Shared by the readers of one file, so the limit applies to their sheets together; atomic so
    // that several may count at once.
    std::atomic<qint64>& cellsRead;
    qint64 cellLimit;

    std::vector<SheetRow> rows;
    // Stays true while row numbers strictly ascend. readSheet sorts the rows when it has become
    // false.
    bool sorted = true;

    bool inSheetData = false;
    bool inRow = false;
    int rowIndex = -1;
    // False while `rowIndex` is merely one more than the previous row's, because the row gave no
    // number. The first cell with a reference may then correct it.
    bool rowIndexKnown = false;
    std::vector<SheetRow::Cell> cells;
    // The cell count of the last stored row, used as a guess for the next one's reservation.
    size_t lastRowWidth = 0;
    bool cellsSorted = true;
    int column = -1;

    CellState cell;

    SheetHandler(const std::vector<QString>& s, const std::vector<NumberFormat::Shows>& f, bool d1904,
        std::atomic<qint64>& count, qint64 limit)
        : sharedStrings(s)
        , cellFormats(f)
        , date1904(d1904)
        , cellsRead(count)
        , cellLimit(limit)
    {
    }

    void startElement(std::string_view name, const char** attributes) override
    {
        if (cell.open) {
            // Inside an inline string, the collector sees the elements first, so they are not
            // mistaken for parts of the cell.
            if (cell.inInline) {
                cell.inlineText.start(name);
            } else if (name == "v") {
                cell.inValue = true;
                cell.hasValue = true;
            } else if (name == "f") {
                cell.hasFormula = true;
            } else if (name == "is") {
                cell.inInline = true;
                cell.hasInline = true;
                cell.inlineText.reset();
            }
            return;
        }
        if (name == "sheetData") {
            inSheetData = true;
        } else if (name == "dimension") {
            reserveRows(XmlStream::attribute(attributes, "ref"));
        } else if (name == "row" && inSheetData) {
            startRow(XmlStream::attribute(attributes, "r"));
        } else if (name == "c" && inRow) {
            startCell(attributes);
        }
    }

    void endElement(std::string_view name) override
    {
        if (cell.open) {
            if (cell.inInline) {
                if (name == "is")
                    cell.inInline = false;
                else
                    cell.inlineText.end(name);
            } else if (name == "v") {
                cell.inValue = false;
            } else if (name == "c") {
                endCell();
            }
            return;
        }
        if (name == "row" && inRow)
            endRow();
        else if (name == "sheetData")
            inSheetData = false;
    }

    void characters(std::string_view text) override
    {
        if (cell.inValue)
            appendBounded(cell.value, text);
        else if (cell.inInline)
            cell.inlineText.characters(text);
    }

    /// Makes room for the rows that the sheet's used range ("A1:H10001") announces, so that tens of
    /// thousands of rows are not moved again and again as they come. Only a hint: the rows are still
    /// read as they are, and a range beyond what a backup holds reserves no more than that.
    void reserveRows(const char* range)
    {
        if (!range)
            return;
        const std::string_view text(range);
        size_t end = text.size();
        size_t start = end;
        // Walks back over the digits at the end of the range: "A1:H10001" gives 10001, and a
        // single "A1" gives 1. A range without digits at its end reserves nothing.
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
            --start;
        qint64 lastRow = 0;
        if (start < end && parseInt(text.substr(start, end - start), lastRow) && lastRow > 0)
            rows.reserve(size_t(qMin<qint64>(lastRow, 200000)));
    }

    void startRow(const char* reference)
    {
        inRow = true;
        cells.clear();
        cells.reserve(lastRowWidth);
        cellsSorted = true;
        column = -1;
        // Row numbers are 1-based in the file and 0-based here. A row without a number follows the
        // one before it; as `rowIndex` starts at -1, the first such row becomes 0.
        if (reference) {
            qint64 r = 0;
            if (!parseInt(trimmedView(reference), r) || r < 1 || r > maxRows)
                throw WorkbookError(QStringLiteral("The workbook is damaged: row number %1 lies outside the sheet.")
                                        .arg(QString::fromUtf8(reference).left(40)));
            rowIndex = int(r - 1);
            rowIndexKnown = true;
        } else {
            if (rowIndex + 1 >= maxRows)
                throw WorkbookError(
                    QStringLiteral("The workbook is damaged: it has rows beyond the sheet's last row."));
            ++rowIndex;
            rowIndexKnown = false;
        }
    }

    void endRow()
    {
        inRow = false;
        // A row without values is not stored, but `rowIndex` has already moved on, so a following
        // row without a number is still counted correctly.
        if (cells.empty())
            return;
        if (!cellsSorted) {
            // The sort must be stable: it keeps cells of the same column in the order of the file,
            // on which the rule of the last value below depends.
            std::stable_sort(cells.begin(), cells.end(),
                [](const SheetRow::Cell& a, const SheetRow::Cell& b) { return a.column < b.column; });
            // A column written twice keeps its last value.
            std::vector<SheetRow::Cell> unique;
            for (auto& c : cells) {
                if (!unique.empty() && unique.back().column == c.column)
                    unique.back() = std::move(c);
                else
                    unique.push_back(std::move(c));
            }
            cells.swap(unique);
        }
        // Equality counts as unsorted too, so that a row number written twice in succession
        // reaches the removal of duplicates in readSheet.
        if (!rows.empty() && rows.back().index() >= rowIndex)
            sorted = false;
        lastRowWidth = cells.size();
        // The length is 0 for now; the Sheet constructor sets it once the widest row is known.
        rows.emplace_back(rowIndex, 0, std::move(cells));
        cells = {};
    }

    void startCell(const char** attributes)
    {
        cell = CellState();
        cell.open = true;
        const char* reference = XmlStream::attribute(attributes, "r");
        if (reference) {
            // Throws for a malformed reference or one outside the sheet. Its row is used only when
            // the row element gave no number; otherwise the row element's number stands.
            const auto [c, r] = WorkbookReader::parseReference(trimmedView(reference));
            // A row written without its number takes it from its first cell.
            if (!rowIndexKnown) {
                rowIndex = r;
                rowIndexKnown = true;
            }
            // A repeated column also clears the flag, since duplicates are removed only in the
            // sorting branch of endRow.
            if (c <= column)
                cellsSorted = false;
            column = c;
        } else {
            if (column + 1 >= maxColumns)
                throw WorkbookError(QStringLiteral("The workbook is damaged: a row has cells beyond column XFD."));
            ++column;
        }
        if (const char* type = XmlStream::attribute(attributes, "t"))
            cell.type = type;
        if (const char* style = XmlStream::attribute(attributes, "s")) {
            qint64 s = 0;
            // An unreadable or unknown style leaves the cell at style 0. This keeps the index used
            // in decodeValue within `cellFormats`, apart from the case of no formats at all, which
            // is tested there.
            if (parseInt(trimmedView(style), s) && s >= 0 && s < qint64(cellFormats.size()))
                cell.style = int(s);
        }
    }

    QString valueText() const
    {
        return WorkbookReader::unescapeText(QString::fromUtf8(cell.value.data(), qsizetype(cell.value.size())));
    }

    // Decodes by type once the whole cell has been read, because its value and inline text may
    // come in any number of pieces. An Empty result means that there is nothing to store.
    CellValue decodeValue() const
    {
        if (cell.type == "inlineStr") {
            if (cell.hasInline)
                return CellValue::text(WorkbookReader::unescapeText(
                    QString::fromUtf8(cell.inlineText.text.data(), qsizetype(cell.inlineText.text.size()))));
            // An inline string without <is> falls back to the text in <v>, if there is one.
            return cell.hasValue ? CellValue::text(valueText()) : CellValue();
        }
        if (!cell.hasValue)
            return {};
        if (cell.type == "s") {
            qint64 index = -1;
            // An index outside the table stops the reading, so a record is not taken over with one
            // of its texts silently gone.
            if (!parseInt(trimmedView(cell.value), index) || index < 0 || index >= qint64(sharedStrings.size()))
                throw WorkbookError(
                    QStringLiteral("The workbook is damaged: a cell refers to a text it does not hold."));
            return CellValue::text(sharedStrings[size_t(index)]);
        }
        // "str" is the text result of a formula and "e" an error such as #N/A; both are kept as
        // the text they show.
        if (cell.type == "str" || cell.type == "e")
            return CellValue::text(valueText());
        if (cell.type == "b") {
            const std::string_view v = trimmedView(cell.value);
            return CellValue::boolean(v == "1" || v == "true");
        }
        if (cell.type == "d")
            return isoCell(cell.value);

        const std::string_view v = trimmedView(cell.value);
        if (v.empty())
            return {};
        // Without a styles part there are no formats, and indexing the empty vector would be
        // undefined, so numbers are then taken as plain.
        const NumberFormat::Shows shows
            = cellFormats.empty() ? NumberFormat::Shows::Number : cellFormats[size_t(cell.style)];
        qint64 whole = 0;
        // Whole numbers in a plain format skip the double, so 9007199254740993 keeps its last
        // digit. In a date format even a whole number must go on to fromSerial: 45000 is then
        // 2023-03-15 in the 1900 system.
        if (shows == NumberFormat::Shows::Number && parseInt(v, whole))
            return CellValue::integer(whole);
        double number = 0;
        const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
        // Content that is not entirely a number is kept as text rather than dropped.
        if (ec != std::errc() || ptr != v.data() + v.size())
            return CellValue::text(QString::fromUtf8(v.data(), qsizetype(v.size())));
        return NumberFormat::fromSerial(number, shows, date1904);
    }

    void endCell()
    {
        CellValue decoded = decodeValue();
        if (cell.hasFormula)
            decoded = CellValue::formula(decoded);
        cell.open = false;
        if (!decoded.hasValue())
            return;
        // Only cells that end up with a value count towards the limit, so cells with formatting
        // alone use none of it.
        if (++cellsRead > cellLimit)
            throw WorkbookError(
                QStringLiteral("The workbook holds too many cells to be read (more than %1).").arg(cellLimit));
        cells.push_back({column, std::move(decoded)});
    }
};

} // namespace

WorkbookReader::WorkbookReader(const QByteArray& bytes, const WorkbookLimits& limits)
    : m_bytes(bytes)
    , m_package(std::make_unique<WorkbookPackage>(bytes, limits))
    , m_limits(limits)
    , m_shared(std::make_shared<Shared>())
{
    // Read straight away, because decoding cells needs the formats. The shared strings wait until
    // readSharedStrings, so listing the sheet names does not pay for them.
    if (!m_package->stylesPart().isEmpty())
        readStyles(m_package->stylesPart());
}

WorkbookReader::~WorkbookReader() = default;

// Makes a second reader on the same bytes with a package of its own, so that each can stream a
// different part. The strings are read first, and the twin then finds them done.
std::unique_ptr<WorkbookReader> WorkbookReader::twin()
{
    readSharedStrings();
    std::unique_ptr<WorkbookReader> other(new WorkbookReader(m_bytes, m_limits, m_shared));
    return other;
}

// Does not read the styles: `shared` already holds the formats from the first reader, and reading
// them again would append each one a second time.
WorkbookReader::WorkbookReader(const QByteArray& bytes, const WorkbookLimits& limits, std::shared_ptr<Shared> shared)
    : m_bytes(bytes)
    , m_package(std::make_unique<WorkbookPackage>(bytes, limits))
    , m_limits(limits)
    , m_shared(std::move(shared))
{
}

bool WorkbookReader::date1904() const
{
    return m_package->date1904();
}

QByteArray WorkbookReader::readFileBytes(const QString& path, const WorkbookLimits& limits)
{
    // A pipe or a device would block the read or never end: only a regular file is a workbook.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw WorkbookError(
            QStringLiteral("%1 is not a regular file, so it is not an Excel workbook (.xlsx).").arg(info.fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("Cannot read %1: %2").arg(info.fileName(), file.errorString()));
    if (file.size() > limits.maxFileBytes)
        throw WorkbookError(
            QStringLiteral("The file is too large to be a Kinfolio backup (%1 MB).").arg(file.size() >> 20));
    // Reads at most one byte past the limit, whatever the file has grown to since its size was
    // checked.
    const QByteArray bytes = file.read(limits.maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw WorkbookError(QStringLiteral("Cannot read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    if (bytes.isEmpty())
        throw WorkbookError(
            QStringLiteral("%1 is an empty file, not an Excel workbook (.xlsx).").arg(QFileInfo(path).fileName()));
    return bytes;
}

std::unique_ptr<WorkbookReader> WorkbookReader::openFile(const QString& path, const WorkbookLimits& limits)
{
    return std::make_unique<WorkbookReader>(readFileBytes(path, limits), limits);
}

void WorkbookReader::readStyles(const QString& part)
{
    StylesHandler styles;
    // The limit on cells serves for the cell formats as well.
    styles.limit = m_limits.maxCells;
    m_package->stream(part, styles);
    std::vector<NumberFormat::Shows>& formats = m_shared->cellFormats;
    formats.reserve(styles.cellFormatIds.size());
    // Keeps the order of the ids, so a cell's style number indexes `cellFormats` directly. A
    // format code defined in the workbook takes precedence over the built-in meaning of the same
    // id.
    for (int id : styles.cellFormatIds) {
        const auto custom = styles.customFormats.constFind(id);
        formats.push_back(
            custom != styles.customFormats.constEnd() ? NumberFormat::ofCode(*custom) : NumberFormat::builtIn(id));
    }
}

void WorkbookReader::readSharedStrings()
{
    // Read once per file, however many readers share them.
    std::call_once(m_shared->stringsRead, [this]() {
        // Without such a part the table stays empty, and a cell that refers to a shared text is
        // then reported as damage.
        if (m_package->sharedStringsPart().isEmpty())
            return;
        SharedStringsHandler handler(m_shared->strings, m_limits);
        m_package->stream(m_package->sharedStringsPart(), handler);
    });
}

QStringList WorkbookReader::sheetNames() const
{
    QStringList names;
    for (const WorkbookPackage::SheetPart& s : m_package->sheets())
        names.append(s.name);
    return names;
}

// The name must match exactly, case and blanks included; of two sheets with the same name, the
// first is read. A sheet that is not listed and one whose content is missing give different
// errors.
Sheet WorkbookReader::readSheet(const QString& name)
{
    const auto& sheets = m_package->sheets();
    const auto entry = std::find_if(
        sheets.begin(), sheets.end(), [&](const WorkbookPackage::SheetPart& s) { return s.name == name; });
    if (entry == sheets.end())
        throw WorkbookError(QStringLiteral("The workbook has no sheet named %1.").arg(name));
    if (entry->part.isEmpty() || !m_package->contains(entry->part))
        throw WorkbookError(QStringLiteral("The workbook is damaged: the content of sheet %1 is missing.").arg(name));
    // Must come before the streaming, because cells of type "s" are resolved while the sheet is
    // parsed.
    readSharedStrings();

    SheetHandler handler(
        m_shared->strings, m_shared->cellFormats, m_package->date1904(), m_shared->cellsRead, m_limits.maxCells);
    m_package->stream(entry->part, handler);
    if (!handler.sorted) {
        // Sheet::row searches by bisection and needs ascending rows. The stable sort keeps rows of
        // the same number in file order, so std::unique retains the first. Repeated cells within a
        // row are treated the other way round: there the last one wins.
        std::stable_sort(handler.rows.begin(), handler.rows.end(),
            [](const SheetRow& a, const SheetRow& b) { return a.index() < b.index(); });
        // A row written twice keeps its first appearance, as the sheet's own order had it.
        handler.rows.erase(std::unique(handler.rows.begin(), handler.rows.end(),
                               [](const SheetRow& a, const SheetRow& b) { return a.index() == b.index(); }),
            handler.rows.end());
    }
    return Sheet(name, std::move(handler.rows));
}

// Decodes the _xHHHH_ escapes in which workbooks write characters that XML cannot hold: "_x000D_"
// becomes a carriage return. Decoded output is not scanned again, so "_x005F_x000D_" gives the
// literal text "_x000D_": the first seven characters yield an underscore, and the rest is copied.
QString WorkbookReader::unescapeText(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    const auto hexValue = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    // The code of the escape _xHHHH_ at `i`, or -1 when there is none.
    const auto escapeAt = [&](qsizetype i) -> int {
        // An escape takes seven characters, so the one at i + 6 must exist. This test also covers
        // the look-ahead for a low surrogate, whose position may lie past the end.
        if (i + 6 >= text.size() || text.at(i) != u'_' || text.at(i + 1) != u'x' || text.at(i + 6) != u'_')
            return -1;
        int code = 0;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            const int digit = hexValue(text.at(k));
            if (digit < 0)
                return -1;
            code = code * 16 + digit;
        }
        return code;
    };
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const int code = escapeAt(i);
        if (code >= 0) {
            // Only characters a text can hold are decoded: a high surrogate together with the low
            // one escaped right after it is one character; a surrogate on its own, NUL and the two
            // non-characters U+FFFE and U+FFFF stay as the literal escape text.
            if (QChar::isHighSurrogate(char16_t(code))) {
                // "_xD83D__xDE00_" is such a pair: two escapes of seven characters that together
                // give U+1F600, hence the step of 14.
                const int low = escapeAt(i + 7);
                if (low >= 0 && QChar::isLowSurrogate(char16_t(low))) {
                    result.append(QChar(char16_t(code)));
                    result.append(QChar(char16_t(low)));
                    i += 14;
                    continue;
                }
            } else if (!QChar::isLowSurrogate(char16_t(code)) && code != 0 && code != 0xFFFE && code != 0xFFFF) {
                result.append(QChar(char16_t(code)));
                i += 7;
                continue;
            }
            // The escape is copied whole and skipped. After a lone high surrogate, the escape that
            // follows is then judged on its own.
            result.append(QStringView(text).mid(i, 7));
            i += 7;
            continue;
        }
        result.append(text.at(i));
        ++i;
    }
    return result;
}

// Splits a reference into 0-based column and row. "AB12" gives A = 1, then 1 * 26 + 2 = 28, so
// column 27, and row 11. Lower-case letters are accepted.
std::pair<int, int> WorkbookReader::parseReference(std::string_view reference)
{
    // Builds the error without throwing it; the callers below throw. At most 40 bytes of the
    // reference are quoted.
    const auto outside = [&]() {
        return WorkbookError(
            QStringLiteral("The workbook is damaged: cell reference %1 lies outside the sheet.")
                .arg(QString::fromUtf8(reference.data(), qsizetype(std::min<size_t>(reference.size(), 40)))));
    };
    size_t i = 0;
    qint64 column = 0;
    while (i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i]))) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(reference[i])) - 'A' + 1);
        // Tested at each letter, so a long run of letters stops before the number can overflow.
        // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column allowed.
        if (column > maxColumns)
            throw outside();
        ++i;
    }
    // Letters and digits are both required: "12" stops with i at 0, and "AB" leaves nothing for
    // the row.
    if (i == 0 || i == reference.size())
        throw outside();
    qint64 row = 0;
    // parseInt accepts a minus sign, so "A-5" is refused by the range test, while "A5B" already
    // fails to parse.
    if (!parseInt(reference.substr(i), row) || row < 1 || row > maxRows)
        throw outside();
    return {int(column - 1), int(row - 1)};
}
