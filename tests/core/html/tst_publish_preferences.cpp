/*
 * Checks that publish options and PDF print formats survive a round trip through a preference
 * store, and that damaged or unreadable entries turn into defaults instead of errors. Each test
 * fills its own in-memory store, either directly through `values` or by waiting on `save`, then
 * compares what `load` returns. Reading and writing fail differently: a failed read is absorbed
 * into default options, while a failed write is thrown to whoever waits on the save.
 */
#include "fakes/memory_preference_store.h"
#include "services/directory/pdf_format.h"
#include "services/directory/publish_options.h"
#include "state/publish_preferences.h"
#include "utils/wait_for.h"

#include <QtTest>

class TestPublishPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savedOptionsComeBackAndTouchNothingElse()
    {
        MemoryPreferenceStore store;
        store.values[QStringLiteral("org_name")] = QStringLiteral("St Mary");
        QCOMPARE(PublishPreferences::load(store), PublishOptions());

        PublishOptions chosen;
        chosen.omitDateOfBirth = true;
        chosen.omitPhoto = true;
        chosen.noIndex = true;
        Kinfolio::waitFor(PublishPreferences::save(store, chosen));
        // Exactly the listed keys are written, so a save cannot overwrite an unrelated entry such
        // as `org_name`.
        QCOMPARE(store.writes, PublishPreferences::keys());
        QCOMPARE(PublishPreferences::load(store), chosen);
        // Each choice has its own key: one flipped flag reads back alone.
        store.values[QStringLiteral("html_omit_photo")] = false;
        chosen.omitPhoto = false;
        QCOMPARE(PublishPreferences::load(store), chosen);
        QCOMPARE(store.values.value(QStringLiteral("org_name")), QVariant(QStringLiteral("St Mary")));
    }

    void unreadableValuesFallBackToTheFullPage()
    {
        MemoryPreferenceStore store;
        // A non-empty text like "yes" would become true through QVariant's own `toBool`, so this
        // passes only if `load` insists on a real boolean. The valid email flag beside it must
        // still be honoured.
        store.values[QStringLiteral("html_omit_phone")] = QStringLiteral("yes");
        store.values[QStringLiteral("html_omit_email")] = true;
        PublishOptions expected;
        expected.omitEmail = true;
        QCOMPARE(PublishPreferences::load(store), expected);
        // The email flag is still stored as true, yet a failing read yields the defaults.
        store.failReads = true;
        QCOMPARE(PublishPreferences::load(store), PublishOptions());
    }

    void failedWriteReachesTheCaller()
    {
        MemoryPreferenceStore store;
        store.failWriteOfKey = QStringLiteral("html_omit_email");
        QVERIFY_THROWS_EXCEPTION(PreferenceError, Kinfolio::waitFor(PublishPreferences::save(store, PublishOptions())));
        QCOMPARE(store.writes.size(), 3);
    }

    void printFormatsAreRememberedPerDirectory()
    {
        MemoryPreferenceStore store;
        QCOMPARE(PrintFormatPreferences::load(store, "whole"), PdfPrintFormat());
        const PdfPrintFormat booklet{PdfPaper::Letter, true, false};
        Kinfolio::waitFor(PrintFormatPreferences::save(store, "whole", booklet));
        QCOMPARE(store.writes, PrintFormatPreferences::keys("whole"));
        QCOMPARE(store.values.value("pdf_whole_paper"), QVariant(QStringLiteral("letter")));
        QCOMPARE(PrintFormatPreferences::load(store, "whole"), booklet);
        // The directory name is part of the key, as in `pdf_whole_paper`, so saving "whole" leaves
        // "regionwise" at its defaults.
        QCOMPARE(PrintFormatPreferences::load(store, "regionwise"), PdfPrintFormat());
    }

    // Qt Test runs this slot first, then calls the test of the same name without `_data` once per
    // row.
    void unreadablePrintFormatsFallBackToPlainA4_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<PdfPrintFormat>("expected");
        QTest::newRow("unknown paper") << "pdf_whole_paper" << QVariant("a5") << PdfPrintFormat();
        // Saving writes "letter", but reading ignores case.
        QTest::newRow("paper in another case")
            << "pdf_whole_paper" << QVariant("Letter") << PdfPrintFormat{PdfPaper::Letter, false, false};
        QTest::newRow("paper not a text") << "pdf_whole_paper" << QVariant(true) << PdfPrintFormat();
        QTest::newRow("switch not a boolean") << "pdf_whole_booklet" << QVariant("yes") << PdfPrintFormat();
        QTest::newRow("large print") << "pdf_whole_large_print" << QVariant(true)
                                     << PdfPrintFormat{PdfPaper::A4, false, true};
    }

    void unreadablePrintFormatsFallBackToPlainA4()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(PdfPrintFormat, expected);
        MemoryPreferenceStore store;
        store.values[key] = value;
        QCOMPARE(PrintFormatPreferences::load(store, "whole"), expected);
        // The row's value stays in the store, so even the valid "Letter" and large print rows must
        // now give the default format.
        store.failReads = true;
        QCOMPARE(PrintFormatPreferences::load(store, "whole"), PdfPrintFormat());
    }
};

QTEST_GUILESS_MAIN(TestPublishPreferences)
#include "tst_publish_preferences.moc"
