/*
 * Loads the settings from the preference store and publishes changed ones after they are written.
 */
#include "state/settings_notifier.h"

#include "state/preference_store.h"

#include <QCoroFuture>

SettingsNotifier::SettingsNotifier(PreferenceStore& store, QObject* parent)
    : AsyncValue(AppSettings::defaults(), parent)
    , m_store(store)
{
}

AppSettings SettingsNotifier::load()
{
    const AppSettings& d = AppSettings::defaults();
    AppSettings loaded;
    // An absent key takes its own default, but a key that throws abandons the whole load: build()
    // then records the error and current() returns the defaults for all fields.
    loaded.orgName = m_store.getString(QStringLiteral("org_name")).value_or(d.orgName);
    loaded.darkMode = m_store.getBool(QStringLiteral("dark_mode")).value_or(d.darkMode);
    loaded.dateFormat = m_store.getString(QStringLiteral("date_format")).value_or(d.dateFormat);
    return loaded;
}

QCoro::Task<void> SettingsNotifier::save(AppSettings settings)
{
    co_await m_store.setString(QStringLiteral("org_name"), settings.orgName);
    co_await m_store.setBool(QStringLiteral("dark_mode"), settings.darkMode);
    co_await m_store.setString(QStringLiteral("date_format"), settings.dateFormat);
    // Reached only when all the writes succeeded; after a failed one, readers keep the old
    // settings though earlier keys are already stored.
    publish(settings);
}

QCoro::Task<void> SettingsNotifier::toggleDarkMode()
{
    const AppSettings now = current();
    // nullopt keeps the organization name, and the omitted last argument keeps the date format.
    co_await save(now.copyWith(std::nullopt, !now.darkMode));
}
