#pragma once

#include "state/app_settings.h"

#include <QCoroTask>
#include <QObject>

class PreferenceStore;

/// Owns the current settings: loading, data or error. Loads on the first call of build();
/// `changed` fires on every transition.
class SettingsNotifier : public QObject
{
    Q_OBJECT
public:
    explicit SettingsNotifier(PreferenceStore& store, QObject* parent = nullptr);

    /// Loads the settings once; later calls do nothing.
    void build();

    AsyncState state() const { return m_state; }
    /// The loaded or saved value, if there is one.
    std::optional<AppSettings> value() const { return m_value; }
    /// The value, or the default settings while there is none.
    AppSettings current() const { return m_value.value_or(AppSettings::defaults()); }
    QString errorText() const { return m_error; }

    /// Writes "org_name", "dark_mode" and "date_format" in that order, each awaited, and only then
    /// publishes `settings`. A write that raises ends the save with that error.
    QCoro::Task<void> save(AppSettings settings);
    /// Saves the current settings (or the defaults) with darkMode flipped.
    QCoro::Task<void> toggleDarkMode();

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& m_store;
    bool m_built = false;
    AsyncState m_state = AsyncState::Loading;
    std::optional<AppSettings> m_value;
    QString m_error;
};
