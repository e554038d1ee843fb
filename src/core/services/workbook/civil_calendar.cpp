/*
 * Converts between calendar dates and day counts from 1970-01-01 with integer arithmetic alone.
 * Both directions count years from March, which puts the leap day last in the year, and shift by
 * the same 719468 days.
 */
#include "civil_calendar.h"

namespace CivilCalendar {

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

// The era-based algorithm: 400-year cycles of 146097 days make the arithmetic exact for any year.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // January and February belong to the previous March-based year: 1970-01-01 becomes year 1969,
    // month index 10, day of year 306, and ends at 584388 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 monthIndex = month > 2 ? month - 3 : month + 9;
    const qint64 dayOfYear = (153 * monthIndex + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

YearMonthDay civilFromDays(qint64 days)
{
    days += 719468;
    const qint64 era = floorDiv(days, 146097);
    const qint64 dayOfEra = days - era * 146097;
    // The corrections keep a leap day in its own year: day 1460 yields 1459 / 365 = 3, where 1460
    // / 365 would give 4.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    YearMonthDay result;
    result.day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    result.month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    result.year = yearOfEra + era * 400 + (result.month <= 2 ? 1 : 0);
    return result;
}

qint64 daysCarryingOver(qint64 year, qint64 month, qint64 day)
{
    // Month 0 becomes -1, which floors to one year back and month 12.
    const qint64 monthsFromZero = month - 1;
    const qint64 carriedYear = year + floorDiv(monthsFromZero, 12);
    const int carriedMonth = int(monthsFromZero - floorDiv(monthsFromZero, 12) * 12) + 1;
    return daysFromCivil(carriedYear, carriedMonth, 1) + (day - 1);
}

QString isoDate(const YearMonthDay& date)
{
    // Padding the absolute value keeps four digits after the sign: -5 becomes "-0005".
    const QString year = QStringLiteral("%1").arg(qAbs(date.year), 4, 10, QLatin1Char('0'));
    return (date.year < 0 ? QStringLiteral("-") : QString()) + year + u'-'
        + QStringLiteral("%1").arg(date.month, 2, 10, QLatin1Char('0')) + u'-'
        + QStringLiteral("%1").arg(date.day, 2, 10, QLatin1Char('0'));
}

} // namespace CivilCalendar
