/*
 * Holds preferences in a hash of variants for as long as the object lives: the setters store each
 * value with its type, and the getters tell a missing key (nothing) from a value of the other type
 * (PreferenceError).
 */
#include "platform/in_memory_preference_store.h"

#include <QFuture>

std::optional<QString> InMemoryPreferenceStore::getString(const QString& key)
{
    const QVariant v = m_values.value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        throw PreferenceError(key + QStringLiteral(" is not text"));
    return v.toString();
}

std::optional<bool> InMemoryPreferenceStore::getBool(const QString& key)
{
    const QVariant v = m_values.value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() != QMetaType::Bool)
        throw PreferenceError(key + QStringLiteral(" is not a boolean"));
    return v.toBool();
}

QFuture<void> InMemoryPreferenceStore::setString(const QString& key, const QString& value)
{
    // Replaces an earlier value of the key, even one of the other type. The value can be read back
    // before the finished future is returned.
    m_values.insert(key, value);
    return QtFuture::makeReadyFuture();
}

QFuture<void> InMemoryPreferenceStore::setBool(const QString& key, bool value)
{
    m_values.insert(key, value);
    return QtFuture::makeReadyFuture();
}
