#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Dates of birth are stored as text, normally "yyyy-MM-dd". Older or imported rows may hold an ISO 8601
// date-time or something that is no date at all; these helpers normalise what they can and leave the
// rest exactly as stored, so nothing a person typed is ever lost.

/// The stored form of a date of birth: none for a null or empty text; a text of exactly
/// dddd-dd-dd unchanged; an ISO 8601 date or date-time (zone converted to UTC) as its date
/// written "yyyy-MM-dd"; anything else unchanged.
std::optional<QString> parseToIso(const std::optional<QString>& text);

/// A stored date of birth for display: "–" when there is none; its date in `pattern` ("dd/MM/yyyy",
/// "MM/dd/yyyy", "dd-MMM-yyyy", "yyyy-MM-dd"; English month names whatever the system locale); the
/// normalised text unchanged when it is no date.
QString formatDob(const std::optional<QString>& text, const QString& pattern);

/// The calendar date an ISO 8601 date or date-time text stands for (in UTC when it names a zone),
/// or none when it is not one or names no real day.
std::optional<QDate> readIsoDate(const QString& text);

/// `date` written "yyyy-MM-dd" (ISO year numbering, at least four digits).
QString isoDateText(const QDate& date);

/// Which number is the day in a date written as three numbers with the year last.
enum class DayMonthOrder { DayFirst, MonthFirst };

/// The one reader of dates that people type, in the member form and in workbook cells. Gives the
/// calendar day `text` names, or none when it names no real day or could name more than one: a date
/// is never guessed, carried over or invented.
/// Read are, with blanks around ignored and any of / - . , or blanks between the parts:
/// - a four-digit year first: year, month, day ("1958-12-18", "1958/12/18");
/// - an ISO 8601 date or date-time ("19581218", "1958-12-18T10:30:00Z"): its date, in UTC when it
///   names a zone;
/// - a four-digit year last: day and month (one or two digits) in `order` ("17.09.1986");
/// - an English month name or its first three letters (any case) with a day and a four-digit year,
///   in any order ("20 Oct 1989", "Oct 20, 1989", "20-Oct-1989").
/// Two-digit years, missing parts and days that do not exist ("31/02/1990", "00/07/1962") give none.
std::optional<QDate> readDate(const QString& text, DayMonthOrder order = DayMonthOrder::DayFirst);

/// The day of a spreadsheet date serial (days counted from 1900 as spreadsheets do, or from 1904 when
/// `date1904`); a fraction is a time of day and is dropped. None for a serial that names no day
/// (the 29 February 1900 that spreadsheets count), lies outside years 1900 to 9999, or is a whole
/// number from 1000 to 9999, which in a date column is a year typed on its own far more often than a
/// day of the 1900s.
std::optional<QDate> dateOfSerial(double serial, bool date1904 = false);

/// The day a person typed in the display `pattern` ("dd/MM/yyyy", "MM/dd/yyyy", "dd-MMM-yyyy",
/// "yyyy-MM-dd"): `readDate` with the day and month in the pattern's order.
std::optional<QDate> readTypedDate(const QString& text, const QString& pattern);

/// The pattern as a person reads it in a hint: "DD/MM/YYYY", "DD-MMM-YYYY".
QString patternHint(const QString& pattern);
