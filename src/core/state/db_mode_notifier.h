#pragma once

#include "state/app_settings.h"

#include <QCoroTask>
#include <QObject>

/// Which database the application works on.
enum class DbMode { sample, actual };

/// "sample" or "actual", as stored under "db_mode".
QString dbModeName(DbMode mode);
/// "DbMode.sample" or "DbMode.actual".
QString dbModeText(DbMode mode);

class PreferenceStore;

/// Owns the database mode: loading, data or error. Every reader treats "no value" as Sample.
class DbModeNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DbModeNotifier(PreferenceStore& store, QObject* parent = nullptr);

    /// Loads the mode once: exactly "actual" selects Actual, anything else Sample.
    void build();

    AsyncState state() const { return m_state; }
    std::optional<DbMode> value() const { return m_value; }
    /// The mode, or Sample while there is none.
    DbMode current() const { return m_value.value_or(DbMode::sample); }
    QString errorText() const { return m_error; }

    /// Stores the mode, then publishes it. A write that raises leaves everything as it was.
    QCoro::Task<void> setMode(DbMode mode);

Q_SIGNALS:
    void changed();

private:
    PreferenceStore& m_store;
    bool m_built = false;
    AsyncState m_state = AsyncState::Loading;
    std::optional<DbMode> m_value;
    QString m_error;
};
