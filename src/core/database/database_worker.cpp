#include "database/database_worker.h"

#include "database/db_session.h"
#include "database/sqlite_connection.h"
#include "utils/kinfolio_error.h"

DatabaseWorker::DatabaseWorker(Opener opener)
    : m_opener(std::move(opener))
    , m_thread([this] { run(); })
{
}

DatabaseWorker::~DatabaseWorker()
{
    close();
}

void DatabaseWorker::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_closing) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job(nullptr, std::make_exception_ptr(DatabaseError(QStringLiteral("The database has been closed"))));
}

void DatabaseWorker::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void DatabaseWorker::run()
{
    std::unique_ptr<SqliteConnection> connection;
    std::unique_ptr<DbSession> session;
    std::exception_ptr openError;
    bool opened = false;

    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                break; // closing, and nothing left to do
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (!opened) {
            opened = true;
            try {
                connection = m_opener();
                session = std::make_unique<DbSession>(*connection);
            } catch (...) {
                connection.reset();
                openError = std::current_exception();
            }
        }
        job(session.get(), openError);
    }
    session.reset();
    connection.reset();
}
