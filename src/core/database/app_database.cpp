/*
 * Opens the database and wraps each session operation so that it runs on the worker thread and
 * answers through a future. The public calls pack their arguments into a lambda and hand it to
 * `run`, or to `transaction` where several steps must succeed or fail together. The lambdas own
 * their arguments, since they may run after the caller has returned. Opening is a lambda too,
 * passed to the worker, so trouble with a file shows up in the future of an operation and not in
 * the call that created the object.
 */
#include "database/app_database.h"

#include "database/schema.h"
#include "database/storage_error.h"
#include "utils/kinfolio_error.h"

#include <QFile>

namespace {

// Hands out a connection only once its schema is in place. If preparing it throws, the
// `unique_ptr` destroys the connection on the way out.
std::unique_ptr<SqliteConnection> openAndPrepare(
    const QString& path, std::chrono::milliseconds busyTimeout = SqliteConnection::defaultBusyTimeout)
{
    auto connection = std::make_unique<SqliteConnection>(path, busyTimeout);
    Schema::openOrCreate(*connection);
    return connection;
}

// SQLite takes a short file of any content for an empty database and would write the schema
// over it. A file that has content must start with SQLite's header to be opened at all.
void checkIsDatabaseFile(const QString& path)
{
    QFile file(path);
    // A missing or empty file passes, so that a new database can be created at that path.
    if (!file.exists() || file.size() == 0)
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(file.errorString());
    // The header is 16 bytes including the final zero byte, hence the explicit length. A file
    // shorter than that reads fewer bytes, compares unequal and is refused.
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        throw DatabaseError(QStringLiteral("file is not a database"));
}

} // namespace

AppDatabase::AppDatabase(DatabaseWorker::Opener opener)
    : m_worker(std::make_unique<DatabaseWorker>(std::move(opener)))
{
}

AppDatabase::~AppDatabase() = default;

std::shared_ptr<AppDatabase> AppDatabase::inMemory()
{
    // The constructor is private, so `std::make_shared` cannot reach it and `new` is used
    // directly.
    return std::shared_ptr<AppDatabase>(new AppDatabase([] { return openAndPrepare(QStringLiteral(":memory:")); }));
}

std::shared_ptr<AppDatabase> AppDatabase::file(
    std::function<QString()> pathLookup, std::chrono::milliseconds busyTimeout)
{
    return std::shared_ptr<AppDatabase>(new AppDatabase([lookup = std::move(pathLookup), busyTimeout] {
        // Outside the `try`, so an error from the lookup keeps its own text: there is no path yet
        // to name. The file check has to come before the open, which could already write to the
        // file.
        const QString path = lookup();
        try {
            checkIsDatabaseFile(path);
            return openAndPrepare(path, busyTimeout);
        } catch (const StorageError&) {
            throw; // names the file and its trouble already
        } catch (const DatabaseError& e) {
            // Name the file: the user has to find it to do anything about it.
            throw DatabaseError(
                QStringLiteral("Cannot open database \"%1\": %2").arg(path, e.message()), e.sqliteCode());
        }
    }));
}

QFuture<qint64> AppDatabase::nextFamilyMemberCode(qint64 memberCode)
{
    return run([memberCode](DbSession& s) { return s.nextFamilyMemberCode(memberCode); });
}

QFuture<QList<MemberListRow>> AppDatabase::memberListRows(QList<OrderBy> orderBy)
{
    return run([orderBy = std::move(orderBy)](DbSession& s) { return s.memberListRows(orderBy); });
}

QFuture<QHash<qint64, QString>> AppDatabase::photosOf(QList<qint64> ids)
{
    return run([ids = std::move(ids)](DbSession& s) { return s.photosOf(ids); });
}

QFuture<QSet<qint64>> AppDatabase::memberIdsWithEmptyPhoto()
{
    return run([](DbSession& s) { return s.memberIdsWithEmptyPhoto(); });
}

QFuture<QHash<qint64, bool>> AppDatabase::photoPresenceByMemberCode()
{
    return run([](DbSession& s) { return s.photoPresenceByMemberCode(); });
}

QFuture<TableCounts> AppDatabase::tableCounts()
{
    return run([](DbSession& s) { return s.tableCounts(); });
}

QFuture<FamilyChanges> AppDatabase::familiesChangedSince(QDateTime sinceUtc)
{
    return run([sinceUtc = std::move(sinceUtc)](DbSession& s) { return s.familiesChangedSince(sinceUtc); });
}

QFuture<std::optional<qint64>> AppDatabase::lastChange()
{
    return run([](DbSession& s) { return s.lastChange(); });
}

QFuture<void> AppDatabase::undoChange(qint64 change)
{
    return transaction([change](DbSession& s) { s.undoChange(change); });
}

QFuture<QList<HistoryEntry>> AppDatabase::historyOfMember(qint64 memberCode)
{
    return run([memberCode](DbSession& s) { return s.historyOfMember(memberCode); });
}

// The future is dropped, so the caller does not wait. Operations run in order of arrival, so those
// queued after this call work with the new limits.
void AppDatabase::setHistoryLimits(HistoryLimits limits)
{
    run([limits](DbSession& s) { s.setHistoryLimits(limits); });
}

// Only the photo is set in the row. The number of updated rows becomes the answer: 0 gives false,
// and 1 or more gives true.
QFuture<bool> AppDatabase::storeMemberPhoto(qint64 memberCode, QString photo)
{
    return run([memberCode, photo = std::move(photo)](DbSession& s) {
        MembersCompanion row;
        row.familyPhotoBase64 = OptionalText(photo);
        return s.update(row, Where::memberCode(memberCode)) > 0;
    });
}

// A taken code is an ordinary answer, not an error: the transaction commits without having written
// anything. `row` must carry its member code, which the check reads.
QFuture<bool> AppDatabase::addMemberWithNewCode(MembersCompanion row)
{
    return transaction([row = std::move(row)](DbSession& s) {
        if (!s.select<Member>(Where::memberCode(row.memberCode.value())).isEmpty())
            return false;
        s.insert(row);
        return true;
    });
}

// When no member row is deleted, the throw makes `transaction` roll back the family rows removed
// just before, and the error reaches the caller through the future.
QFuture<void> AppDatabase::deleteMemberWithFamily(qint64 memberId)
{
    return transaction([memberId](DbSession& s) {
        // Family first, then the member: a failure half-way leaves both as they were.
        s.remove<MemberFamily>(Where::familyOf(memberId));
        // Deleted or renumbered meanwhile (a restore by another program).
        if (s.remove<Member>(Where::id(memberId)) == 0)
            throw KinfolioError(QStringLiteral("This member no longer exists."));
    });
}

QFuture<int> AppDatabase::setPhotoWhereMissing(QString photo)
{
    return run([photo = std::move(photo)](DbSession& s) { return s.setPhotoWhereMissing(photo); });
}

void AppDatabase::close()
{
    m_worker->close();
}
