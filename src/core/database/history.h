#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class DbSession;

/// How much history a database keeps: entries older than `days`, and all but the newest `entries`,
/// go when a write adds to it (the last change always stays, so that it can be undone).
struct HistoryLimits
{
    int days = 180;
    int entries = 2000;

    bool operator==(const HistoryLimits&) const = default;
};

/// The families whose directory entry changed in a span of time.
struct FamilyChanges
{
    /// Member codes, in increasing order, of the members inserted or updated, or one of whose
    /// persons was inserted, updated or deleted, and that still exist.
    QList<qint64> changedMemberCodes;
    /// The members deleted (or renumbered away from their code): code and family name at the
    /// deletion (the member's name when it had no family name), in order of code.
    QList<QPair<qint64, QString>> removedMembers;

    bool operator==(const FamilyChanges&) const = default;
};

/// One recorded write of a row, or one bulk change (a restore, an append, an import) as a whole.
struct HistoryEntry
{
    qint64 id = 0;
    QDateTime timeUtc;
    /// The entries of one operation share it (a member deleted with its persons is one change).
    qint64 batch = 0;
    /// The bulk change's name ("restore", "append", "import", "delete all"); empty for a row.
    QString label;
    /// "regions", "relationships", "members", "member_families"; empty for a bulk change.
    QString table;
    /// "insert", "update", "delete", or "batch" for a bulk change.
    QString operation;
    qint64 rowId = 0;
    /// The member the row belongs to (the member itself or the family of a person), or 0.
    qint64 memberCode = 0;
    /// The row's columns before and after by SQL name: all of them for an insert or a delete, the
    /// ones that changed for an update. A member's photo is left out here (see `photoChanged`); the
    /// table keeps a photo that went in full, and one written as its length.
    QJsonObject before;
    QJsonObject after;
    bool photoChanged = false;
    /// For an entry of a person: the person's name (at the deletion, or as it is now).
    QString name;

    bool operator==(const HistoryEntry&) const = default;
    /// What changed, in a few words: "Member added", "Phone 555 → 556; photo changed",
    /// "Family member Ben deleted", "Restored from a backup".
    QString summary() const;
};

/// Makes the writes done while it lives one history entry named `label` (a restore, an append, an
/// import) instead of one entry per row: the entry holds the codes of the members the writes
/// touched (inserted, or given persons, or named by touch()) and those they removed. The entry is written with each
/// commit; one that ends inside a transaction is written when that transaction commits. Nested
/// batches join the outer one.
class HistoryBatch
{
public:
    HistoryBatch(DbSession& session, const QString& label);
    ~HistoryBatch();
    HistoryBatch(const HistoryBatch&) = delete;
    HistoryBatch& operator=(const HistoryBatch&) = delete;

    /// Counts the member of `memberCode` as touched (for updates of rows that were there before).
    void touch(qint64 memberCode);

private:
    DbSession& m_session;
    bool m_outer = false;
};
