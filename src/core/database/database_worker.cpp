#include "database/database_worker.h"

#include "database/db_session.h"
#include "database/lock_wait.h"
#include "database/sqlite_connection.h"
#include "database/storage_error.h"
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
            openError = nullptr;
            try {
                connection = m_opener();
                session = std::make_unique<DbSession>(*connection);
            } catch (const StorageError& e) {
                connection.reset();
                openError = std::current_exception();
                // Another program held the file while it was opened: that passes, so the next
                // job tries again (any other failure to open stays the answer to every job).
                if (e.cause() == StorageError::Cause::Locked)
                    opened = false;
            } catch (...) {
                connection.reset();
                openError = std::current_exception();
            }
        }
        if (session)
            session->startOperation();
        job(session.get(), openError);
        if (session)
            session->finishOperation();
        // The operation that had to wait for another program (also to open the file) is over.
        if (LockWaitNotifier::takeWaitedOnThisThread())
            LockWaitNotifier::instance().report(false);
    }
    session.reset();
    connection.reset();
}
