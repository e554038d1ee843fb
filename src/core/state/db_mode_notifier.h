#pragma once

#include "state/async_value.h"

#include <QCoroTask>

/// Which database the application works on.
enum class DbMode { sample, actual };

/// "sample" or "actual", as stored under "db_mode".
QString dbModeName(DbMode mode);
/// "DbMode.sample" or "DbMode.actual".
QString dbModeText(DbMode mode);

class PreferenceStore;

/// Owns the database mode: loading, data or error. Every reader treats "no value" as Sample.
class DbModeNotifier : public AsyncValue<DbMode>
{
public:
    explicit DbModeNotifier(PreferenceStore& store, QObject* parent = nullptr);

    /// Stores the mode, then publishes it. A write that raises leaves everything as it was.
    QCoro::Task<void> setMode(DbMode mode);

protected:
    /// Exactly "actual" selects Actual, anything else Sample.
    DbMode load() override;

private:
    PreferenceStore& m_store;
};
