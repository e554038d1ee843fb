#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DbSession;

/// One family as a directory showed it: its member code, its name, a fingerprint of what a
/// directory prints for it (the member's fields, whether it has a photo, and every person of the
/// family) and a digest of its photo.
struct EditionFamily
{
    qint64 memberCode = 0;
    QString name;
    QString fingerprint;
    /// The photo's digest as the directory read it (see DatabasePhotoSource::digestOf); empty when the
    /// photo was not read (an edition of a page, or one recorded before photos were digested).
    QString photo;

    bool operator==(const EditionFamily&) const = default;
};

/// A directory that was made and handed on: when, of what kind ("pdf", "html") and variant ("whole",
/// "regionwise", "supplement"), and the families it showed (kept for the newest edition of each kind
/// only, which is all a later edition compares with).
struct Edition
{
    qint64 id = 0;
    QDateTime madeAt; ///< UTC
    QString kind;
    QString variant;
    QList<EditionFamily> families;
};

/// The editions table: a small table of our own beside the four, created with the first edition a
/// file records (older files do not have it).
namespace Editions {

QString tableName();
/// The table's columns, in order.
const QStringList& columns();
/// CREATE TABLE IF NOT EXISTS for the table.
QString createStatement();

/// The families as they stand now, by member code, each with its fingerprint.
QList<EditionFamily> currentFamilies(DbSession& session);
/// Records `edition` (its id is ignored) and returns the new id. Earlier editions of its kind let go of
/// their families.
qint64 record(DbSession& session, const Edition& edition);
/// Removes the edition `id` (one recorded for a directory that could not be saved after all).
void remove(DbSession& session, qint64 id);
/// The newest edition of `kind` with its families; nothing when there is none (or no table yet).
std::optional<Edition> latest(DbSession& session, const QString& kind);
/// Every edition, newest first, without families.
QList<Edition> all(DbSession& session);

} // namespace Editions
