// The reading rules that turn a workbook cell into a field value.
#include "civil_calendar.h"
#include "excel_service.h"
#include "utils/dob_format.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 msPerDay = 86400000;

bool isBlank(char16_t c)
{
    // White space as Unicode has it, plus the byte-order mark that spreadsheet exports leave behind.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000
        || c == 0xFEFF;
}

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1).unicode()))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

/// An optional sign and decimal digits, or hexadecimal digits after 0x; nothing else.
std::optional<qint64> parseInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    bool ok = false;
    const qulonglong magnitude = m.hasCaptured(2) && !m.captured(2).isEmpty() ? m.captured(2).toULongLong(&ok, 16)
                                                                              : m.captured(3).toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    constexpr qulonglong maxPositive = qulonglong(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return qint64(magnitude);
}

QString dateOfDays(qint64 days)
{
    return CivilCalendar::isoDate(CivilCalendar::civilFromDays(days));
}

} // namespace

QStringList ExcelService::_missingSheets(const QStringList& sheetNames)
{
    QStringList missing;
    for (const char* required : {"Regions", "Relationships", "Members", "MemberFamilies"})
        if (!sheetNames.contains(QLatin1String(required), Qt::CaseSensitive))
            missing.append(QLatin1String(required));
    return missing;
}

QString ExcelService::_safeStr(const SheetRow& row, int column)
{
    if (column >= row.length())
        return QString();
    const CellValue& cell = row.at(column);
    if (!cell.hasValue())
        return QString();
    return trimmed(cell.textForm());
}

qint64 ExcelService::_safeInt(const SheetRow& row, int column)
{
    if (column >= row.length())
        return 0;
    const CellValue& cell = row.at(column);
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return 0;
    case CellValue::Kind::Integer:
        return cell.integerValue();
    case CellValue::Kind::Decimal: {
        const double value = std::trunc(cell.decimalValue());
        if (std::isnan(value))
            return 0;
        if (value >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (value <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return qint64(value);
    }
    default:
        return parseInteger(trimmed(cell.textForm())).value_or(0);
    }
}

ExcelService::DateField ExcelService::_safeDate(const SheetRow& row, int column)
{
    const CellValue cell = row.at(column).cached();
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Date:
    case CellValue::Kind::DateTime:
        return {dateOfDays(floorDiv(cell.milliseconds(), msPerDay)), {}};
    case CellValue::Kind::Integer:
    case CellValue::Kind::Decimal: {
        const double serial
            = cell.kind() == CellValue::Kind::Integer ? double(cell.integerValue()) : cell.decimalValue();
        if (const std::optional<QDate> date = dateOfSerial(serial))
            return {isoDateText(*date), {}};
        return {std::nullopt, cell.textForm()};
    }
    default:
        break;
    }
    const QString text = trimmed(cell.textForm());
    if (text.isEmpty())
        return {};
    if (const std::optional<QDate> date = readDate(text))
        return {isoDateText(*date), {}};
    return {std::nullopt, text};
}
