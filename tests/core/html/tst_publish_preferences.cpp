#include "fakes/memory_preference_store.h"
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
        store.values[QStringLiteral("html_omit_phone")] = QStringLiteral("yes");
        store.values[QStringLiteral("html_omit_email")] = true;
        PublishOptions expected;
        expected.omitEmail = true;
        QCOMPARE(PublishPreferences::load(store), expected);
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
};

QTEST_GUILESS_MAIN(TestPublishPreferences)
#include "tst_publish_preferences.moc"
