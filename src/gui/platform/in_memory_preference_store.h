#pragma once

#include "state/preference_store.h"

#include <QHash>
#include <QVariant>

/// A preference store that lives only for the run: the fallback when the settings file cannot be set
/// up, and the store of the screenshot tool.
class InMemoryPreferenceStore : public PreferenceStore
{
public:
    std::optional<QString> getString(const QString& key) override;
    std::optional<bool> getBool(const QString& key) override;
    QFuture<void> setString(const QString& key, const QString& value) override;
    QFuture<void> setBool(const QString& key, bool value) override;

private:
    QHash<QString, QVariant> m_values;
};
