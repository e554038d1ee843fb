#pragma once

#include "database/editions.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

/// What changed in the families since an edition: the ones added, the ones whose printed details
/// changed, and the ones removed.
struct EditionChanges
{
    QSet<qint64> added; ///< member codes
    QSet<qint64> changed; ///< member codes
    QList<EditionFamily> removed; ///< as the edition showed them, in its order

    bool isEmpty() const { return added.isEmpty() && changed.isEmpty() && removed.isEmpty(); }
    /// The changes from the families `before` (an edition's) to those `now`.
    static EditionChanges between(const QList<EditionFamily>& before, const QList<EditionFamily>& now);
};

/// The record of the directories made: each PDF and HTML page handed on is an edition.
namespace DirectoryEditions {

/// The kinds of edition.
inline QString pdfKind()
{
    return QStringLiteral("pdf");
}
inline QString htmlKind()
{
    return QStringLiteral("html");
}

/// Records an edition of `kind` and `variant` made now (DirectoryClock), with the families it showed:
/// `families`, or the families as they stand when none are given. Runs on the database's worker.
QFuture<qint64> record(const std::shared_ptr<AppDatabase>& database, const QString& kind, const QString& variant,
    std::optional<QList<EditionFamily>> families = std::nullopt);
/// The same with the families given by `families`, called on the database's worker when the edition
/// goes in (after the jobs queued before it, such as the reads of the photos it takes the digests of).
QFuture<qint64> record(const std::shared_ptr<AppDatabase>& database, const QString& kind, const QString& variant,
    std::function<QList<EditionFamily>()> families);

/// Takes back the edition `id`, recorded for a directory that could not be saved after all.
QFuture<void> forget(const std::shared_ptr<AppDatabase>& database, qint64 id);

/// The same for a directory that was just saved or handed on: a failure to record it is an error that
/// says the directory itself was saved.
QCoro::Task<void> recordSaved(std::shared_ptr<AppDatabase> database, QString kind, QString variant,
    std::optional<QList<EditionFamily>> families = std::nullopt);
/// Waits for a recording started before the directory was saved, with the error recordSaved gives.
QCoro::Task<void> finishRecording(QFuture<qint64> recording);

/// A date as the printed directory shows it ("5 March 2024"), in the machine's time zone.
QString dateText(const QDateTime& when);

} // namespace DirectoryEditions
