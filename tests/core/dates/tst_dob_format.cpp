// Normalising and showing stored dates of birth: the ISO 8601 forms that are read, the four display
// patterns, and every text that is no date staying exactly as stored.

#include "utils/dob_format.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using OptText = std::optional<QString>;
// Test columns pass through Qt's meta-type system, so the optional text has to be declared to it
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(OptText)

class TestDobFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The display must not follow the system's language: month names stay English.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // Both columns are optional so that a missing value and an empty text can be told apart on the
    // way in. A text that cannot be read is expected back unchanged, not as a missing value.
    void parseToIsoNormalisesIsoFormsAndKeepsTheRest_data()
    {
        QTest::addColumn<OptText>("stored");
        QTest::addColumn<OptText>("expected");
        // Decoding as UTF-8 matters for the last row, whose digits lie outside ASCII.
        const auto t = [](const char* s) { return OptText(QString::fromUtf8(s)); };

        QTest::newRow("null") << OptText() << OptText();
        QTest::newRow("empty") << t("") << OptText();
        QTest::newRow("plain date") << t("1965-03-27") << t("1965-03-27");
        QTest::newRow("plain form is not checked against the calendar") << t("1965-02-30") << t("1965-02-30");
        QTest::newRow("no dashes") << t("19650327") << t("1965-03-27");
        QTest::newRow("signed four-digit year") << t("+1965-03-27") << t("1965-03-27");
        // The sign and the padding zero go, but the year keeps its five significant digits.
        QTest::newRow("six-digit year") << t("+012345-03-27") << t("12345-03-27");
        // Without a zone the written date is kept, whatever the time of day. Rows with an offset
        // are moved to UTC first and may change day.
        QTest::newRow("date-time with T") << t("1965-03-27T10:30:00") << t("1965-03-27");
        QTest::newRow("date-time with space, no seconds") << t("1965-03-27 10:30") << t("1965-03-27");
        QTest::newRow("hours only") << t("1965-03-27T10") << t("1965-03-27");
        QTest::newRow("compact time with comma fraction") << t("19650327T103000,25") << t("1965-03-27");
        QTest::newRow("fraction with point") << t("1965-03-27T23:59:59.999") << t("1965-03-27");
        QTest::newRow("Z keeps the date") << t("1965-03-27T23:30:00Z") << t("1965-03-27");
        QTest::newRow("lower-case z") << t("1965-03-27T00:10:00z") << t("1965-03-27");
        // 01:00 at two hours east of UTC is 23:00 UTC on the day before, hence the 26th.
        QTest::newRow("east offset goes back a day") << t("1965-03-27T01:00:00+02:00") << t("1965-03-26");
        QTest::newRow("west offset goes on a day") << t("1965-03-27T23:30:00-01:00") << t("1965-03-28");
        // Adding the hour and a half to 23:30 gives 01:00 UTC on the 28th; ignoring the minutes of
        // the offset would still pass here, as 00:30 is on the same day.
        QTest::newRow("offset without colon") << t("1965-03-27T23:30-0130") << t("1965-03-28");
        // 03:00 minus five hours is 22:00 on the previous day, which carries the change through
        // the month into the year.
        QTest::newRow("offset hours only") << t("1965-01-01T03:00+05") << t("1964-12-31");
        QTest::newRow("zone without a time is no date") << t("1965-03-27Z") << t("1965-03-27Z");
        QTest::newRow("slashes day first") << t("27/03/1965") << t("27/03/1965");
        QTest::newRow("slashes year first") << t("1965/03/27") << t("1965/03/27");
        QTest::newRow("single-digit month") << t("1965-3-27") << t("1965-3-27");
        QTest::newRow("leading space") << t(" 1965-03-27") << t(" 1965-03-27");
        QTest::newRow("month 13 in a date-time") << t("1965-13-01T00:00") << t("1965-13-01T00:00");
        QTest::newRow("hour 25") << t("1965-03-27T25:00") << t("1965-03-27T25:00");
        QTest::newRow("words") << t("born in spring") << t("born in spring");
        // These are Unicode digits, so a digit test that goes beyond ASCII would wrongly take the
        // text for a date.
        QTest::newRow("other digits than ASCII") << t("١٩٦٥-٠٣-٢٧") << t("١٩٦٥-٠٣-٢٧");
    }

    void parseToIsoNormalisesIsoFormsAndKeepsTheRest()
    {
        QFETCH(OptText, stored);
        QFETCH(OptText, expected);
        QCOMPARE(parseToIso(stored), expected);
    }

    void formatDobShowsDatesInThePatternAndTheRestAsStored_data()
    {
        QTest::addColumn<OptText>("stored");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        const OptText dob = QStringLiteral("1965-03-27");

        QTest::newRow("day first") << dob << "dd/MM/yyyy"
                                   << "27/03/1965";
        QTest::newRow("month first") << dob << "MM/dd/yyyy"
                                     << "03/27/1965";
        QTest::newRow("month name, English") << dob << "dd-MMM-yyyy"
                                             << "27-Mar-1965";
        QTest::newRow("ISO") << dob << "yyyy-MM-dd"
                             << "1965-03-27";
        // The default locale set in initTestCase would give "Mai", so this row fails if the month
        // name is taken from it.
        QTest::newRow("May is not Mai") << OptText(QStringLiteral("2001-05-09")) << "dd-MMM-yyyy"
                                        << "09-May-2001";
        // A missing and an empty date both show as an en dash, not as a hyphen or a blank.
        QTest::newRow("null") << OptText() << "dd/MM/yyyy"
                              << "–";
        QTest::newRow("empty") << OptText(QString()) << "dd/MM/yyyy"
                               << "–";
        // 22:00 at five hours west is 03:00 UTC on the 28th, so the day shown differs from the day
        // written.
        QTest::newRow("date-time in another zone")
            << OptText(QStringLiteral("1965-03-27T22:00:00-05:00")) << "dd/MM/yyyy"
            << "28/03/1965";
        QTest::newRow("slashes shown as stored") << OptText(QStringLiteral("27/03/1965")) << "yyyy-MM-dd"
                                                 << "27/03/1965";
        QTest::newRow("garbage shown as stored") << OptText(QStringLiteral("n/a")) << "dd/MM/yyyy"
                                                 << "n/a";
        // parseToIso lets this text through unchecked, so the calendar check has to come before
        // the pattern is applied.
        QTest::newRow("impossible day shown as stored") << OptText(QStringLiteral("1965-02-30")) << "dd/MM/yyyy"
                                                        << "1965-02-30";
    }

    void formatDobShowsDatesInThePatternAndTheRestAsStored()
    {
        QFETCH(OptText, stored);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(formatDob(stored, pattern), expected);
    }

    void readDateReadsTheFormsPeopleTypeAndNeverInventsADay_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QDate>("expected"); // invalid: no date
        const QDate none;
        // The written text doubles as the row name. 19900115T233000-0200 lands on the 16th because
        // 23:30 plus two hours is 01:30 UTC the next day. 29 February is accepted in 2000 but not
        // in 1900, since a century year is a leap year only when 400 divides it.
        const QList<std::pair<const char*, QDate>> cases{
            // ISO, with either separator, and its other ISO 8601 forms
            {"1958-12-18", QDate(1958, 12, 18)},
            {"1958/12/18", QDate(1958, 12, 18)},
            {"1958-1-8", QDate(1958, 1, 8)},
            {"19581218", QDate(1958, 12, 18)},
            {"1990-01-15T10:30:00", QDate(1990, 1, 15)},
            {"19900115T233000-0200", QDate(1990, 1, 16)},
            // day first, whatever the separator
            {"15/01/1990", QDate(1990, 1, 15)},
            {"5-1-1990", QDate(1990, 1, 5)},
            {"17.09.1986", QDate(1986, 9, 17)},
            {"  7/3/1965 ", QDate(1965, 3, 7)},
            // English month names
            {"20 Oct 1989", QDate(1989, 10, 20)},
            {"Oct 20 1989", QDate(1989, 10, 20)},
            {"October 20, 1989", QDate(1989, 10, 20)},
            {"20-OCT-1989", QDate(1989, 10, 20)},
            {"sept 3 2001", QDate(2001, 9, 3)},
            {"29 Feb 2000", QDate(2000, 2, 29)},
            // no such day: never carried over
            {"31/02/1990", none},
            {"00/07/1962", none},
            {"0/1/1990", none},
            {"1990-02-30", none},
            {"1990-13-45", none},
            {"29 Feb 1900", none},
            {"19900132", none},
            // the other order, ambiguous or incomplete
            {"10/20/1989", none},
            {"1/2/90", none},
            {"Jan 1990", none},
            {"1990", none},
            {"20 Oct Nov 1989", none},
            {"20 Okt 1989", none},
            {"Oct 20 89", none},
            {"0000-01-01", none},
            {"١٥/٠١/١٩٩٠", none},
            {"", none},
            {"unknown", none},
        };
        for (const auto& [written, expected] : cases)
            QTest::newRow(written) << QString::fromUtf8(written) << expected;
    }

    void readDateReadsTheFormsPeopleTypeAndNeverInventsADay()
    {
        QFETCH(QString, written);
        QFETCH(QDate, expected);
        const std::optional<QDate> read = readDate(written);
        // No date is written as an invalid QDate in the table, so an empty result is turned into
        // one before comparing.
        QCOMPARE(read.value_or(QDate()), expected);
        // Only a date with the year last and both numbers small enough depends on the order.
        static const QRegularExpression orderFree(QStringLiteral(R"(^\s*[0-9]{4}|[A-Za-z])"));
        // The pattern picks texts that start with four digits or contain a letter, and these must
        // give the same day under either order. "5-1-1990" matches neither part and is skipped,
        // because month first would make it 1 May.
        if (expected.isValid() && orderFree.match(written).hasMatch())
            QCOMPARE(readDate(written, DayMonthOrder::MonthFirst).value_or(QDate()), expected);
    }

    void readDateTakesTheMonthFirstWhenAsked()
    {
        QCOMPARE(readDate(QStringLiteral("10/20/1989"), DayMonthOrder::MonthFirst), QDate(1989, 10, 20));
        // 20 is no month, and the reader must not fall back to day first to rescue the text.
        QCOMPARE(readDate(QStringLiteral("20/10/1989"), DayMonthOrder::MonthFirst), std::nullopt);
        // A leading year fixes the order as year, month, day, so the requested order has no
        // effect.
        QCOMPARE(readDate(QStringLiteral("1989/10/20"), DayMonthOrder::MonthFirst), QDate(1989, 10, 20));
    }

    void dateOfSerialReadsSpreadsheetDays_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QDate>("expected");
        // From serial 61 on, the date is 30 December 1899 plus the serial, which puts 32888 on 15
        // January 1990.
        QTest::newRow("a day of 1990") << 32888.0 << false << QDate(1990, 1, 15);
        // The fraction is cut off, not rounded: rounding 32888.99 would give the 16th.
        QTest::newRow("a fraction is the time of day") << 32888.99 << false << QDate(1990, 1, 15);
        QTest::newRow("first day") << 1.0 << false << QDate(1900, 1, 1);
        QTest::newRow("before the day that never was") << 59.0 << false << QDate(1900, 2, 28);
        // Spreadsheets that count from 1900 give this number to a day that did not exist. Serials
        // below it therefore count from 31 December 1899, and those above it from one day earlier:
        // 59 is 28 February and 61 is 1 March.
        QTest::newRow("the 29 February 1900 that never was") << 60.0 << false << QDate();
        QTest::newRow("after it") << 61.0 << false << QDate(1900, 3, 1);
        // Here serial 0 is 1 January 1904, which is 1462 in the other system, so the same day is
        // 32888 - 1462 = 31426.
        QTest::newRow("counted from 1904") << 31426.0 << true << QDate(1990, 1, 15);
        // Taken as a serial this would be 12 June 1905, a plausible but wrong date, so it must be
        // refused.
        QTest::newRow("a year typed on its own") << 1990.0 << false << QDate();
        QTest::newRow("zero") << 0.0 << false << QDate();
        QTest::newRow("negative") << -5.0 << false << QDate();
        QTest::newRow("beyond 9999") << 3e6 << false << QDate();
        // NaN is false in every ordered comparison, so a check that rejects values below or above
        // a limit would let it through.
        QTest::newRow("not a number") << std::nan("") << false << QDate();
    }

    void dateOfSerialReadsSpreadsheetDays()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QDate, expected);
        QCOMPARE(dateOfSerial(serial, date1904).value_or(QDate()), expected);
    }

    // The pattern settles the order of day and month; separators, letter case and the choice
    // between month name and number are free.
    void readTypedDateReadsThePatternsOrderOrNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDate>("expected"); // invalid: no date
        const QDate day(1965, 3, 27);
        QTest::newRow("day first") << "27/03/1965"
                                   << "dd/MM/yyyy" << day;
        QTest::newRow("month first") << "03/27/1965"
                                     << "MM/dd/yyyy" << day;
        QTest::newRow("month name") << "27-Mar-1965"
                                    << "dd-MMM-yyyy" << day;
        QTest::newRow("ISO") << "1965-03-27"
                             << "yyyy-MM-dd" << day;
        QTest::newRow("one-digit day and month, spaces around") << "  7/3/1965 "
                                                                << "dd/MM/yyyy" << QDate(1965, 3, 7);
        QTest::newRow("other separators") << "27.03 1965"
                                          << "dd/MM/yyyy" << day;
        QTest::newRow("month name in any case") << "27 MARCH 1965"
                                                << "dd-MMM-yyyy" << day;
        QTest::newRow("month number in a name pattern") << "27-3-1965"
                                                        << "dd-MMM-yyyy" << day;
        QTest::newRow("month name in a number pattern") << "mar/27/1965"
                                                        << "MM/dd/yyyy" << day;
        // A year in front overrides the order of the pattern.
        QTest::newRow("leading year in a day-first pattern") << "1965-03-27"
                                                             << "dd/MM/yyyy" << day;
        // 27 cannot be a month, yet the parts are not swapped to make the date fit.
        QTest::newRow("same digits, the other order") << "03/27/1965"
                                                      << "dd/MM/yyyy" << QDate();
        QTest::newRow("no such day") << "31/02/1965"
                                     << "dd/MM/yyyy" << QDate();
        QTest::newRow("29 February of a leap year") << "29/02/2000"
                                                    << "dd/MM/yyyy" << QDate(2000, 2, 29);
        QTest::newRow("two-digit year is ambiguous") << "27/03/65"
                                                     << "dd/MM/yyyy" << QDate();
        QTest::newRow("day zero") << "00/03/1965"
                                  << "dd/MM/yyyy" << QDate();
        QTest::newRow("two parts") << "27/03"
                                   << "dd/MM/yyyy" << QDate();
        QTest::newRow("four parts") << "27/03/19/65"
                                    << "dd/MM/yyyy" << QDate();
        // The German name is refused even though German is the default locale during these tests.
        QTest::newRow("not a month name") << "27-Mai-1965"
                                          << "dd-MMM-yyyy" << QDate();
        QTest::newRow("words") << "spring 65"
                               << "dd/MM/yyyy" << QDate();
        QTest::newRow("empty") << ""
                               << "dd/MM/yyyy" << QDate();
        QTest::newRow("no pattern reads day first") << "27/03/1965"
                                                    << "" << day;
    }

    void readTypedDateReadsThePatternsOrderOrNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QFETCH(QDate, expected);
        const std::optional<QDate> read = readTypedDate(typed, pattern);
        // Presence is compared first, so an optional holding an invalid date cannot pass for no
        // date.
        QCOMPARE(read.has_value(), expected.isValid());
        if (read)
            QCOMPARE(*read, expected);
    }

    void readTypedDateReadsWhatFormatDobWrites_data()
    {
        QTest::addColumn<QString>("pattern");
        for (const char* pattern : {"dd/MM/yyyy", "MM/dd/yyyy", "dd-MMM-yyyy", "yyyy-MM-dd"})
            QTest::newRow(pattern) << QString::fromLatin1(pattern);
    }

    void readTypedDateReadsWhatFormatDobWrites()
    {
        // Whatever the form shows must read back as the same day, in every month.
        QFETCH(QString, pattern);
        for (int month = 1; month <= 12; ++month) {
            // The day runs from 13 in January to 24 in December. It is valid in each month and too
            // large to be a month itself, so a swap of day and month cannot go unnoticed.
            const QDate date(1987, month, month + 12);
            // The date goes to ISO text, then to the display pattern, and back through the typed
            // reader with the same pattern.
            QCOMPARE(readTypedDate(formatDob(isoDateText(date), pattern), pattern), date);
        }
    }

    void readIsoDateGivesTheUtcDayOrNothing()
    {
        QCOMPARE(readIsoDate(QStringLiteral("2000-02-29")), QDate(2000, 2, 29));
        QCOMPARE(readIsoDate(QStringLiteral("1900-02-29")), std::nullopt);
        QCOMPARE(readIsoDate(QStringLiteral("0000-01-01")).value().year(), -1); // year 0 is 1 BC
        // This is the reverse of the line above: QDate has no year 0, so its year -1 must be
        // written as 0000.
        QCOMPARE(isoDateText(QDate(-1, 1, 1)), QStringLiteral("0000-01-01"));
        // Years below 1000 are padded to four digits, which the plain ISO form requires.
        QCOMPARE(isoDateText(QDate(33, 7, 4)), QStringLiteral("0033-07-04"));
    }
};

QTEST_GUILESS_MAIN(TestDobFormat)
#include "tst_dob_format.moc"
