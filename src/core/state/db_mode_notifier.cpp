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
    : QObject(parent)
    , m_store(store)
{
}

void DbModeNotifier::build()
{
    if (m_built)
        return;
    m_built = true;
    try {
        const auto stored = m_store.getString(QStringLiteral("db_mode"));
        m_value = stored == QStringLiteral("actual") ? DbMode::actual : DbMode::sample;
        m_state = AsyncState::Data;
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
        m_state = AsyncState::Error;
    }
    Q_EMIT changed();
}

QCoro::Task<void> DbModeNotifier::setMode(DbMode mode)
{
    co_await m_store.setString(QStringLiteral("db_mode"), dbModeName(mode));
    m_built = true;
    m_value = mode;
    m_state = AsyncState::Data;
    m_error.clear();
    Q_EMIT changed();
}
