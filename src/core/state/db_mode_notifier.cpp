/*
 * Keeps the database mode as text in the preference store and reads it back.
 */
#include "state/db_mode_notifier.h"

#include "state/preference_store.h"

#include <QCoroFuture>

QString dbModeName(DbMode mode)
{
    return mode == DbMode::actual ? QStringLiteral("actual") : QStringLiteral("sample");
}

QString dbModeText(DbMode mode)
{
    return QStringLiteral("DbMode.") + dbModeName(mode);
}

DbModeNotifier::DbModeNotifier(PreferenceStore& store, QObject* parent)
    : AsyncValue(DbMode::sample, parent)
    , m_store(store)
{
}

DbMode DbModeNotifier::load()
{
    // An absent key gives an empty optional, which does not equal "actual" and so selects Sample;
    // a store that throws makes build() end in the Error state.
    return m_store.getString(QStringLiteral("db_mode")) == QStringLiteral("actual") ? DbMode::actual : DbMode::sample;
}

QCoro::Task<void> DbModeNotifier::setMode(DbMode mode)
{
    co_await m_store.setString(QStringLiteral("db_mode"), dbModeName(mode));
    publish(mode);
}
