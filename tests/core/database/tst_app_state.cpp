/*
 * Drives AppState through a preference store held in memory and checks what it publishes, what it
 * stores and which database it hands out. The settings and the database mode are both read from
 * that store, and the mode picks between a seeded sample database and a file at the path the test
 * supplies. A change is written to the store first and published only after the writes succeed, so
 * failures are injected through the fake store. Operations return futures, which the tests wait
 * for before looking at their effects. The last two tests swap the fake for a store kept in a JSON
 * file.
 */
#include "database/app_database.h"
#include "fakes/memory_preference_store.h"
#include "state/app_state.h"
#include "state/settings_file_store.h"

#include "utils/wait_for.h"
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Fixture
{
    // Borrowed pointer: the store is owned by the AppState in the next field, so it may be used
    // only while that state is alive.
    MemoryPreferenceStore* store;
    std::unique_ptr<AppState> state;
};

// The prepare callback runs before AppState is constructed, so whatever it puts into the store is
// already there for the first read. Values changed through the returned pointer come later and
// affect only what happens after start-up.
Fixture makeState(const QString& dbPath, std::function<void(MemoryPreferenceStore&)> prepare = {})
{
    auto store = std::make_unique<MemoryPreferenceStore>();
    if (prepare)
        prepare(*store);
    // Taken before the move, because the unique_ptr is null once ownership has passed to AppState.
    MemoryPreferenceStore* raw = store.get();
    return {raw, std::make_unique<AppState>(std::move(store), [dbPath] { return dbPath; })};
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString dbPath() const { return m_dir.filePath("kinfolio.db"); }

private Q_SLOTS:
    // Test mode makes QStandardPaths answer with test locations, which keeps the user's real files
    // out of reach.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The temporary folder is shared by the whole run, so the database file is removed after each
    // test; otherwise the checks that no file exists yet would depend on test order.
    void cleanup() { QFile::remove(dbPath()); }

    // Absent keys are a normal first start: the state is Data, not Error, and the defaults are not
    // written back to the store.
    void firstStartUsesDefaultsAndWritesNothing()
    {
        auto f = makeState(dbPath());
        QCOMPARE(f.state->settings().state(), AsyncState::Data);
        QCOMPARE(f.state->settings().current(), AppSettings::defaults());
        QCOMPARE(f.state->settings().current().orgName, QString("My Organization"));
        QCOMPARE(f.state->dbMode().current(), DbMode::sample);
        QVERIFY(f.store->writes.isEmpty());
        QCOMPARE(dbModeText(DbMode::actual), QString("DbMode.actual"));
    }

    // An empty organization name is a stored value like any other and must not be replaced by the
    // default name.
    void storedValuesAreUsedAsTheyAre()
    {
        auto f = makeState(dbPath(), [](MemoryPreferenceStore& s) {
            s.values = {{"org_name", QString("")}, {"dark_mode", true}, {"date_format", QString("yyyy-MM-dd")}};
        });
        const AppSettings loaded = f.state->settings().current();
        QCOMPARE(loaded.orgName, QString(""));
        QCOMPARE(loaded.darkMode, true);
        QCOMPARE(loaded.dateFormat, QString("yyyy-MM-dd"));
    }

    void wrongTypeOrUnreadableStoreGivesErrorAndDefaults_data()
    {
        QTest::addColumn<bool>("failReads");
        QTest::newRow("dark_mode holds text") << false;
        QTest::newRow("store cannot be read") << true;
    }

    void wrongTypeOrUnreadableStoreGivesErrorAndDefaults()
    {
        QFETCH(bool, failReads);
        // In the first row org_name is readable and only dark_mode has the wrong type, yet the
        // settings fall back as a whole: "Parish" is not combined with default values for the
        // rest.
        auto f = makeState(dbPath(), [failReads](MemoryPreferenceStore& s) {
            s.values = {{"org_name", QString("Parish")}, {"dark_mode", QString("yes")}};
            s.failReads = failReads;
        });
        QCOMPARE(f.state->settings().state(), AsyncState::Error);
        QVERIFY(!f.state->settings().value());
        QCOMPARE(f.state->settings().current(), AppSettings::defaults());
        QCOMPARE(f.state->dbMode().current(), DbMode::sample);

        // A later save starts from the defaults and replaces the error.
        f.store->failReads = false;
        Kinfolio::waitFor(f.state->settings().toggleDarkMode());
        QCOMPARE(f.state->settings().state(), AsyncState::Data);
        // The toggle worked on the defaults, not on the store's content, so the stored "Parish" is
        // overwritten by the default name.
        QCOMPARE(f.store->values.value("org_name").toString(), QString("My Organization"));
        QCOMPARE(f.store->values.value("dark_mode").toBool(), true);
    }

    void toggleWritesAllThreeKeysThenPublishes()
    {
        auto f = makeState(dbPath());
        // The delay gives a premature publication time to show: the slot copies the list of writes
        // when the signal arrives, and that copy would then hold fewer than three keys.
        f.store->writeDelayMs = 20;
        SettingsNotifier& settings = f.state->settings();
        int published = 0;
        QStringList writesAtPublish;
        connect(&settings, &SettingsNotifier::changed, this, [&] {
            ++published;
            writesAtPublish = f.store->writes;
        });
        Kinfolio::waitFor(settings.toggleDarkMode());
        QCOMPARE(published, 1);
        QCOMPARE(writesAtPublish, (QStringList{"org_name", "dark_mode", "date_format"}));
        QCOMPARE(settings.current().darkMode, true);

        // Toggling back to the default still stores an explicit false; keys are not dropped when
        // their value equals the default.
        Kinfolio::waitFor(settings.toggleDarkMode());
        QCOMPARE(settings.current(), AppSettings::defaults());
        QCOMPARE(f.store->values.value("dark_mode").toBool(), false);
        QCOMPARE(f.store->values.size(), 3);
    }

    void failingWriteKeepsPublishedValueAndEarlierKeys()
    {
        auto f = makeState(dbPath());
        // Keys are written in the order org_name, dark_mode, date_format, so failing the second
        // one leaves the first stored and the third untouched. The earlier write is not rolled
        // back, while the published settings keep the old name.
        f.store->failWriteOfKey = "dark_mode";
        SettingsNotifier& settings = f.state->settings();
        QVERIFY_THROWS_EXCEPTION(
            PreferenceError, Kinfolio::waitFor(settings.save(AppSettings().copyWith(QString("New Name")))));
        QCOMPARE(settings.current().orgName, QString("My Organization"));
        QCOMPARE(f.store->values.value("org_name").toString(), QString("New Name"));
        QVERIFY(!f.store->values.contains("date_format"));
    }

    void modeIsActualOnlyForExactlyActual_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<DbMode>("expected");
        QTest::newRow("absent") << QVariant() << DbMode::sample;
        QTest::newRow("actual") << QVariant(QString("actual")) << DbMode::actual;
        QTest::newRow("Actual") << QVariant(QString("Actual")) << DbMode::sample;
        QTest::newRow("sample") << QVariant(QString("sample")) << DbMode::sample;
        QTest::newRow("other") << QVariant(QString("real")) << DbMode::sample;
        // A mode of the wrong type quietly means sample, unlike a setting of the wrong type, which
        // puts the settings into the Error state.
        QTest::newRow("wrong type") << QVariant(true) << DbMode::sample;
    }

    void modeIsActualOnlyForExactlyActual()
    {
        QFETCH(QVariant, stored);
        QFETCH(DbMode, expected);
        auto f = makeState(dbPath(), [stored](MemoryPreferenceStore& s) {
            // An invalid QVariant stands for "absent", so the key is left out instead of being
            // stored with an empty value.
            if (stored.isValid())
                s.values.insert("db_mode", stored);
        });
        QCOMPARE(f.state->dbMode().current(), expected);
    }

    // The selects are issued straight after the database is obtained, without waiting for seeding.
    // They must return the full 20 members and 84 family members, not a part of them, and the
    // actual database must stay uncreated.
    void queryDuringSeedingSeesTheWholeSampleSet()
    {
        auto f = makeState(dbPath());
        auto db = f.state->databases().current();
        QCOMPARE(db->select<Member>().result().size(), 20);
        QCOMPARE(db->select<MemberFamily>().result().size(), 84);
        QVERIFY(!f.state->databases().hasActual());
        QVERIFY(!QFile::exists(dbPath()));
    }

    void sampleEditsSurviveAModeSwitchAndOneFilePerRun()
    {
        auto f = makeState(dbPath());
        DatabaseProvider& databases = f.state->databases();
        int invalidations = 0;
        connect(&databases, &DatabaseProvider::invalidated, this, [&] { ++invalidations; });

        // The shared pointers are kept so that the later comparisons can prove that switching back
        // returns the same instance, not a newly seeded one.
        auto sample = databases.current();
        RegionsCompanion rename;
        rename.regionName = QString("Far North");
        sample->update(rename, Filter::equals("region_code", "N")).result();

        Kinfolio::waitFor(f.state->dbMode().setMode(DbMode::actual));
        QCOMPARE(f.store->values.value("db_mode").toString(), QString("actual"));
        auto actual = databases.current();
        QVERIFY(actual != sample);
        QVERIFY(!QFile::exists(dbPath())); // created lazily, at the first operation
        QVERIFY(actual->select<Region>().result().isEmpty());
        QVERIFY(QFile::exists(dbPath()));

        Kinfolio::waitFor(f.state->dbMode().setMode(DbMode::sample));
        QCOMPARE(databases.current(), sample);
        QCOMPARE(sample->select<Region>(Filter::equals("region_code", "N")).result().first().regionName,
            QString("Far North"));
        Kinfolio::waitFor(f.state->dbMode().setMode(DbMode::actual));
        QCOMPARE(databases.current(), actual);
        // One signal for each of the three setMode calls; obtaining a database or working on it
        // adds none.
        QCOMPARE(invalidations, 3);
    }

    // Storing the mode comes before switching: when the write fails, the current mode stays sample
    // and no actual database is created.
    void failedModeWriteChangesNothing()
    {
        auto f = makeState(dbPath());
        f.store->failWriteOfKey = "db_mode";
        QVERIFY_THROWS_EXCEPTION(PreferenceError, Kinfolio::waitFor(f.state->dbMode().setMode(DbMode::actual)));
        QCOMPARE(f.state->dbMode().current(), DbMode::sample);
        QVERIFY(!f.state->databases().hasActual());
    }

    void brokenActualDatabaseLeavesSampleWorking()
    {
        // The parent folders do not exist, so the file cannot be created. Obtaining the database
        // still succeeds and the error appears at the first operation, then again at the second.
        const QString bad = m_dir.filePath("no-such-folder/deeper/kinfolio.db");
        auto f = makeState(bad, [](MemoryPreferenceStore& s) { s.values.insert("db_mode", QString("actual")); });
        auto actual = f.state->databases().current();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, actual->select<Region>().result());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, actual->select<Region>().result());
        QCOMPARE(f.state->databases().sample()->select<Region>().result().size(), 5);
    }

    void fileStoreRoundTripKeepsTypes()
    {
        const QString path = m_dir.filePath("settings.json");
        {
            // The inner block destroys the first store and notifier, so the values read below can
            // only have come from the file. The quotes and the emoji test JSON escaping and UTF-8.
            SettingsFileStore store(path);
            SettingsNotifier settings(store);
            settings.build();
            Kinfolio::waitFor(
                settings.save(AppSettings{QString::fromUtf8("St. Mary's \"Parish\" 🏠"), true, "MM/dd/yyyy"}));
        }
        SettingsFileStore store(path);
        SettingsNotifier settings(store);
        settings.build();
        QCOMPARE(settings.state(), AsyncState::Data);
        QCOMPARE(settings.current(), (AppSettings{QString::fromUtf8("St. Mary's \"Parish\" 🏠"), true, "MM/dd/yyyy"}));
        // A typed read of a text value as bool throws instead of converting it.
        QVERIFY_THROWS_EXCEPTION(PreferenceError, store.getBool("org_name"));
    }

    void corruptFileStoreIsAnError()
    {
        const QString path = m_dir.filePath("broken.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
        // Closed before the store reads the file, so that the buffered bytes have reached it.
        f.close();
        SettingsFileStore store(path);
        SettingsNotifier settings(store);
        // Unparsable content does not throw out of build(); it is reported through the Error
        // state, with the defaults as current settings.
        settings.build();
        QCOMPARE(settings.state(), AsyncState::Error);
        QCOMPARE(settings.current(), AppSettings::defaults());
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "tst_app_state.moc"
