#pragma once

#include "state/app_settings.h"
#include "state/async_value.h"

#include <QCoroTask>

class PreferenceStore;

/// Owns the current settings: loading, data or error; the default settings while there are none.
class SettingsNotifier : public AsyncValue<AppSettings>
{
public:
    explicit SettingsNotifier(PreferenceStore& store, QObject* parent = nullptr);

    /// Writes "org_name", "dark_mode" and "date_format" in that order, each awaited, and only then
    /// publishes `settings`. A write that raises ends the save with that error.
    QCoro::Task<void> save(AppSettings settings);
    /// Saves the current settings (or the defaults) with darkMode flipped.
    QCoro::Task<void> toggleDarkMode();

protected:
    AppSettings load() override;

private:
    PreferenceStore& m_store;
};
