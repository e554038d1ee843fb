#pragma once

#include <QObject>

/// Tells the application when a database operation starts waiting for another program to release
/// the file, and when that operation is over (the wait ended, or gave up). Reported from the
/// database's own thread, delivered on the application's main thread.
class LockWaitNotifier : public QObject
{
    Q_OBJECT
public:
    static LockWaitNotifier& instance();

    /// Thread-safe.
    void report(bool waiting);
    /// Whether a statement of the calling thread waited for a lock since the last call; resets.
    static bool takeWaitedOnThisThread();

Q_SIGNALS:
    void waitingChanged(bool waiting);

private:
    LockWaitNotifier() = default;
};
