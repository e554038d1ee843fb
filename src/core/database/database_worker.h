#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DbSession;
class SqliteConnection;

/// The one thread that owns a database's SQLite connection. Jobs run one at a time in the order
/// they were posted; the connection is opened by the first job. A failed open is kept, and every
/// job after it receives the same error.
class DatabaseWorker
{
public:
    /// Opens the connection and prepares the schema; throws on failure. Runs on the worker thread.
    using Opener = std::function<std::unique_ptr<SqliteConnection>()>;
    /// A job receives the session, or the open error (then the session is null).
    using Job = std::function<void(DbSession* session, std::exception_ptr openError)>;

    explicit DatabaseWorker(Opener opener);
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    /// Queues a job. After close() the job runs at once on the caller's thread with a "closed" error.
    void post(Job job);

    /// Runs what is queued, then closes the connection and ends the thread. Later jobs fail.
    void close();

private:
    void run();

    Opener m_opener;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    std::thread m_thread;
};
