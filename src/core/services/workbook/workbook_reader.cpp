#include "workbook_reader.h"

#include "civil_calendar.h"
#include "workbook_error.h"
#include "xml_stream.h"
#include "zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

constexpr int maxColumns = 16384; // A … XFD
constexpr int maxRows = 1048576;

void streamPart(ZipArchive& zip, const QString& part, XmlHandler& handler)
{
    XmlStream xml(handler, part);
    zip.stream(part, [&xml](const char* data, qsizetype size) { xml.feed(data, size, false); });
    xml.feed("", 0, true);
}

QString attributeText(const char** attributes, std::string_view name)
{
    const char* value = XmlStream::attribute(attributes, name);
    return value ? QString::fromUtf8(value) : QString();
}

bool parseInt(std::string_view text, qint64& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string_view trimmedView(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ---- Package and workbook parts ----

struct RelationshipsHandler : XmlHandler
{
    QHash<QString, std::pair<QString, QString>> byId; ///< id → (type, target)
    void startElement(std::string_view name, const char** attributes) override
    {
        if (name != "Relationship")
            return;
        if (attributeText(attributes, "TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            return;
        byId.insert(
            attributeText(attributes, "Id"), {attributeText(attributes, "Type"), attributeText(attributes, "Target")});
    }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
};

struct WorkbookHandler : XmlHandler
{
    struct Entry
    {
        QString name;
        QString relationshipId;
    };
    std::vector<Entry> sheets;
    bool date1904 = false;
    bool inSheets = false;

    void startElement(std::string_view name, const char** attributes) override
    {
        if (name == "sheets") {
            inSheets = true;
        } else if (name == "sheet" && inSheets) {
            sheets.push_back({attributeText(attributes, "name"), attributeText(attributes, "id")});
        } else if (name == "workbookPr") {
            const QString value = attributeText(attributes, "date1904").trimmed().toLower();
            date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        }
    }
    void endElement(std::string_view name) override
    {
        if (name == "sheets")
            inSheets = false;
    }
    void characters(std::string_view) override { }
};

struct StylesHandler : XmlHandler
{
    QHash<int, QString> customFormats;
    std::vector<int> cellFormatIds;
    bool inNumFmts = false;
    bool inCellXfs = false;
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
    constexpr size_t maxTextBytes = 1 << 20;
    if (text.size() + chunk.size() > maxTextBytes)
        throw WorkbookError(QStringLiteral("The workbook holds a text too long for any cell (over 1 MB)."));
    text.append(chunk);
}

struct StringItemCollector
{
    std::string text;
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
    void characters(std::string_view chunk)
    {
        if (inText)
            appendBounded(text, chunk);
    }
};

struct SharedStringsHandler : XmlHandler
{
    std::vector<QString>& strings;
    qint64 limit;
    StringItemCollector item;
    bool inItem = false;

    SharedStringsHandler(std::vector<QString>& s, qint64 l)
        : strings(s)
        , limit(l)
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
    const QDate date = QDate::fromString(value.left(10), Qt::ISODate);
    if (!date.isValid())
        return CellValue::text(value);
    const qint64 days = CivilCalendar::daysFromCivil(date.year(), date.month(), date.day());
    if (value.size() <= 10)
        return CellValue::date(days * 86400000);
    QDateTime dateTime = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return CellValue::text(value);
    if (dateTime.timeSpec() == Qt::LocalTime)
        dateTime.setTimeSpec(Qt::UTC); // a workbook's wall-clock time, not this computer's
    return CellValue::dateTime(dateTime.toMSecsSinceEpoch());
}

struct SheetHandler : XmlHandler
{
    const std::vector<QString>& sharedStrings;
    const std::vector<NumberFormat::Shows>& cellFormats;
    bool date1904;
    qint64& cellsRead;
    qint64 cellLimit;

    std::vector<SheetRow> rows;
    bool sorted = true;

    bool inSheetData = false;
    bool inRow = false;
    int rowIndex = -1;
    bool rowIndexKnown = false;
    std::vector<SheetRow::Cell> cells;
    size_t lastRowWidth = 0;
    bool cellsSorted = true;
    int column = -1;

    bool inCell = false;
    std::string cellType;
    int cellStyle = 0;
    bool hasFormula = false;
    bool inValue = false;
    bool hasValue = false;
    std::string value;
    bool inInline = false;
    bool hasInline = false;
    StringItemCollector inlineText;

    SheetHandler(const std::vector<QString>& s, const std::vector<NumberFormat::Shows>& f, bool d1904, qint64& count,
        qint64 limit)
        : sharedStrings(s)
        , cellFormats(f)
        , date1904(d1904)
        , cellsRead(count)
        , cellLimit(limit)
    {
    }

    void startElement(std::string_view name, const char** attributes) override
    {
        if (inCell) {
            if (inInline) {
                inlineText.start(name);
            } else if (name == "v") {
                inValue = true;
                hasValue = true;
            } else if (name == "f") {
                hasFormula = true;
            } else if (name == "is") {
                inInline = true;
                hasInline = true;
                inlineText.reset();
            }
            return;
        }
        if (name == "sheetData") {
            inSheetData = true;
        } else if (name == "row" && inSheetData) {
            startRow(XmlStream::attribute(attributes, "r"));
        } else if (name == "c" && inRow) {
            startCell(attributes);
        }
    }

    void endElement(std::string_view name) override
    {
        if (inCell) {
            if (inInline) {
                if (name == "is")
                    inInline = false;
                else
                    inlineText.end(name);
            } else if (name == "v") {
                inValue = false;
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
        if (inValue)
            appendBounded(value, text);
        else if (inInline)
            inlineText.characters(text);
    }

    void startRow(const char* reference)
    {
        inRow = true;
        cells.clear();
        cells.reserve(lastRowWidth);
        cellsSorted = true;
        column = -1;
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
        if (cells.empty())
            return;
        if (!cellsSorted) {
            std::stable_sort(cells.begin(), cells.end(),
                [](const SheetRow::Cell& a, const SheetRow::Cell& b) { return a.column < b.column; });
            // A column written twice keeps its last value.
            std::vector<SheetRow::Cell> unique;
            for (auto& cell : cells) {
                if (!unique.empty() && unique.back().column == cell.column)
                    unique.back() = std::move(cell);
                else
                    unique.push_back(std::move(cell));
            }
            cells.swap(unique);
        }
        if (!rows.empty() && rows.back().index() >= rowIndex)
            sorted = false;
        lastRowWidth = cells.size();
        rows.emplace_back(rowIndex, 0, std::move(cells));
        cells = {};
    }

    void startCell(const char** attributes)
    {
        inCell = true;
        const char* reference = XmlStream::attribute(attributes, "r");
        if (reference) {
            const auto [c, r] = WorkbookReader::parseReference(trimmedView(reference));
            // A row written without its number takes it from its first cell.
            if (!rowIndexKnown) {
                rowIndex = r;
                rowIndexKnown = true;
            }
            if (c <= column)
                cellsSorted = false;
            column = c;
        } else {
            if (column + 1 >= maxColumns)
                throw WorkbookError(QStringLiteral("The workbook is damaged: a row has cells beyond column XFD."));
            ++column;
        }
        const char* type = XmlStream::attribute(attributes, "t");
        cellType = type ? type : "n";
        cellStyle = 0;
        if (const char* style = XmlStream::attribute(attributes, "s")) {
            qint64 s = 0;
            if (parseInt(trimmedView(style), s) && s >= 0 && s < qint64(cellFormats.size()))
                cellStyle = int(s);
        }
        hasFormula = false;
        hasValue = false;
        inValue = false;
        value.clear();
        inInline = false;
        hasInline = false;
    }

    CellValue decodeValue() const
    {
        if (cellType == "inlineStr") {
            if (hasInline)
                return CellValue::text(WorkbookReader::unescapeText(
                    QString::fromUtf8(inlineText.text.data(), qsizetype(inlineText.text.size()))));
            if (!hasValue)
                return {};
            return CellValue::text(
                WorkbookReader::unescapeText(QString::fromUtf8(value.data(), qsizetype(value.size()))));
        }
        if (!hasValue)
            return {};
        if (cellType == "s") {
            qint64 index = -1;
            if (!parseInt(trimmedView(value), index) || index < 0 || index >= qint64(sharedStrings.size()))
                throw WorkbookError(
                    QStringLiteral("The workbook is damaged: a cell refers to a text it does not hold."));
            return CellValue::text(sharedStrings[size_t(index)]);
        }
        if (cellType == "str" || cellType == "e")
            return CellValue::text(
                WorkbookReader::unescapeText(QString::fromUtf8(value.data(), qsizetype(value.size()))));
        if (cellType == "b") {
            const std::string_view v = trimmedView(value);
            return CellValue::boolean(v == "1" || v == "true");
        }
        if (cellType == "d")
            return isoCell(value);

        const std::string_view v = trimmedView(value);
        if (v.empty())
            return {};
        const NumberFormat::Shows shows
            = cellFormats.empty() ? NumberFormat::Shows::Number : cellFormats[size_t(cellStyle)];
        qint64 whole = 0;
        if (shows == NumberFormat::Shows::Number && parseInt(v, whole))
            return CellValue::integer(whole);
        double number = 0;
        const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
        if (ec != std::errc() || ptr != v.data() + v.size())
            return CellValue::text(QString::fromUtf8(v.data(), qsizetype(v.size())));
        return NumberFormat::fromSerial(number, shows, date1904);
    }

    void endCell()
    {
        inCell = false;
        CellValue decoded = decodeValue();
        if (hasFormula)
            decoded = CellValue::formula(decoded);
        if (!decoded.hasValue())
            return;
        if (++cellsRead > cellLimit)
            throw WorkbookError(
                QStringLiteral("The workbook holds too many cells to be read (more than %1).").arg(cellLimit));
        cells.push_back({column, std::move(decoded)});
    }
};

QString resolveTarget(const QString& sourcePart, const QString& target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? sourcePart.left(slash + 1) : QString();
    QString resolved = QDir::cleanPath(folder + target);
    while (resolved.startsWith(QLatin1String("../")))
        resolved.remove(0, 3);
    return resolved;
}

QString relationshipsPartOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

WorkbookReader::WorkbookReader(const QByteArray& bytes, const WorkbookLimits& limits)
    : m_zip(std::make_unique<ZipArchive>(bytes, limits))
    , m_limits(limits)
{
    const QString workbookPart = findWorkbookPart();
    readWorkbook(workbookPart);
}

WorkbookReader::~WorkbookReader() = default;

QByteArray WorkbookReader::readFileBytes(const QString& path, const WorkbookLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("Cannot read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    if (file.size() > limits.maxFileBytes)
        throw WorkbookError(
            QStringLiteral("The file is too large to be a Kinfolio backup (%1 MB).").arg(file.size() >> 20));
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

QString WorkbookReader::findWorkbookPart()
{
    // The package relationships name the main part; files from careless writers may lack them, and
    // then the usual place is tried.
    if (m_zip->contains(QStringLiteral("_rels/.rels"))) {
        const auto rels = readRelationships(QString());
        for (const auto& [type, target] : rels)
            if (type.endsWith(QLatin1String("/officeDocument")))
                return resolveTarget(QString(), target);
    }
    if (m_zip->contains(QStringLiteral("xl/workbook.xml")))
        return QStringLiteral("xl/workbook.xml");
    throw WorkbookError(QStringLiteral("The file is a zip archive but not an Excel workbook (.xlsx)."));
}

QHash<QString, std::pair<QString, QString>> WorkbookReader::readRelationships(const QString& sourcePart)
{
    RelationshipsHandler handler;
    const QString part = sourcePart.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPartOf(sourcePart);
    if (!m_zip->contains(part))
        return {};
    streamPart(*m_zip, part, handler);
    return handler.byId;
}

void WorkbookReader::readWorkbook(const QString& workbookPart)
{
    if (!m_zip->contains(workbookPart))
        throw WorkbookError(QStringLiteral("The file is a zip archive but not an Excel workbook (.xlsx)."));
    WorkbookHandler workbook;
    streamPart(*m_zip, workbookPart, workbook);
    m_date1904 = workbook.date1904;

    const auto rels = readRelationships(workbookPart);
    QString stylesPart;
    for (const auto& [type, target] : rels) {
        if (type.endsWith(QLatin1String("/sharedStrings")))
            m_sharedStringsPart = resolveTarget(workbookPart, target);
        else if (type.endsWith(QLatin1String("/styles")))
            stylesPart = resolveTarget(workbookPart, target);
    }
    for (const auto& entry : workbook.sheets) {
        const auto it = rels.constFind(entry.relationshipId);
        if (it != rels.constEnd()) {
            QString part = resolveTarget(workbookPart, it->second);
            // Some writers give the target from the package root instead of the workbook's folder.
            if (!m_zip->contains(part) && m_zip->contains(it->second))
                part = it->second;
            m_sheets.push_back({entry.name, part});
        } else
            m_sheets.push_back({entry.name, QString()});
    }
    if (!stylesPart.isEmpty() && m_zip->contains(stylesPart))
        readStyles(stylesPart);
}

void WorkbookReader::readStyles(const QString& part)
{
    StylesHandler styles;
    styles.limit = m_limits.maxCells;
    streamPart(*m_zip, part, styles);
    m_cellFormats.reserve(styles.cellFormatIds.size());
    for (int id : styles.cellFormatIds) {
        const auto custom = styles.customFormats.constFind(id);
        m_cellFormats.push_back(
            custom != styles.customFormats.constEnd() ? NumberFormat::ofCode(*custom) : NumberFormat::builtIn(id));
    }
}

void WorkbookReader::readSharedStrings()
{
    m_sharedStringsRead = true;
    if (m_sharedStringsPart.isEmpty() || !m_zip->contains(m_sharedStringsPart))
        return;
    SharedStringsHandler handler(m_sharedStrings, m_limits.maxSharedStrings);
    streamPart(*m_zip, m_sharedStringsPart, handler);
}

QStringList WorkbookReader::sheetNames() const
{
    QStringList names;
    for (const SheetEntry& s : m_sheets)
        names.append(s.name);
    return names;
}

Sheet WorkbookReader::readSheet(const QString& name)
{
    const auto entry
        = std::find_if(m_sheets.begin(), m_sheets.end(), [&](const SheetEntry& s) { return s.name == name; });
    if (entry == m_sheets.end())
        throw WorkbookError(QStringLiteral("The workbook has no sheet named %1.").arg(name));
    if (entry->part.isEmpty() || !m_zip->contains(entry->part))
        throw WorkbookError(QStringLiteral("The workbook is damaged: the content of sheet %1 is missing.").arg(name));
    if (!m_sharedStringsRead)
        readSharedStrings();

    SheetHandler handler(m_sharedStrings, m_cellFormats, m_date1904, m_cellsRead, m_limits.maxCells);
    streamPart(*m_zip, entry->part, handler);
    if (!handler.sorted) {
        std::stable_sort(handler.rows.begin(), handler.rows.end(),
            [](const SheetRow& a, const SheetRow& b) { return a.index() < b.index(); });
        // A row written twice keeps its first appearance, as the sheet's own order had it.
        handler.rows.erase(std::unique(handler.rows.begin(), handler.rows.end(),
                               [](const SheetRow& a, const SheetRow& b) { return a.index() == b.index(); }),
            handler.rows.end());
    }
    return Sheet(name, std::move(handler.rows));
}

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
            result.append(QStringView(text).mid(i, 7));
            i += 7;
            continue;
        }
        result.append(text.at(i));
        ++i;
    }
    return result;
}

std::pair<int, int> WorkbookReader::parseReference(std::string_view reference)
{
    const auto outside = [&]() {
        return WorkbookError(
            QStringLiteral("The workbook is damaged: cell reference %1 lies outside the sheet.")
                .arg(QString::fromUtf8(reference.data(), qsizetype(std::min<size_t>(reference.size(), 40)))));
    };
    size_t i = 0;
    qint64 column = 0;
    while (i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i]))) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(reference[i])) - 'A' + 1);
        if (column > maxColumns)
            throw outside();
        ++i;
    }
    if (i == 0 || i == reference.size())
        throw outside();
    qint64 row = 0;
    if (!parseInt(reference.substr(i), row) || row < 1 || row > maxRows)
        throw outside();
    return {int(column - 1), int(row - 1)};
}
