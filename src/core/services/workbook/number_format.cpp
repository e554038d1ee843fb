#include "number_format.h"

#include "civil_calendar.h"

#include <cmath>

namespace NumberFormat {

namespace {

constexpr qint64 msPerDay = 86400000;

CellValue plainNumber(double value)
{
    if (std::floor(value) == value && std::fabs(value) < 9.007199254740992e15)
        return CellValue::integer(qint64(value));
    return CellValue::decimal(value);
}

} // namespace

Shows builtIn(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 34 || id == 35 || id == 36 || (id >= 50 && id <= 58))
        return Shows::Date;
    if ((id >= 18 && id <= 21) || id == 32 || id == 33 || (id >= 45 && id <= 47))
        return Shows::Time;
    if (id == 22)
        return Shows::DateTime;
    return Shows::Number;
}

Shows ofCode(const QString& code)
{
    // First reduce the first section to its date and time letters (y, m, d, h, s), setting aside
    // quoted text, escaped characters and bracketed colours, locales and conditions.
    bool time = false;
    QString letters;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == u';')
            break;
        if (c == u'"') {
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time.
            if (!inside.isEmpty()
                && (inside.count(u'h') == inside.size() || inside.count(u'm') == inside.size()
                    || inside.count(u's') == inside.size()))
                time = true;
            i = end;
            continue;
        }
        if (code.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            time = true;
            i += 4;
            continue;
        }
        if (code.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            time = true;
            i += 2;
            continue;
        }
        if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's')
            letters += c;
    }

    bool date = false;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QChar c = letters.at(i);
        if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else {
            // An m after an hour or before a second is minutes ("h:mm", "mm:ss"); otherwise a month.
            qsizetype runEnd = i;
            while (runEnd < letters.size() && letters.at(runEnd) == u'm')
                ++runEnd;
            const bool afterHour = i > 0 && letters.at(i - 1) == u'h';
            const bool beforeSecond = runEnd < letters.size() && letters.at(runEnd) == u's';
            if (afterHour || beforeSecond)
                time = true;
            else
                date = true;
            i = runEnd - 1;
        }
    }
    if (date && time)
        return Shows::DateTime;
    if (date)
        return Shows::Date;
    if (time)
        return Shows::Time;
    return Shows::Number;
}

CellValue fromSerial(double serial, Shows shows, bool date1904)
{
    if (shows == Shows::Number || !std::isfinite(serial))
        return plainNumber(serial);
    // 2958466 is 10000-01-01 in the 1900 system; negative serials have no date in either system.
    if (serial < 0 || serial >= 2958466.0)
        return plainNumber(serial);

    const qint64 totalMs = qint64(std::llround(serial * double(msPerDay)));
    qint64 day = totalMs / msPerDay;
    const qint64 msOfDay = totalMs % msPerDay;
    if (shows == Shows::Time)
        return CellValue::time(msOfDay);

    qint64 epochDays;
    if (date1904) {
        epochDays = CivilCalendar::daysFromCivil(1904, 1, 1) + day;
    } else {
        // Serial 1 is 1900-01-01, and the system counts a 29 February 1900 that never was (serial 60).
        // From serial 61 on, day n is 1899-12-30 + n; before it, 1899-12-31 + n; the phantom day
        // itself is shown as the 28th, the real day it stands next to.
        if (day >= 61)
            epochDays = CivilCalendar::daysFromCivil(1899, 12, 30) + day;
        else if (day == 60)
            epochDays = CivilCalendar::daysFromCivil(1900, 2, 28);
        else
            epochDays = CivilCalendar::daysFromCivil(1899, 12, 31) + day;
    }
    if (shows == Shows::Date)
        return CellValue::date(epochDays * msPerDay);
    return CellValue::dateTime(epochDays * msPerDay + msOfDay);
}

} // namespace NumberFormat
