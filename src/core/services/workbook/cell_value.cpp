/*
 * Builds cell values of one kind each, compares them and turns them into text. Numbers, truth
 * values and times share one union, so the kind set by a factory decides which slot is read later.
 * A formula keeps its cached value in those same slots beside a second kind, and textForm unwraps
 * it through cached() before formatting.
 */
#include "cell_value.h"

#include "civil_calendar.h"

#include <cmath>

namespace {

constexpr qint64 msPerDay = 86400000;

QString twoDigits(qint64 v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Hours are not reduced modulo 24, so 86400000 gives "24:00:00.000"; 45296789 gives
// "12:34:56.789".
QString timeText(qint64 msOfDay)
{
    return twoDigits(msOfDay / 3600000) + u':' + twoDigits(msOfDay / 60000 % 60) + u':' + twoDigits(msOfDay / 1000 % 60)
        + u'.' + QStringLiteral("%1").arg(msOfDay % 1000, 3, 10, QLatin1Char('0'));
}

// Rounds toward negative infinity, where C++ division truncates toward zero: floorDiv(-1,
// 86400000) is -1, not 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

CellValue CellValue::text(QString text)
{
    CellValue v;
    v.m_kind = Kind::Text;
    v.m_text = std::move(text);
    return v;
}

CellValue CellValue::integer(qint64 value)
{
    CellValue v;
    v.m_kind = Kind::Integer;
    v.m_number.integer = value;
    return v;
}

CellValue CellValue::decimal(double value)
{
    CellValue v;
    v.m_kind = Kind::Decimal;
    v.m_number.decimal = value;
    return v;
}

CellValue CellValue::boolean(bool value)
{
    CellValue v;
    v.m_kind = Kind::Boolean;
    v.m_number.integer = 0;
    v.m_number.boolean = value;
    return v;
}

CellValue CellValue::date(qint64 msSinceEpoch)
{
    CellValue v;
    v.m_kind = Kind::Date;
    v.m_number.integer = msSinceEpoch;
    return v;
}

CellValue CellValue::dateTime(qint64 msSinceEpoch)
{
    CellValue v;
    v.m_kind = Kind::DateTime;
    v.m_number.integer = msSinceEpoch;
    return v;
}

CellValue CellValue::time(qint64 msOfDay)
{
    CellValue v;
    v.m_kind = Kind::Time;
    v.m_number.integer = msOfDay;
    return v;
}

CellValue CellValue::formula(const CellValue& cached)
{
    // Unwrapping first keeps formulas from nesting: m_cachedKind is never Formula, so cached()
    // needs a single step.
    const CellValue inner = cached.cached();
    CellValue v = inner;
    v.m_kind = Kind::Formula;
    v.m_cachedKind = inner.m_kind;
    return v;
}

CellValue CellValue::cached() const
{
    if (m_kind != Kind::Formula)
        return *this;
    CellValue v = *this;
    v.m_kind = m_cachedKind;
    // Cleared because operator== compares both kinds; left set, the result would differ from a
    // plain cell of the same value.
    v.m_cachedKind = Kind::Empty;
    return v;
}

QString CellValue::textForm() const
{
    switch (m_kind) {
    case Kind::Empty:
        return QString();
    case Kind::Text:
        return m_text;
    case Kind::Integer:
        return QString::number(m_number.integer);
    case Kind::Decimal:
        return decimalText(m_number.decimal);
    case Kind::Boolean:
        return m_number.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Date:
    case Kind::DateTime: {
        // One millisecond before 1970 gives day -1 and a remainder of 86399999, hence
        // "1969-12-31T23:59:59.999Z"; flooring keeps the time of day from going negative.
        const qint64 days = floorDiv(m_number.integer, msPerDay);
        return CivilCalendar::isoDate(CivilCalendar::civilFromDays(days)) + u'T'
            + timeText(m_number.integer - days * msPerDay) + u'Z';
    }
    case Kind::Time:
        return timeText(m_number.integer);
    case Kind::Formula:
        return cached().textForm();
    }
    return QString();
}

bool CellValue::operator==(const CellValue& other) const
{
    // A formula never equals a plain cell holding its cached value, nor does integer 1 equal
    // decimal 1.0.
    if (m_kind != other.m_kind || m_cachedKind != other.m_cachedKind)
        return false;
    const Kind kind = m_kind == Kind::Formula ? m_cachedKind : m_kind;
    switch (kind) {
    case Kind::Empty:
        return true;
    case Kind::Text:
        return m_text == other.m_text;
    case Kind::Decimal:
        // Floating-point comparison: a NaN cell is unequal even to itself.
        return m_number.decimal == other.m_number.decimal;
    case Kind::Boolean:
        return m_number.boolean == other.m_number.boolean;
    default:
        return m_number.integer == other.m_number.integer;
    }
}

QString decimalText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    // Plain notation for ordinary magnitudes, exponent notation for the very large and very small,
    // always with the fewest digits that read back as the same double.
    if (magnitude != 0 && (magnitude >= 1e21 || magnitude < 1e-6)) {
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        // "1.5e+21" keeps its sign; drop the zero padding of the exponent ("e-07" → "e-7").
        const qsizetype e = text.indexOf(u'e');
        // Starts past the "e" and its sign; the loop bound keeps at least one exponent digit.
        qsizetype digits = e + 2;
        while (digits < text.size() - 1 && text.at(digits) == u'0')
            text.remove(digits, 1);
        return text;
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Zero also takes this path and becomes "0.0", so a whole decimal still reads differently from
    // an integer.
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}
