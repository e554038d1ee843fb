#pragma once

#include <QString>
#include <QtGlobal>

/// Proleptic Gregorian calendar arithmetic on plain numbers, with astronomical year numbering
/// (year 0 exists). QDate has no year 0 and refuses out-of-range parts; the workbook rules need both
/// a year 0 and parts that carry over ("31/02/1990" is 3 March).
namespace CivilCalendar {

struct YearMonthDay
{
    qint64 year = 1970;
    int month = 1;
    int day = 1;
};

/// Days since 1970-01-01 of a valid calendar date.
qint64 daysFromCivil(qint64 year, int month, int day);
/// The calendar date `days` days after 1970-01-01 (negative: before).
YearMonthDay civilFromDays(qint64 days);
/// Days since 1970-01-01 of year/month/day where month and day may lie outside their ranges and
/// carry into the neighbouring months and years (month 13 is January of the next year, day 0 the
/// last day of the previous month).
qint64 daysCarryingOver(qint64 year, qint64 month, qint64 day);
/// "yyyy-MM-dd"; years below 0 get a leading minus sign.
QString isoDate(const YearMonthDay& date);

} // namespace CivilCalendar
