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

/// The day a person typed in the display `pattern` ("dd/MM/yyyy", "MM/dd/yyyy", "dd-MMM-yyyy",
/// "yyyy-MM-dd"), or none when it names no real day. Day, month and year stand in the pattern's order,
/// separated by any of / - . , or spaces; day and month may have one digit, the year needs four; the
/// month may be written as an English name or its first three letters in any case, whatever the
/// pattern. A text that begins with a four-digit year is read year, month, day in any pattern.
std::optional<QDate> readTypedDate(const QString& text, const QString& pattern);

/// The pattern as a person reads it in a hint: "DD/MM/YYYY", "DD-MMM-YYYY".
QString patternHint(const QString& pattern);
