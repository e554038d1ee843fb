/*
 * Checks, without opening a workbook file, the rules by which single cells, sheet names, number
 * formats, cell references and escaped texts are read. Most tests come as a pair: a _data method
 * fills a table of inputs and expected results, and the method of the same name runs once for each
 * row of it. Cells are built in memory and passed to the ExcelService helpers inside a row, since
 * those take a row and a column index. The lower-level rules are called directly on NumberFormat
 * and WorkbookReader. No state is shared between tests, so a new case is usually just one more
 * table row.
 */
#include "services/workbook/civil_calendar.h"
#include "services/workbook/excel_service.h"
#include "services/workbook/number_format.h"
#include "services/workbook/workbook_error.h"
#include "services/workbook/workbook_reader.h"

#include <QtTest>

namespace {

// Builds the millisecond value that date cells hold: whole days plus the time of day. For 23:59
// the second part is 1439 * 60000 = 86340000, still short of the 86400000 of a full day.
qint64 msOf(int y, int m, int d, int hour = 0, int minute = 0)
{
    return CivilCalendar::daysFromCivil(y, m, d) * 86400000 + (hour * 60 + minute) * 60000;
}

/// A row of five cells whose column E (index 4) holds `e`.
SheetRow rowWithE(const CellValue& e)
{
    // Four blank cells stand before the value, so a reader that took the wrong column would find
    // nothing.
    return SheetRow::fromValues({CellValue(), CellValue(), CellValue(), CellValue(), e});
}

} // namespace

// These let the types travel through addColumn and QFETCH. They must stand outside any namespace
// and ahead of the class that uses them.
Q_DECLARE_METATYPE(CellValue)
Q_DECLARE_METATYPE(SheetRow)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(NumberFormat::Shows)

class TestWorkbookCells : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A cell has three possible outcomes: a date, no date with the offending text in unreadable,
    // or neither when there was nothing to read.
    void dateCellsGiveTheirDayOrSayTheyAreNoDate_data()
    {
        // Which texts are dates is the date reader's own table; here: what each kind of cell gives.
        QTest::addColumn<SheetRow>("row");
        QTest::addColumn<OptionalText>("date");
        QTest::addColumn<QString>("unreadable");
        const auto text = [](const char* t) { return rowWithE(CellValue::text(QString::fromUtf8(t))); };
        const OptionalText none;
        QTest::newRow("iso text") << text("1990-01-15") << OptionalText("1990-01-15") << "";
        QTest::newRow("day first, blanks around") << text("  17.09.1986 ") << OptionalText("1986-09-17") << "";
        QTest::newRow("month name") << text("20 Oct 1989") << OptionalText("1989-10-20") << "";
        // The text is reported without its leading blank, as the trimmed form is what the user
        // gets to see.
        QTest::newRow("no such day") << text(" 31/02/1990") << none << "31/02/1990";
        // Numbers are read day first, so 20 would have to be the month. The text is refused rather
        // than swapped round.
        QTest::newRow("month first") << text("10/20/1989") << none << "10/20/1989";
        // Blank text counts as an empty cell and is not reported as unreadable.
        QTest::newRow("blank text") << text("   ") << none << "";
        // 32888 is the day count for 15 January 1990 in the 1900 system, the same number as in the
        // serial tests below.
        QTest::newRow("serial in an integer cell")
            << rowWithE(CellValue::integer(32888)) << OptionalText("1990-01-15") << "";
        // The half day is dropped, not rounded up to the 16th.
        QTest::newRow("serial with a time of day")
            << rowWithE(CellValue::decimal(32888.5)) << OptionalText("1990-01-15") << "";
        // Taken as a day count, 1990 would give a day in June 1905. It is reported as unreadable
        // instead, since a bare year is the likelier meaning.
        QTest::newRow("a year on its own") << rowWithE(CellValue::integer(1990)) << none << "1990";
        QTest::newRow("date cell") << rowWithE(CellValue::date(msOf(1990, 1, 15))) << OptionalText("1990-01-15") << "";
        // One minute before midnight must still give the same day.
        QTest::newRow("date-time cell late in the day")
            << rowWithE(CellValue::dateTime(msOf(1990, 1, 15, 23, 59))) << OptionalText("1990-01-15") << "";
        QTest::newRow("formula with a cached date")
            << rowWithE(CellValue::formula(CellValue::date(msOf(1990, 1, 15)))) << OptionalText("1990-01-15") << "";
        QTest::newRow("boolean") << rowWithE(CellValue::boolean(true)) << none << "true";
        QTest::newRow("no value") << rowWithE(CellValue()) << none << "";
        // The row ends at column D, so index 4 lies past its end. The "Ann" in the last cell must
        // not be taken for the date.
        QTest::newRow("row without column E")
            << SheetRow::fromValues({CellValue::text("x"), CellValue(), CellValue(), CellValue::text("Ann")}) << none
            << "";
    }

    void dateCellsGiveTheirDayOrSayTheyAreNoDate()
    {
        QFETCH(SheetRow, row);
        QFETCH(OptionalText, date);
        QFETCH(QString, unreadable);
        const ExcelService::DateField read = ExcelService::_safeDate(row, 4);
        // Both halves are compared: a date must come with an empty unreadable text, and a refused
        // value must not leave a date behind.
        QCOMPARE(read.date, date);
        QCOMPARE(read.unreadable, unreadable);
    }

    // Whatever cannot be read as a whole number gives 0 instead of an error, so the result alone
    // does not tell a bad cell from a real 0.
    void integerColumnsFollowTheReadingRules_data()
    {
        QTest::addColumn<CellValue>("cell");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer cell") << CellValue::integer(12) << qint64(12);
        QTest::newRow("decimal truncated") << CellValue::decimal(12.9) << qint64(12);
        // Cut toward zero; rounding down would give -13.
        QTest::newRow("negative decimal toward zero") << CellValue::decimal(-12.9) << qint64(-12);
        QTest::newRow("text with blanks") << CellValue::text(" 12 ") << qint64(12);
        // Stricter than for number cells: a decimal cell is cut to its whole part, but text with a
        // decimal point is no integer at all.
        QTest::newRow("text 12.0") << CellValue::text("12.0") << qint64(0);
        QTest::newRow("text 12a") << CellValue::text("12a") << qint64(0);
        QTest::newRow("signed text") << CellValue::text("+7") << qint64(7);
        // The 0x prefix is accepted in text: 1F is 16 + 15 = 31.
        QTest::newRow("hexadecimal") << CellValue::text("0x1F") << qint64(31);
        QTest::newRow("negative hexadecimal") << CellValue::text("-0x10") << qint64(-16);
        // Twenty digits exceed the 64-bit maximum of 9223372036854775807. The result is 0, neither
        // a wrapped value nor the maximum.
        QTest::newRow("too large for 64 bits") << CellValue::text("99999999999999999999") << qint64(0);
        QTest::newRow("non-ascii digits") << CellValue::text("١٢") << qint64(0);
        // True is not counted as 1.
        QTest::newRow("boolean") << CellValue::boolean(true) << qint64(0);
        QTest::newRow("formula with cached integer") << CellValue::formula(CellValue::integer(40)) << qint64(40);
        QTest::newRow("no value") << CellValue() << qint64(0);
    }

    void integerColumnsFollowTheReadingRules()
    {
        QFETCH(CellValue, cell);
        QFETCH(qint64, expected);
        // The cell sits at index 1 behind a blank one, which would read as 0 if the index were off
        // by one.
        QCOMPARE(ExcelService::_safeInt(SheetRow::fromValues({CellValue(), cell}), 1), expected);
    }

    // A column meant for text may hold a cell of another kind, so these rows fix how each kind is
    // written out before it is trimmed.
    void textColumnsUseTheTrimmedTextForm_data()
    {
        QTest::addColumn<CellValue>("cell");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text trimmed") << CellValue::text("  Anna Joseph \t") << "Anna Joseph";
        // The trimming covers more than ordinary blanks and tabs: U+00A0 and U+FEFF go too.
        QTest::newRow("no-break space and byte-order mark trimmed")
            << CellValue::text("\u00a0\ufeffAnna\u00a0") << "Anna";
        // Ten digits exceed 32 bits, so the number must be carried as a 64-bit integer to keep
        // each digit.
        QTest::newRow("phone typed as a number") << CellValue::integer(9876543210) << "9876543210";
        QTest::newRow("negative integer") << CellValue::integer(-5) << "-5";
        // The ".0" tells a decimal cell from an integer cell, which would give "12".
        QTest::newRow("whole decimal keeps .0") << CellValue::decimal(12) << "12.0";
        QTest::newRow("decimal shortest form") << CellValue::decimal(0.1) << "0.1";
        // Large exponents carry a plus sign, and the small one below has no padding zero:
        // "1.5e-7", not "1.5e-07".
        QTest::newRow("huge decimal") << CellValue::decimal(1e21) << "1e+21";
        QTest::newRow("tiny decimal") << CellValue::decimal(1.5e-7) << "1.5e-7";
        QTest::newRow("boolean") << CellValue::boolean(false) << "false";
        // Even a cell with only a date gives the full form with a midnight time and a Z.
        QTest::newRow("date") << CellValue::date(msOf(1990, 1, 15)) << "1990-01-15T00:00:00.000Z";
        QTest::newRow("date-time") << CellValue::dateTime(msOf(1990, 1, 15, 10, 30) + 250)
                                   << "1990-01-15T10:30:00.250Z";
        QTest::newRow("formula shows its cached text") << CellValue::formula(CellValue::text(" North ")) << "North";
        QTest::newRow("formula without cached value") << CellValue::formula(CellValue()) << "";
        QTest::newRow("no value") << CellValue() << "";
    }

    void textColumnsUseTheTrimmedTextForm()
    {
        QFETCH(CellValue, cell);
        QFETCH(QString, expected);
        QCOMPARE(ExcelService::_safeStr(SheetRow::fromValues({CellValue(), cell}), 1), expected);
    }

    // Spreadsheet rows can end early, so a column past the end must read like an empty cell. Index
    // 2 is the first one past this two-cell row.
    void columnsBeyondTheRowReadAsBlank()
    {
        const SheetRow row = SheetRow::fromValues({CellValue::text("a"), CellValue::integer(7)});
        QCOMPARE(ExcelService::_safeStr(row, 2), QString());
        QCOMPARE(ExcelService::_safeInt(row, 5), qint64(0));
        QCOMPARE(ExcelService::_safeDate(row, 4).date, OptionalText());
    }

    // The result follows the fixed order Regions, Relationships, Members, MemberFamilies, whatever
    // the order in the workbook. Names must match exactly, so a change of case or a trailing blank
    // makes a sheet missing.
    void missingSheetsAreNamedExactlyAndInOrder_data()
    {
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("all four, extra ignored")
            << QStringList{"Notes", "MemberFamilies", "Members", "Relationships", "Regions"} << QStringList{};
        QTest::newRow("lower-case regions")
            << QStringList{"regions", "Relationships", "Members", "MemberFamilies"} << QStringList{"Regions"};
        QTest::newRow("no MemberFamilies")
            << QStringList{"Regions", "Relationships", "Members"} << QStringList{"MemberFamilies"};
        QTest::newRow("trailing blank in a name")
            << QStringList{"Regions ", "Relationships", "Members", "MemberFamilies"} << QStringList{"Regions"};
        QTest::newRow("none") << QStringList{"Sheet1"}
                              << QStringList{"Regions", "Relationships", "Members", "MemberFamilies"};
    }

    void missingSheetsAreNamedExactlyAndInOrder()
    {
        QFETCH(QStringList, sheets);
        QFETCH(QStringList, missing);
        QCOMPARE(ExcelService::_missingSheets(sheets), missing);
    }

    // The letter m stands for months or minutes depending on its neighbours, and letters may also
    // be quoted, escaped or part of a bracketed word, so looking for single letters would not be
    // enough.
    void numberFormatsTellDatesAndTimes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<NumberFormat::Shows>("shows");
        using S = NumberFormat::Shows;
        QTest::newRow("dd/mm/yyyy") << "dd/mm/yyyy" << S::Date;
        QTest::newRow("m/d/yy") << "m/d/yy" << S::Date;
        QTest::newRow("mmm-yy") << "mmm-yy" << S::Date;
        // The bracketed locale and the text section after the semicolon must not affect the
        // answer.
        QTest::newRow("locale prefix") << "[$-409]mmmm d, yyyy;@" << S::Date;
        QTest::newRow("upper case") << "DD.MM.YYYY" << S::Date;
        QTest::newRow("date and time") << "yyyy-mm-dd hh:mm" << S::DateTime;
        QTest::newRow("hour and minutes") << "h:mm AM/PM" << S::Time;
        // Beside seconds, mm means minutes, so this is a time, while mmm-yy above is a date.
        QTest::newRow("minutes and seconds") << "mm:ss" << S::Time;
        // These brackets do count: [h] is elapsed hours, unlike the colour names and the locale
        // prefix, which are passed over.
        QTest::newRow("elapsed hours") << "[h]:mm:ss" << S::Time;
        QTest::newRow("general") << "General" << S::Number;
        QTest::newRow("thousands") << "#,##0.00" << S::Number;
        QTest::newRow("scientific") << "0.00E+00" << S::Number;
        // "Red" contains a d, yet the bracketed colour must not turn an amount into a date.
        QTest::newRow("colour") << "[Red]#,##0;[Blue]-#,##0" << S::Number;
        QTest::newRow("quoted letters") << "0 \"days\"" << S::Number;
        // The C++ literal stands for 0\d, where the backslash makes the d a plain letter.
        QTest::newRow("escaped letters") << "0\\d" << S::Number;
        QTest::newRow("text") << "@" << S::Number;
    }

    void numberFormatsTellDatesAndTimes()
    {
        QFETCH(QString, code);
        QFETCH(NumberFormat::Shows, shows);
        QCOMPARE(NumberFormat::ofCode(code), shows);
    }

    void builtInFormatsTellDatesAndTimes()
    {
        using S = NumberFormat::Shows;
        // These formats are looked up by number, with no code to examine. Time appears on both
        // sides of DateTime (20, 22, 47), so one range per kind would not do.
        QCOMPARE(NumberFormat::builtIn(0), S::Number);
        QCOMPARE(NumberFormat::builtIn(14), S::Date);
        QCOMPARE(NumberFormat::builtIn(20), S::Time);
        QCOMPARE(NumberFormat::builtIn(22), S::DateTime);
        QCOMPARE(NumberFormat::builtIn(47), S::Time);
        QCOMPARE(NumberFormat::builtIn(49), S::Number);
    }

    void serialDaysBecomeDatesInBothSystems_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::newRow("1900: day 1") << 1.0 << false << "1900-01-01T00:00:00.000Z";
        QTest::newRow("1900: 28 February") << 59.0 << false << "1900-02-28T00:00:00.000Z";
        // The 1900 system counts a 29 February 1900 that never existed. Serial 60 therefore falls
        // on the 28th like 59, and 61 is 1 March, which keeps later dates right.
        QTest::newRow("1900: the phantom 29 February") << 60.0 << false << "1900-02-28T00:00:00.000Z";
        QTest::newRow("1900: 1 March") << 61.0 << false << "1900-03-01T00:00:00.000Z";
        QTest::newRow("1900: 15 January 1990") << 32888.0 << false << "1990-01-15T00:00:00.000Z";
        QTest::newRow("1904: day 0") << 0.0 << true << "1904-01-01T00:00:00.000Z";
        // The same day as 32888 above: the two systems lie 32888 - 31426 = 1462 days apart, so
        // using the wrong one shifts a date by about four years.
        QTest::newRow("1904: 15 January 1990") << 31426.0 << true << "1990-01-15T00:00:00.000Z";
    }

    void serialDaysBecomeDatesInBothSystems()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        const CellValue v = NumberFormat::fromSerial(serial, NumberFormat::Shows::Date, date1904);
        QCOMPARE(v.kind(), CellValue::Kind::Date);
        QCOMPARE(v.textForm(), text);
    }

    void serialTimesAndOutOfRangeSerials()
    {
        using S = NumberFormat::Shows;
        const CellValue noon = NumberFormat::fromSerial(32888.5, S::DateTime, false);
        QCOMPARE(noon.kind(), CellValue::Kind::DateTime);
        QCOMPARE(noon.textForm(), QString("1990-01-15T12:00:00.000Z"));
        // Three quarters of a day is 18 hours. A time has no day, so its text carries neither a
        // date nor a Z.
        const CellValue evening = NumberFormat::fromSerial(0.75, S::Time, false);
        QCOMPARE(evening.kind(), CellValue::Kind::Time);
        QCOMPARE(evening.textForm(), QString("18:00:00.000"));
        // A date format on a number no calendar reaches keeps the number rather than inventing a date.
        QCOMPARE(NumberFormat::fromSerial(3e6, S::Date, false), CellValue::integer(3000000));
        // The number comes back in its own kind: -1.5 stays a decimal, while the whole 3e6 above
        // becomes an integer.
        QCOMPARE(NumberFormat::fromSerial(-1.5, S::Date, false), CellValue::decimal(-1.5));
    }

    // References count from 1 in the sheet, but the parsed column and row count from 0.
    void cellReferencesWithinTheSheetAreRead_data()
    {
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::newRow("A1") << QByteArray("A1") << 0 << 0;
        // AB is 1 * 26 + 2 = 28, so index 27, and row 12 becomes 11.
        QTest::newRow("AB12") << QByteArray("AB12") << 27 << 11;
        // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column, and 1048576 the last row. Both
        // limits are themselves still valid.
        QTest::newRow("last cell") << QByteArray("XFD1048576") << 16383 << 1048575;
    }

    void cellReferencesWithinTheSheetAreRead()
    {
        QFETCH(QByteArray, reference);
        QFETCH(int, column);
        QFETCH(int, row);
        // The view only points into the byte array, which lives until the end of the test. The
        // column comes first in the result.
        const auto [c, r] = WorkbookReader::parseReference(std::string_view(reference.constData(), reference.size()));
        QCOMPARE(c, column);
        QCOMPARE(r, row);
    }

    void absurdCellReferencesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("reference");
        // One row past the last valid one, as XFE1 below is one column past it, so a limit that is
        // off by one is caught.
        QTest::newRow("row past the last") << QByteArray("XFD1048577");
        QTest::newRow("column past XFD") << QByteArray("XFE1");
        QTest::newRow("row 10^12") << QByteArray("A1000000000000");
        // Too long even for 64 bits, so the limit has to hold while the digits are being added up;
        // a wrapped total could look like a valid row.
        QTest::newRow("row beyond 64 bits") << QByteArray("A99999999999999999999999");
        // Rows start at 1, so 0 would turn into index -1.
        QTest::newRow("row 0") << QByteArray("A0");
        QTest::newRow("four letters") << QByteArray("AAAA1");
        QTest::newRow("digits first") << QByteArray("1A");
        QTest::newRow("empty") << QByteArray("");
    }

    void absurdCellReferencesAreRefused()
    {
        QFETCH(QByteArray, reference);
        // Passes only when a WorkbookError is thrown; returning a pair of numbers fails the test.
        QVERIFY_THROWS_EXCEPTION(
            WorkbookError, WorkbookReader::parseReference(std::string_view(reference.constData(), reference.size())));
    }

    // An escape is _x, four hex digits and a closing underscore, standing for one UTF-16 unit.
    void escapedCharactersAreDecoded_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("carriage return") << "Line 1_x000D_\nLine 2"
                                         << "Line 1\r\nLine 2";
        QTest::newRow("lower-case hex") << "Caf_x00e9_"
                                        << "Café";
        // _x005F_ is an underscore. The decoded character must not be joined with the following
        // x000D_ and decoded a second time, or the literal text would become a carriage return.
        QTest::newRow("escaped underscore stays literal") << "_x005F_x000D_"
                                                          << "_x000D_";
        QTest::newRow("not hex") << "_xZZZZ_"
                                 << "_xZZZZ_";
        // Three hex digits are no escape, so the text is left as it stands.
        QTest::newRow("too short") << "a_x00D_"
                                   << "a_x00D_";
        // Only characters a text can hold are decoded; anything else stays as the literal escape.
        QTest::newRow("escaped surrogate pair") << "_xD83D__xDE00_!" << QString::fromUtf8("\xF0\x9F\x98\x80!");
        QTest::newRow("lone high surrogate") << "a_xD83D_b"
                                             << "a_xD83D_b";
        // The high surrogate has no partner and stays literal, but the escape after it must still
        // be decoded to A.
        QTest::newRow("high surrogate before a plain escape") << "_xD83D__x0041_"
                                                              << "_xD83D_A";
        QTest::newRow("lone low surrogate keeps the next character") << "_xDE00_A"
                                                                     << "_xDE00_A";
        QTest::newRow("low before high") << "_xDE00__xD83D_"
                                         << "_xDE00__xD83D_";
        QTest::newRow("NUL") << "a_x0000_b"
                             << "a_x0000_b";
        QTest::newRow("U+FFFE") << "_xFFFE_"
                                << "_xFFFE_";
        // An escape that is kept stays exactly as written, lower-case digits included.
        QTest::newRow("U+FFFF") << "_xffff_x"
                                << "_xffff_x";
        // Unlike NUL, this control character is decoded.
        QTest::newRow("control character") << "_x0001_"
                                           << "\u0001";
    }

    void escapedCharactersAreDecoded()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QCOMPARE(WorkbookReader::unescapeText(stored), text);
    }
};

QTEST_GUILESS_MAIN(TestWorkbookCells)
#include "tst_workbook_cells.moc"
