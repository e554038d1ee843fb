#pragma once

#include "state/preference_store.h"

#include <QHash>
#include <QPromise>
#include <QStringList>
#include <QTimer>
#include <QVariant>

/// A preference store in memory that records every write, can hold values of the wrong type,
/// can fail reads or the write of one key, and can complete writes later (on the event loop).
class MemoryPreferenceStore : public PreferenceStore
{
public:
    QHash<QString, QVariant> values;
    QStringList writes; ///< keys, in the order written
    QString failWriteOfKey; ///< a write of this key raises
    bool failReads = false;
    int writeDelayMs = -1; ///< >= 0: writes complete after this many ms on the event loop

    std::optional<QString> getString(const QString& key) override
    {
        const QVariant v = read(key);
        if (!v.isValid())
            return std::nullopt;
        if (v.typeId() != QMetaType::QString)
            throw PreferenceError(key + " is not text");
        return v.toString();
    }

    std::optional<bool> getBool(const QString& key) override
    {
        const QVariant v = read(key);
        if (!v.isValid())
            return std::nullopt;
        if (v.typeId() != QMetaType::Bool)
            throw PreferenceError(key + " is not a boolean");
        return v.toBool();
    }

    QFuture<void> setString(const QString& key, const QString& value) override { return write(key, value); }
    QFuture<void> setBool(const QString& key, bool value) override { return write(key, value); }

private:
    QVariant read(const QString& key)
    {
        if (failReads)
            throw PreferenceError("the store cannot be read");
        return values.value(key);
    }

    QFuture<void> write(const QString& key, const QVariant& value)
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        auto complete = [this, promise, key, value] {
            if (key == failWriteOfKey) {
                promise->setException(std::make_exception_ptr(PreferenceError("cannot write " + key)));
            } else {
                values.insert(key, value);
                writes.append(key);
            }
            promise->finish();
        };
        if (writeDelayMs < 0)
            complete();
        else
            QTimer::singleShot(writeDelayMs, complete);
        return promise->future();
    }
};
