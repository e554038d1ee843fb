/*
 * Creates the parts of a run's state on demand, all over one preference store. The databases
 * depend on the database mode, so asking for them first also creates and loads the mode.
 */
#include "state/app_state.h"

#include "state/history_preferences.h"

AppState::AppState(std::unique_ptr<PreferenceStore> store, std::function<QString()> actualDbPath, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_actualDbPath(std::move(actualDbPath))
{
}

// The databases close first: they may still be running work that the notifiers know nothing of.
AppState::~AppState()
{
    m_databases.reset();
}

SettingsNotifier& AppState::settings()
{
    if (!m_settings) {
        m_settings = std::make_unique<SettingsNotifier>(*m_store);
        m_settings->build();
    }
    return *m_settings;
}

DbModeNotifier& AppState::dbMode()
{
    if (!m_dbMode) {
        m_dbMode = std::make_unique<DbModeNotifier>(*m_store);
        m_dbMode->build();
    }
    return *m_dbMode;
}

DatabaseProvider& AppState::databases()
{
    if (!m_databases) {
        m_databases = std::make_unique<DatabaseProvider>(dbMode(), m_actualDbPath);
        // The provider applies these limits at the moment it creates a database, so they have to
        // be set before the provider is handed out.
        m_databases->setHistoryLimits(HistoryPreferences::load(*m_store));
    }
    return *m_databases;
}
