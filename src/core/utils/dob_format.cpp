#include "utils/dob_format.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Year of four to six digits with an optional sign, month and day with optional dashes; then, after a
// space or T, hours with optional minutes and seconds (colons optional, seconds with a fraction), and
// after the time only a zone: Z or z, or a sign with hours and optional minutes.
const QRegularExpression& isoPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2}))"
        R"((?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,][0-9]+)?)?)?([zZ]|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$)"));
    return pattern;
}

const QRegularExpression& plainDatePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)"));
    return pattern;
}

// ISO 8601 counts a year 0 (1 BC); QDate goes from -1 straight to 1.
int qtYear(int isoYear)
{
    return isoYear <= 0 ? isoYear - 1 : isoYear;
}

int isoYear(int qtYear)
{
    return qtYear < 0 ? qtYear + 1 : qtYear;
}

const QString& defaultPattern()
{
    static const QString pattern = QStringLiteral("dd/MM/yyyy");
    return pattern;
}

/// 1 … 12 for an English month name or its first three letters, any case; 0 otherwise.
int monthFromName(const QString& word)
{
    static const QStringList names{QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"), QStringLiteral("may"), QStringLiteral("june"), QStringLiteral("july"),
        QStringLiteral("august"), QStringLiteral("september"), QStringLiteral("october"), QStringLiteral("november"),
        QStringLiteral("december")};
    const QString lower = word.toLower();
    if (lower == QLatin1String("sept"))
        return 9;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (lower == names.at(i) || lower == names.at(i).left(3))
            return int(i) + 1;
    }
    return 0;
}

/// The value of a run of one or two ASCII digits, or -1.
int smallNumber(const QString& token)
{
    static const QRegularExpression digits(QStringLiteral(R"(^[0-9]{1,2}$)"));
    return digits.match(token).hasMatch() ? token.toInt() : -1;
}

} // namespace

std::optional<QDate> readIsoDate(const QString& text)
{
    const QRegularExpressionMatch m = isoPattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(qtYear(m.captured(1).toInt()), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (!m.hasCaptured(4))
        return date;

    const int hours = m.captured(4).toInt();
    const int minutes = m.hasCaptured(5) ? m.captured(5).toInt() : 0;
    const int seconds = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    if (hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    const QString zone = m.captured(7);
    if (zone.isEmpty() || zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
        return date; // local time or UTC: the date is the one written
    const int zoneHours = zone.mid(1, 2).toInt();
    const QString zoneMinutesText = QString(zone).remove(QLatin1Char(':')).mid(3);
    const int zoneMinutes = zoneMinutesText.isEmpty() ? 0 : zoneMinutesText.toInt();
    if (zoneHours > 23 || zoneMinutes > 59)
        return std::nullopt;
    const qint64 offset = (zoneHours * 3600 + zoneMinutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    const QDateTime local(date, QTime(hours, minutes, seconds), Qt::UTC);
    return local.addSecs(-offset).date();
}

QString isoDateText(const QDate& date)
{
    const int year = isoYear(date.year());
    return QStringLiteral("%1%2-%3-%4")
        .arg(year < 0 ? QStringLiteral("-") : QString())
        .arg(qAbs(year), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> parseToIso(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    if (plainDatePattern().match(*text).hasMatch())
        return *text;
    if (const std::optional<QDate> date = readIsoDate(*text))
        return isoDateText(*date);
    return *text;
}

QString formatDob(const std::optional<QString>& text, const QString& pattern)
{
    const std::optional<QString> normalised = parseToIso(text);
    if (!normalised)
        return QStringLiteral("–");
    const std::optional<QDate> date = readIsoDate(*normalised);
    if (!date)
        return *normalised;
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(*date, pattern.isEmpty() ? defaultPattern() : pattern);
}

namespace {

/// An ISO 8601 date without separators (19581218) or with a time of day: its date, years 1 to 9999.
std::optional<QDate> readIsoDay(const QString& text)
{
    const std::optional<QDate> date = readIsoDate(text);
    if (!date || date->year() < 1 || date->year() > 9999)
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QDate> readDate(const QString& text, DayMonthOrder order)
{
    static const QRegularExpression separators(QStringLiteral(R"([\s/.,\-]+)"));
    static const QRegularExpression fourDigits(QStringLiteral(R"(^[0-9]{4}$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList tokens = trimmed.split(separators, Qt::SkipEmptyParts);
    if (tokens.size() != 3)
        return readIsoDay(trimmed);

    int day = -1;
    int month = -1;
    int year = -1;
    const auto yearOf = [&](const QString& token) { return fourDigits.match(token).hasMatch() ? token.toInt() : -1; };
    qsizetype named = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (monthFromName(tokens.at(i)) > 0) {
            if (named >= 0)
                return std::nullopt; // two month names
            named = i;
        }
    }
    if (named >= 0) {
        // With the month named, the four-digit number is the year and the short one the day,
        // wherever they stand.
        month = monthFromName(tokens.at(named));
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (i == named)
                continue;
            if (const int y = yearOf(tokens.at(i)); y >= 0 && year < 0)
                year = y;
            else
                day = smallNumber(tokens.at(i));
        }
    } else if (yearOf(tokens.first()) >= 0) {
        year = yearOf(tokens.first());
        month = smallNumber(tokens.at(1));
        day = smallNumber(tokens.at(2));
    } else {
        year = yearOf(tokens.last());
        const bool dayFirst = order == DayMonthOrder::DayFirst;
        day = smallNumber(tokens.at(dayFirst ? 0 : 1));
        month = smallNumber(tokens.at(dayFirst ? 1 : 0));
    }
    if (day < 1 || month < 1 || year < 1)
        return readIsoDay(trimmed);
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> dateOfSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 3'000'000)
        return std::nullopt;
    const qint64 whole = qint64(std::floor(serial));
    if (whole == serial && whole >= 1000 && whole <= 9999)
        return std::nullopt;
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(whole);
    } else {
        // Serial 60 is the 29 February 1900 that never was; before it, days count from 31 December 1899.
        if (whole < 1 || whole == 60)
            return std::nullopt;
        date = whole < 60 ? QDate(1899, 12, 31).addDays(whole) : QDate(1899, 12, 30).addDays(whole);
    }
    if (!date.isValid() || date.year() > 9999)
        return std::nullopt;
    return date;
}

std::optional<QDate> readTypedDate(const QString& text, const QString& pattern)
{
    const QString& p = pattern.isEmpty() ? defaultPattern() : pattern;
    // Only a pattern that begins with the month puts it before the day in a date with the year last.
    return readDate(text, p.startsWith(u'M') ? DayMonthOrder::MonthFirst : DayMonthOrder::DayFirst);
}

QString patternHint(const QString& pattern)
{
    return (pattern.isEmpty() ? defaultPattern() : pattern).toUpper();
}
