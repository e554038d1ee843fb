#pragma once

#include "state/database_provider.h"
#include "state/db_mode_notifier.h"
#include "state/preference_store.h"
#include "state/settings_notifier.h"

#include <QObject>

#include <memory>

/// The state container of a run: the preference store, the settings, the database mode and the
/// databases. Everything in it is created at first use and kept to the end of the run.
class AppState : public QObject
{
    Q_OBJECT
public:
    explicit AppState(std::unique_ptr<PreferenceStore> store,
        std::function<QString()> actualDbPath = &DatabaseProvider::defaultActualPath, QObject* parent = nullptr);
    ~AppState() override;

    PreferenceStore& store() { return *m_store; }
    /// The settings, loaded at the first call.
    SettingsNotifier& settings();
    /// The database mode, loaded at the first call.
    DbModeNotifier& dbMode();
    DatabaseProvider& databases();

private:
    std::unique_ptr<PreferenceStore> m_store;
    std::function<QString()> m_actualDbPath;
    std::unique_ptr<SettingsNotifier> m_settings;
    std::unique_ptr<DbModeNotifier> m_dbMode;
    std::unique_ptr<DatabaseProvider> m_databases;
};
