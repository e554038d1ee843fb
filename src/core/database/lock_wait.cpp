#include "database/lock_wait.h"

#include <QCoreApplication>
#include <QThread>

LockWaitNotifier& LockWaitNotifier::instance()
{
    // Made on whichever thread asks first, but it lives on the main thread, so its signal is
    // delivered there.
    static LockWaitNotifier* notifier = [] {
        auto* n = new LockWaitNotifier;
        if (QCoreApplication::instance())
            n->moveToThread(QCoreApplication::instance()->thread());
        return n;
    }();
    return *notifier;
}

void LockWaitNotifier::report(bool waiting)
{
    QMetaObject::invokeMethod(
        this, [this, waiting] { Q_EMIT waitingChanged(waiting); }, Qt::QueuedConnection);
}
