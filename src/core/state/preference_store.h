#pragma once

#include "utils/kinfolio_error.h"

#include <QFuture>
#include <QString>

#include <optional>

/// A failure of the preference store: it cannot be read or written, or a key holds another type.
class PreferenceError : public KinfolioError
{
public:
    using KinfolioError::KinfolioError;
};

/// The key-value store of the user's preferences. Reads come from memory after the first; they
/// throw PreferenceError when the store cannot be read or the key holds a value of another type.
/// Writes complete asynchronously; a write that raises makes its future fail.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> getString(const QString& key) = 0;
    virtual std::optional<bool> getBool(const QString& key) = 0;
    virtual QFuture<void> setString(const QString& key, const QString& value) = 0;
    virtual QFuture<void> setBool(const QString& key, bool value) = 0;
};
