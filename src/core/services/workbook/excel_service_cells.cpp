// The reading rules that turn a workbook cell into a field value.
#include "backup_limits.h"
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

// Also strips the byte-order mark, which QString::trimmed() leaves in place. A text of nothing but
// blanks ends with begin equal to end and gives an empty string, which the callers below treat as
// an empty cell.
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

// Rounds towards negative infinity, where C++ division rounds towards zero. With -1 ms and
// msPerDay, plain division gives day 0, but this gives -1, the day before the epoch. `b` must not
// be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

/// Decimal digits with an optional plus sign, within 64 bits; nothing else.
std::optional<qint64> parseDigits(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The pattern has already let through nothing but digits, so overflow is what can still fail
    // here. Returning the largest value leads _safeCode to its "too large" message instead of "not
    // a whole number".
    if (!ok)
        return std::numeric_limits<qint64>::max(); // too many digits: beyond every code
    return value;
}

QString dateOfDays(qint64 days)
{
    return CivilCalendar::isoDate(CivilCalendar::civilFromDays(days));
}

} // namespace

// Names are compared exactly, so a sheet called "members" leaves "Members" missing. The result
// keeps the order of the list below.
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

// Has three outcomes: a code without a message, neither of them for a blank cell, or a message
// without a code. Callers can so tell an absent code from a bad one.
ExcelService::CodeField ExcelService::_safeCode(const SheetRow& row, int column)
{
    const CellValue cell = row.at(column).cached();
    // A whole number in range is by far the most common cell: it is taken without building the
    // texts that only a message needs.
    if (cell.kind() == CellValue::Kind::Integer && cell.integerValue() >= 1
        && cell.integerValue() <= BackupLimits::maxCode)
        return {cell.integerValue(), {}};
    std::optional<qint64> code;
    QString written;
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Integer:
        code = cell.integerValue();
        written = cell.textForm();
        break;
    case CellValue::Kind::Decimal: {
        const double value = cell.decimalValue();
        written = cell.textForm();
        // 5.0 counts as 5, while 5.5, NaN and infinity leave `code` unset and are reported as no
        // whole number. The bound 9.2e18 lies just under 2^63 (about 9.22e18), because converting
        // a double beyond the 64-bit range is undefined.
        if (std::isfinite(value) && value == std::trunc(value))
            code = std::abs(value) < 9.2e18 ? qint64(value) : std::numeric_limits<qint64>::max();
        break;
    }
    case CellValue::Kind::Text:
        written = trimmed(cell.textValue());
        if (written.isEmpty())
            return {};
        // "-12" becomes 0 and gets the "codes start at 1" message; "-abc" fails both parses and is
        // reported as not a whole number.
        if (written.startsWith(u'-') && parseDigits(written.mid(1)))
            code = 0; // a negative number: no code, whatever its size
        else
            code = parseDigits(written);
        break;
    // Kinds without a case of their own, such as Date, leave `code` unset and are quoted as not a
    // whole number.
    default:
        written = trimmed(cell.textForm());
        break;
    }
    if (code && *code >= 1 && *code <= BackupLimits::maxCode)
        return {code, {}};
    const QString quoted = u'\'' + (written.size() > 40 ? written.left(40) + QStringLiteral("…") : written) + u'\'';
    if (!code)
        return {std::nullopt, quoted + QStringLiteral(" is not a whole number.")};
    if (*code < 1)
        return {std::nullopt, quoted + QStringLiteral(" is no code: codes start at 1.")};
    // arg() applies to the literal alone, before the joining, so a "%1" inside the quoted cell
    // text is left as it is.
    return {
        std::nullopt, quoted + QStringLiteral(" is too large: codes go up to %1.").arg(BackupLimits::maxCodeText())};
}

// A blank cell gives neither date nor text. A value that cannot be read as a date gives no date
// but its text, so that the caller can quote it.
ExcelService::DateField ExcelService::_safeDate(const SheetRow& row, int column)
{
    const CellValue cell = row.at(column).cached();
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Date:
    case CellValue::Kind::DateTime:
        // The time of day is dropped by rounding down to the day: 129600000 ms (36 hours) is day
        // 1, 1970-01-02. Rounding down also keeps times before 1970 on their own day.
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
