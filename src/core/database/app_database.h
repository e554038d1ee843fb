#pragma once

#include "database/database_worker.h"
#include "database/db_session.h"

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <memory>
#include <type_traits>

/// The application's database: the four tables, schema version 1, and the operations on them.
/// Every operation runs on the database's own worker thread, one at a time in order of arrival, and
/// is awaited through a QFuture (with QCoro: `auto rows = co_await db.select<Region>();`).
/// Failures arrive as DatabaseError in the future.
class AppDatabase
{
public:
    /// A fresh in-memory database.
    static std::shared_ptr<AppDatabase> inMemory();
    /// A database file; `pathLookup` runs on the first operation and may throw. The file is not
    /// touched before that operation. When another program holds the file, a statement waits up to
    /// `busyTimeout` for it and then fails with StorageError.
    static std::shared_ptr<AppDatabase> file(std::function<QString()> pathLookup,
        std::chrono::milliseconds busyTimeout = SqliteConnection::defaultBusyTimeout);

    ~AppDatabase();

    static constexpr int schemaVersion = 1;

    template <typename Record> QFuture<QList<Record>> select(Filter where = {}, QList<OrderBy> orderBy = {})
    {
        return run([where = std::move(where), orderBy = std::move(orderBy)](
                       DbSession& s) { return s.select<Record>(where, orderBy); });
    }

    template <typename Companion> QFuture<qint64> insert(Companion row, InsertMode mode = InsertMode::Insert)
    {
        return run([row = std::move(row), mode](DbSession& s) { return s.insert(row, mode); });
    }

    template <typename Companion> QFuture<int> update(Companion row, Filter where)
    {
        return run([row = std::move(row), where = std::move(where)](DbSession& s) { return s.update(row, where); });
    }

    template <typename Record> QFuture<int> remove(Filter where = {})
    {
        return run([where = std::move(where)](DbSession& s) { return s.template remove<Record>(where); });
    }

    QFuture<qint64> nextFamilyMemberCode(qint64 memberCode);

    /// The reads of DbSession with the same names, as operations.
    QFuture<QList<MemberListRow>> memberListRows(QList<OrderBy> orderBy = {});
    QFuture<QHash<qint64, QString>> photosOf(QList<qint64> ids);
    QFuture<QSet<qint64>> memberIdsWithEmptyPhoto();
    QFuture<QHash<qint64, bool>> photoPresenceByMemberCode();
    QFuture<TableCounts> tableCounts();

    /// The families changed at or after `sinceUtc` (inserted, updated, or with a person inserted,
    /// updated or deleted) and those removed since, from the database's history: see
    /// DbSession::familiesChangedSince.
    QFuture<FamilyChanges> familiesChangedSince(QDateTime sinceUtc);
    /// The last change this database's operations recorded (DbSession::lastChange).
    QFuture<std::optional<qint64>> lastChange();
    /// Takes back `change` in one transaction (DbSession::undoChange).
    QFuture<void> undoChange(qint64 change);
    /// The newest entries of a member's history (DbSession::historyOfMember).
    QFuture<QList<HistoryEntry>> historyOfMember(qint64 memberCode);
    /// The bounds of the history from now on (the preferences' values); the defaults apply until then.
    void setHistoryLimits(HistoryLimits limits);

    /// Stores `photo` as the photo of the members of `memberCode`; false when there is none.
    QFuture<bool> storeMemberPhoto(qint64 memberCode, QString photo);
    /// Adds the member `row` unless another member has its code, in one transaction (nothing can take
    /// the code between the check and the insert); false when the code is taken.
    QFuture<bool> addMemberWithNewCode(MembersCompanion row);
    /// Deletes a member and its family members in one transaction: a failure half-way leaves both as
    /// they were, never a family whose member is gone.
    QFuture<void> deleteMemberWithFamily(qint64 memberId);
    /// Gives `photo` to every member without one (nothing stored, or an empty text) in one
    /// statement; returns how many members got it.
    QFuture<int> setPhotoWhereMissing(QString photo);

    /// Runs `work(session)` inside one SQLite transaction: committed when it returns, rolled back
    /// when it throws (the error then reaches the future). Nothing else runs on the database meanwhile.
    template <typename Work> auto transaction(Work work) -> QFuture<std::invoke_result_t<Work, DbSession&>>
    {
        return run([work = std::move(work)](DbSession& s) mutable {
            s.begin();
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Work, DbSession&>>) {
                    work(s);
                    s.commit();
                } else {
                    auto result = work(s);
                    s.commit();
                    return result;
                }
            } catch (...) {
                s.rollback();
                throw;
            }
        });
    }

    /// Runs `work(session)` as one operation on the worker thread, for reads and writes that the
    /// typed operations above do not cover.
    template <typename Work> auto run(Work work) -> QFuture<std::invoke_result_t<Work, DbSession&>>
    {
        using Result = std::invoke_result_t<Work, DbSession&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        m_worker->post([promise, work = std::move(work)](DbSession* session, std::exception_ptr openError) mutable {
            try {
                if (openError)
                    std::rethrow_exception(openError);
                if constexpr (std::is_void_v<Result>)
                    work(*session);
                else
                    promise->addResult(work(*session));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    /// Finishes queued operations and closes the connection; later operations fail.
    void close();

private:
    explicit AppDatabase(DatabaseWorker::Opener opener);
    std::unique_ptr<DatabaseWorker> m_worker;
};
