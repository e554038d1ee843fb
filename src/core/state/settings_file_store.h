#pragma once

#include "state/preference_store.h"

#include <QSettings>

#include <memory>

/// The preference store on disk: QSettings over a small JSON file, which keeps the type of each
/// value (a boolean stays a boolean), so a key that holds the wrong type can be told apart.
class SettingsFileStore : public PreferenceStore
{
public:
    /// The store at `path`; the default is "settings.json" in the user's configuration folder.
    explicit SettingsFileStore(QString path = defaultPath());
    ~SettingsFileStore() override;

    static QString defaultPath();

    std::optional<QString> getString(const QString& key) override;
    std::optional<bool> getBool(const QString& key) override;
    QFuture<void> setString(const QString& key, const QString& value) override;
    QFuture<void> setBool(const QString& key, bool value) override;

private:
    QSettings& settings();
    QFuture<void> write(const QString& key, const QVariant& value);

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};
