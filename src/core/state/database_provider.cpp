#include "state/database_provider.h"

#include "database/app_database.h"
#include "database/history_defaults.h"
#include "sample_data/sample_data.h"
#include "state/db_mode_notifier.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

DatabaseProvider::DatabaseProvider(DbModeNotifier& mode, std::function<QString()> actualPath, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
    , m_actualPath(std::move(actualPath))
{
    connect(&m_mode, &DbModeNotifier::changed, this, &DatabaseProvider::invalidated);
}

DatabaseProvider::~DatabaseProvider()
{
    if (m_sample)
        m_sample->close();
    if (m_actual)
        m_actual->close();
}

std::shared_ptr<AppDatabase> DatabaseProvider::current()
{
    m_mode.build();
    return m_mode.current() == DbMode::actual ? actual() : sample();
}

namespace {

void applyHistoryLimits(const std::optional<HistoryLimits>& limits)
{
    if (limits)
        HistoryDefaults::set(*limits);
}

} // namespace

std::shared_ptr<AppDatabase> DatabaseProvider::sample()
{
    if (!m_sample) {
        applyHistoryLimits(m_historyLimits);
        m_sample = AppDatabase::inMemory();
        // Queued first, so every later operation waits for the whole set. Nothing awaits the
        // seeding itself, so a failure can only be reported here.
        m_sample->transaction([](DbSession& session) {
            try {
                SampleData::seed(session);
            } catch (const std::exception& e) {
                qWarning().noquote() << "Seeding the sample database failed:" << e.what();
                throw;
            }
        });
    }
    return m_sample;
}

std::shared_ptr<AppDatabase> DatabaseProvider::actual()
{
    if (!m_actual) {
        // Nothing may reach the file before its first operation, so the bounds go with the session
        // that operation opens.
        applyHistoryLimits(m_historyLimits);
        m_actual = AppDatabase::file(m_actualPath);
    }
    return m_actual;
}

QString DatabaseProvider::defaultActualPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw KinfolioError(QStringLiteral("The documents folder could not be found"));
    QDir().mkpath(documents);
    return QDir(documents).filePath(QStringLiteral("kinfolio.db"));
}
