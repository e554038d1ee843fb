#pragma once

#include "cell_value.h"

#include <QString>

/// What a number format shows a number as: plain number, calendar date, date with time, or time.
namespace NumberFormat {

enum class Shows : quint8 { Number, Date, DateTime, Time };

/// The class of a built-in format id (0 to 163).
Shows builtIn(int id);
/// The class of a format code such as "dd/mm/yyyy", "h:mm AM/PM" or "#,##0.00": what its first
/// section shows once quoted text, escapes and colour/locale brackets are set aside.
Shows ofCode(const QString& code);

/// A serial day number shown as `shows`, in the 1900 date system (`date1904` false, with its
/// fictitious 29 February 1900) or the 1904 one. A serial outside the years 1900 (1904) to 9999
/// stays a number.
CellValue fromSerial(double serial, Shows shows, bool date1904);

} // namespace NumberFormat
