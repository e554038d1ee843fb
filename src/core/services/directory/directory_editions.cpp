/*
 * Compares the families of an earlier edition with the present ones, and records or withdraws
 * editions through jobs on the database. The record() overloads meet in the one that takes a
 * function, and recordSaved() adds finishRecording() to turn a failure into a message for the
 * user.
 */
#include "services/directory/directory_editions.h"

#include "database/app_database.h"
#include "services/directory/directory_rules.h"

#include "utils/kinfolio_error.h"

#include <QCoroFuture>
#include <QHash>
#include <QLocale>

// Matches families by member code. With codes 1 and 2 before and 2 and 3 now, 3 is added, 1 is
// removed, and 2 is changed only if its details differ.
EditionChanges EditionChanges::between(const QList<EditionFamily>& before, const QList<EditionFamily>& now)
{
    EditionChanges changes;
    QHash<qint64, const EditionFamily*> earlier;
    earlier.reserve(before.size());
    for (const EditionFamily& family : before)
        earlier.insert(family.memberCode, &family);
    QSet<qint64> present;
    for (const EditionFamily& family : now) {
        present.insert(family.memberCode);
        const EditionFamily* was = earlier.value(family.memberCode);
        if (!was)
            changes.added.insert(family.memberCode);
        else if (was->fingerprint != family.fingerprint
            || (!was->photo.isEmpty() && !family.photo.isEmpty() && was->photo != family.photo))
            changes.changed.insert(family.memberCode);
    }
    // Walking the earlier list again, not the hash, keeps the removed families in the edition's
    // order.
    for (const EditionFamily& family : before)
        if (!present.contains(family.memberCode))
            changes.removed.append(family);
    return changes;
}

QFuture<qint64> DirectoryEditions::record(const std::shared_ptr<AppDatabase>& database, const QString& kind,
    const QString& variant, std::optional<QList<EditionFamily>> families)
{
    // An empty function stands for "no families given". An empty list is different: it is recorded
    // as an edition without families.
    if (!families)
        return record(database, kind, variant, std::function<QList<EditionFamily>()>());
    return record(database, kind, variant, [families = std::move(*families)] { return families; });
}

QFuture<qint64> DirectoryEditions::record(const std::shared_ptr<AppDatabase>& database, const QString& kind,
    const QString& variant, std::function<QList<EditionFamily>()> families)
{
    Edition edition;
    // The time is taken when recording is requested, not when the queued job gets to run.
    edition.madeAt = DirectoryClock::now().toUTC();
    edition.kind = kind;
    edition.variant = variant;
    return database->run([edition, families = std::move(families)](DbSession& session) mutable {
        edition.families = families ? families() : Editions::currentFamilies(session);
        return Editions::record(session, edition);
    });
}

QFuture<void> DirectoryEditions::forget(const std::shared_ptr<AppDatabase>& database, qint64 id)
{
    return database->run([id](DbSession& session) { Editions::remove(session, id); });
}

QCoro::Task<void> DirectoryEditions::recordSaved(
    std::shared_ptr<AppDatabase> database, QString kind, QString variant, std::optional<QList<EditionFamily>> families)
{
    QCoro::Task<void> finishing = finishRecording(record(database, kind, variant, std::move(families)));
    co_await finishing;
}

QCoro::Task<void> DirectoryEditions::finishRecording(QFuture<qint64> recording)
{
    try {
        co_await recording;
    } catch (const KinfolioError& e) {
        // Only KinfolioError is reworded, and the new error no longer carries the original's
        // derived type. Other exceptions pass through unchanged.
        throw KinfolioError(
            QStringLiteral("The directory was saved, but it could not be recorded as an edition: %1").arg(e.message()));
    }
}

QString DirectoryEditions::dateText(const QDateTime& when)
{
    // Converting to local time before taking the date matters near midnight: 23:30 UTC on 4 March
    // is 5 March in a zone two hours ahead.
    return QLocale(QLocale::English, QLocale::UnitedKingdom)
        .toString(when.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
}
