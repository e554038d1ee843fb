#pragma once

#include "database/history.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class DbModeNotifier;

/// Hands out the database of the current mode. Each mode's database is created the first time it
/// is needed and then kept, open and with its content, until the provider is destroyed at exit:
/// at most one in-memory and one file database per run.
class DatabaseProvider : public QObject
{
    Q_OBJECT
public:
    /// `actualPath` finds the file of Actual mode; it runs on that database's first operation.
    DatabaseProvider(DbModeNotifier& mode, std::function<QString()> actualPath, QObject* parent = nullptr);
    ~DatabaseProvider() override;

    /// The database of the current mode (Sample while the mode has no value).
    std::shared_ptr<AppDatabase> current();
    /// The in-memory database, seeded in one transaction as soon as it is created.
    std::shared_ptr<AppDatabase> sample();
    /// The file database; its file is not touched before its first operation.
    std::shared_ptr<AppDatabase> actual();

    /// The history bounds of every database handed out from now on.
    void setHistoryLimits(HistoryLimits limits) { m_historyLimits = limits; }

    bool hasSample() const { return bool(m_sample); }
    bool hasActual() const { return bool(m_actual); }

    /// The file of Actual mode, looked up now (may throw).
    QString actualPath() const { return m_actualPath(); }
    /// "kinfolio.db" in the user's documents folder (created when missing).
    static QString defaultActualPath();

Q_SIGNALS:
    /// The mode changed: the next current() may be another database.
    void invalidated();

private:
    DbModeNotifier& m_mode;
    std::function<QString()> m_actualPath;
    std::shared_ptr<AppDatabase> m_sample;
    std::shared_ptr<AppDatabase> m_actual;
    std::optional<HistoryLimits> m_historyLimits;
};
