#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

/// The value of one worksheet cell as the workbook reader decodes it: nothing, or one value of a kind.
/// A formula cell carries the value its writer last calculated for it (its cached value).
class CellValue
{
public:
    enum class Kind : quint8 { Empty, Text, Integer, Decimal, Boolean, Date, DateTime, Time, Formula };

    CellValue() = default;
    static CellValue text(QString text);
    static CellValue integer(qint64 value);
    static CellValue decimal(double value);
    static CellValue boolean(bool value);
    /// A calendar date; `msSinceEpoch` is midnight UTC of that day.
    static CellValue date(qint64 msSinceEpoch);
    /// A date with a time of day, in UTC, to the millisecond.
    static CellValue dateTime(qint64 msSinceEpoch);
    /// A time of day, in milliseconds since midnight.
    static CellValue time(qint64 msOfDay);
    /// A formula whose last calculated value is `cached` (Empty when the writer stored none).
    static CellValue formula(const CellValue& cached);

    Kind kind() const { return m_kind; }
    bool hasValue() const { return m_kind != Kind::Empty; }

    /// The value a formula cell shows, or the cell itself for every other kind.
    CellValue cached() const;

    QString textValue() const { return m_text; }
    qint64 integerValue() const { return m_number.integer; }
    double decimalValue() const { return m_number.decimal; }
    bool booleanValue() const { return m_number.boolean; }
    /// Date and DateTime: milliseconds since 1970-01-01T00:00:00Z. Time: milliseconds since midnight.
    qint64 milliseconds() const { return m_number.integer; }

    /// The text form: text as is, integers in decimal digits, decimals in their shortest round-trip
    /// form (whole ones with ".0"), "true"/"false", dates and date-times as ISO 8601 UTC with
    /// milliseconds, times as "HH:mm:ss.zzz", a formula as its cached value, nothing as "".
    QString textForm() const;

    bool operator==(const CellValue& other) const;

private:
    Kind m_kind = Kind::Empty;
    Kind m_cachedKind = Kind::Empty; ///< for Formula: the kind of the cached value kept in the slots below
    union {
        qint64 integer;
        double decimal;
        bool boolean;
    } m_number{0};
    QString m_text;
};

/// Text of a double as its shortest round-trip decimal form, whole numbers with ".0".
QString decimalText(double value);
