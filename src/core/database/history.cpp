/*
 * Records the writes to the database, reports them and takes them back. Triggers add a history row
 * for each changed row, under the id currentBatch draws for the running operation; a HistoryBatch
 * silences them, and writeBatchEntry sums up the whole bulk change in one row.
 * familiesChangedSince, historyOfMember and undoChange work from these rows alone and the tables
 * as they stand. ensureHistory must run before a write that is to be recorded, and startOperation
 * and finishOperation must enclose each operation, because the change id lives between them.
 */
#include "database/history.h"

#include "database/db_session.h"
#include "database/history_defaults.h"
#include "database/schema.h"

#include "utils/kinfolio_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRandomGenerator>

#include <mutex>

// Writes are recorded by triggers of this connection (TEMP triggers: they live in the connection,
// not in the file, so the four tables and the file's schema stay as they are). A trigger records
// only while kinfolio_history_batch() gives the running operation's change id; a bulk change turns
// it off and writes its own one entry instead.

struct DbSession::PendingBatch
{
    // Stored in the entry: summary() words its sentence by it, and undoChange names it when it
    // refuses.
    QString label;
    /// Family name by code of the members before the change.
    QHash<qint64, QString> membersBefore;
    // The highest member id at the start, 0 for an empty table. writeBatchEntry counts the rows up
    // to it to find out whether members have gone.
    qint64 lastMemberIdBefore = 0;
    qint64 lastPersonIdBefore = 0;
    /// The highest ids whose rows are counted in `touched` already.
    qint64 lastMemberIdSeen = 0;
    qint64 lastPersonIdSeen = 0;
    // Codes of the members the change reached: writeBatchEntry adds the owners of new rows,
    // touch() those reported by the caller. As a set it counts a member with five new persons
    // once.
    QSet<qint64> touched;
    /// The entry once written; a rollback may take it out again.
    qint64 entryId = 0;
    /// Whether its HistoryBatch is still alive.
    bool open = true;
};

namespace {

// SQL text, evaluated at each write. The texts are UTC and of fixed width, so comparing them as
// text compares the times.
const QString timeNow = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
// The same shape in Qt's notation. Bounds in this format are compared with stored times as text,
// so the two must agree character by character.
const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString quoted(const QString& name)
{
    return u'"' + name + u'"';
}

const QString photoColumn = QStringLiteral("family_photo_base64");

/// A row's value as the history keeps it. A photo written (an insert's or an update's after) is
/// kept as its length: only a photo that went has to come back, and a photo import must not
/// write every photo twice.
QString recorded(const QString& row, const QString& column)
{
    const QString value = row + u'.' + quoted(column);
    // A new photo of 8000 characters is recorded as the number 8000, an old one in full. NULL
    // stays NULL, as length(NULL) is NULL.
    return column == photoColumn && row == QLatin1String("NEW") ? QStringLiteral("length(%1)").arg(value) : value;
}

// Builds SQL, not JSON: a json_object call that the trigger evaluates for its row, with the column
// names as keys.
QString jsonOfRow(const QString& row, const QStringList& columns)
{
    QStringList pairs;
    for (const QString& column : columns)
        pairs.append(u'\'' + column + QStringLiteral("', ") + recorded(row, column));
    return QStringLiteral("json_object(") + pairs.join(QStringLiteral(", ")) + u')';
}

/// The columns that changed, as a JSON object of `row`'s values.
QString jsonOfChanges(const QString& row, const QStringList& columns)
{
    // Each column gives json_remove one path. An equal column gives its own and drops out; a
    // changed one gives a key the object does not have, which removes nothing. When only the phone
    // goes from 12 to 34, the OLD object is left with "phone_number": "12" alone. IS makes two
    // NULLs equal.
    QStringList paths;
    for (const QString& column : columns)
        paths.append(QStringLiteral("CASE WHEN OLD.%1 IS NEW.%1 THEN '$.%2' ELSE '$.unchanged' END")
                         .arg(quoted(column), column));
    return QStringLiteral("json_remove(") + jsonOfRow(row, columns) + QStringLiteral(", ")
        + paths.join(QStringLiteral(", ")) + u')';
}

/// The code of the member a row belongs to.
QString ownerCode(const QString& table, const QString& row)
{
    if (table == QLatin1String("members"))
        return row + QStringLiteral(".\"member_code\"");
    // Looked up while the trigger runs: when the member's row is gone by then, the result is NULL,
    // and familiesChangedSince passes over such an entry.
    if (table == QLatin1String("member_families"))
        return QStringLiteral(R"((SELECT "member_code" FROM "members" WHERE "id" = %1."member_id"))").arg(row);
    // Regions and relationships belong to no member.
    return QStringLiteral("NULL");
}

// Three triggers for each of the four tables. They name the columns of Schema::columns, so the
// entries hold just the columns listed there.
QStringList triggerStatements()
{
    static const QStringList tables{QStringLiteral("regions"), QStringLiteral("relationships"),
        QStringLiteral("members"), QStringLiteral("member_families")};
    const QString insertEntry = QStringLiteral(
        R"(INSERT INTO "history" ("time", "batch", "table_name", "operation", "row_id", "member_code", "before", )"
        R"("after") VALUES (%1, kinfolio_history_batch(), '%2', '%3', %4."id", %5, %6, %7);)");
    QStringList statements;
    for (const QString& table : tables) {
        const QStringList& columns = Schema::columns(table);
        // The function is asked for each row; when it gives NULL, as during a bulk change, nothing
        // is recorded. IF NOT EXISTS lets ensureHistory run the statements again after a rollback.
        const QString head
            = QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"record_%1_%2\" AFTER %3 ON main.\"%1\" "
                             "WHEN kinfolio_history_batch() IS NOT NULL");
        statements.append(head.arg(table, QStringLiteral("insert"), QStringLiteral("INSERT"))
            + QStringLiteral(" BEGIN ")
            + insertEntry.arg(timeNow, table, QStringLiteral("insert"), QStringLiteral("NEW"),
                ownerCode(table, QStringLiteral("NEW")), QStringLiteral("NULL"),
                jsonOfRow(QStringLiteral("NEW"), columns))
            + QStringLiteral(" END"));
        // The whole old row is kept, its id and photo text included, because undoChange builds the
        // row again from this entry alone.
        statements.append(head.arg(table, QStringLiteral("delete"), QStringLiteral("DELETE"))
            + QStringLiteral(" BEGIN ")
            + insertEntry.arg(timeNow, table, QStringLiteral("delete"), QStringLiteral("OLD"),
                ownerCode(table, QStringLiteral("OLD")), jsonOfRow(QStringLiteral("OLD"), columns),
                QStringLiteral("NULL"))
            + QStringLiteral(" END"));
        // An UPDATE that writes the values already there changes nothing and leaves no entry.
        QStringList differs;
        for (const QString& column : columns)
            differs.append(QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(quoted(column)));
        statements.append(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"record_%1_update\" AFTER UPDATE ON "
                                         "main.\"%1\" WHEN (%2) AND kinfolio_history_batch() IS NOT NULL BEGIN ")
                              .arg(table, differs.join(QStringLiteral(" OR ")))
            + insertEntry.arg(timeNow, table, QStringLiteral("update"), QStringLiteral("NEW"),
                ownerCode(table, QStringLiteral("NEW")), jsonOfChanges(QStringLiteral("OLD"), columns),
                jsonOfChanges(QStringLiteral("NEW"), columns))
            + QStringLiteral(" END"));
    }
    return statements;
}

// The same fallback, from an empty or NULL family name to the member's own, is written in SQL in
// familiesChangedSince; the two should stay alike.
QString familyName(const SqlRow& row)
{
    const OptionalText family = row.optionalText(QStringLiteral("member_family_name"));
    return family && !family->isEmpty() ? *family : row.requiredText(QStringLiteral("member_name"));
}

// MAX of an empty table is NULL; the 0 in its place makes a later "id" > 0 take in the rows added
// from then on.
qint64 lastId(SqliteConnection& connection, const QString& table)
{
    return connection.query(QStringLiteral(R"(SELECT COALESCE(MAX("id"), 0) AS "n" FROM %1)").arg(quoted(table)))
        .first()
        .requiredInt(QStringLiteral("n"));
}

QSet<qint64> memberCodes(SqliteConnection& connection)
{
    QSet<qint64> codes;
    connection.forEachRow(QStringLiteral(R"(SELECT "member_code" FROM "members")"), {},
        [&codes](const SqlRow& row) { codes.insert(row.requiredInt(QStringLiteral("member_code"))); });
    return codes;
}

} // namespace

namespace {

// Guards s_defaults, which each new session reads in its constructor, on whichever thread that
// runs.
std::mutex s_defaultsMutex;
HistoryLimits s_defaults;

} // namespace

// Reaches sessions made from now on. An existing session keeps its own copy until setHistoryLimits
// is called on it.
void HistoryDefaults::set(const HistoryLimits& limits)
{
    const std::lock_guard lock(s_defaultsMutex);
    s_defaults = limits;
}

HistoryLimits HistoryDefaults::get()
{
    const std::lock_guard lock(s_defaultsMutex);
    return s_defaults;
}

DbSession::DbSession(SqliteConnection& connection)
    : m_connection(connection)
    , m_historyLimits(HistoryDefaults::get())
{
    // The triggers call this function, and it holds a pointer to the session: the session has to
    // be alive while recorded writes run on the connection.
    m_connection.defineFunction("kinfolio_history_batch", [this]() -> std::optional<qint64> {
        // A pending bulk change silences the triggers even after its HistoryBatch has ended, until
        // the commit or the rollback drops it.
        if (m_pendingBatch)
            return std::nullopt;
        return currentBatch();
    });
}

// Defined here because the unique_ptr needs the complete PendingBatch to delete it.
DbSession::~DbSession() = default;

// Answers without creating anything, so that reading the history of a file that has none leaves
// the file as it is.
bool DbSession::historyPresent()
{
    return m_historyReady
        || !m_connection
                .query(QStringLiteral(
                    "SELECT 1 AS \"found\" FROM sqlite_master WHERE type = 'table' AND name = 'history'"))
                .isEmpty();
}

void DbSession::ensureHistory()
{
    if (m_historyReady)
        return;
    // The table may be in the file already while this connection still lacks its triggers, so the
    // two are made separately.
    if (!historyPresent())
        for (const QString& statement : Schema::historyStatements())
            m_connection.execute(statement);
    for (const QString& statement : triggerStatements())
        m_connection.execute(statement);
    // Set last: when a statement throws, the next write tries again.
    m_historyReady = true;
}

qint64 DbSession::currentBatch()
{
    // The shift leaves 0 to 2^62 - 1 and the addition makes it 1 to 2^62, which fits a qint64 and
    // is not 0. A random id needs no look into the table for a free one.
    if (!m_batch)
        m_batch = qint64(QRandomGenerator::global()->generate64() >> 2) + 1;
    // Asking for the id counts as writing: a recording trigger and writeBatchEntry are the ones
    // that ask. finishOperation decides by this flag.
    m_historyWritten = true;
    return *m_batch;
}

// Clears what earlier writes left behind, so that their id does not run on into this operation.
void DbSession::startOperation()
{
    m_batch.reset();
    m_historyWritten = false;
}

void DbSession::finishOperation() noexcept
{
    const bool wrote = std::exchange(m_historyWritten, false);
    // An operation that only read leaves m_lastChange alone, so the change before it can still be
    // undone.
    if (wrote && m_batch)
        m_lastChange = m_batch;
    m_batch.reset();
    // Inside an open transaction pruning is left to a later operation that writes.
    if (!wrote || m_connection.inTransaction())
        return;
    try {
        pruneHistory();
    } catch (...) {
        // Housekeeping only: the next write prunes again.
    }
}

void DbSession::pruneHistory()
{
    const QString cutoff = QDateTime::currentDateTimeUtc().addDays(-m_historyLimits.days).toString(timeFormat);
    // A limit below one counts as one. The DELETE counts back from the highest id: with 1000 as
    // the highest and 400 entries allowed, ids up to 600 go.
    const qint64 entries = std::max(m_historyLimits.entries, 1);
    // A read first: most writes find nothing to prune, and a read takes no lock from other programs.
    const bool due = m_connection
                         .query(QStringLiteral(R"(SELECT ((SELECT MIN("time") FROM "history") < ?1 )"
                                               R"(OR (SELECT COUNT(*) FROM "history") > ?2) AS "due")"),
                             {cutoff, entries})
                         .first()
                         .requiredInt(QStringLiteral("due"));
    if (!due)
        return;
    // The last change stays, whatever the bounds, so that it can be undone.
    m_connection.execute(
        QStringLiteral(
            R"(DELETE FROM "history" WHERE "batch" IS NOT (SELECT "batch" FROM "history" ORDER BY "id" DESC )"
            R"(LIMIT 1) AND ("time" < ?1 OR "id" <= (SELECT MAX("id") FROM "history") - ?2))"),
        {cutoff, entries});
}

// Brings the entry of the bulk change up to date. "before" gets the members gone as pairs of code
// and name, "after" the codes touched: [[12,"Name"]] and [15,18] say that member 12 went and that
// 15 and 18 were added to or altered. An existing entry is rewritten, so one bulk change over many
// commits stays one row.
void DbSession::writeBatchEntry()
{
    PendingBatch& batch = *m_pendingBatch;
    // An append commits every thousand rows: each write looks only at the rows added since the last.
    m_connection.forEachRow(QStringLiteral(R"(SELECT "id", "member_code" FROM "members" WHERE "id" > ?)"),
        {batch.lastMemberIdSeen}, [&batch](const SqlRow& row) {
            batch.touched.insert(row.requiredInt(QStringLiteral("member_code")));
            // The rows come in no stated order, so the highest id is kept by comparison.
            batch.lastMemberIdSeen = std::max(batch.lastMemberIdSeen, row.requiredInt(QStringLiteral("id")));
        });
    m_connection.forEachRow(QStringLiteral(R"(SELECT "f"."id", "m"."member_code" FROM "member_families" AS "f" )"
                                           R"(JOIN "members" AS "m" ON "m"."id" = "f"."member_id" WHERE "f"."id" > ?)"),
        {batch.lastPersonIdSeen}, [&batch](const SqlRow& row) {
            batch.touched.insert(row.requiredInt(QStringLiteral("member_code")));
            batch.lastPersonIdSeen = std::max(batch.lastPersonIdSeen, row.requiredInt(QStringLiteral("id")));
        });
    // A QSet has no stable order; sorting makes the same set give the same text.
    QList<qint64> codes(batch.touched.cbegin(), batch.touched.cend());
    std::sort(codes.begin(), codes.end());
    QJsonArray touched;
    for (const qint64 code : std::as_const(codes))
        touched.append(code);
    // Members can only have gone when fewer of the rows from before are left (none of the bulk
    // changes renumbers a member).
    QMap<qint64, QString> gone;
    // With no members before, none can have gone, and the count is spared.
    const qint64 left = batch.membersBefore.isEmpty()
        ? 0
        : m_connection
              .query(QStringLiteral(R"(SELECT COUNT(*) AS "n" FROM "members" WHERE "id" <= ?)"),
                  {batch.lastMemberIdBefore})
              .first()
              .requiredInt(QStringLiteral("n"));
    // If 200 members were there before and 198 of their rows are left, the 200 codes are looked up
    // among those in use now. Going by code, a member deleted and inserted again under the same
    // code is not gone.
    if (left < batch.membersBefore.size()) {
        const QSet<qint64> now = memberCodes(m_connection);
        for (auto it = batch.membersBefore.cbegin(); it != batch.membersBefore.cend(); ++it)
            if (!now.contains(it.key()))
                gone.insert(it.key(), it.value());
    }
    QJsonArray removed;
    for (auto it = gone.cbegin(); it != gone.cend(); ++it)
        removed.append(QJsonArray{it.key(), it.value()});
    const QString before = QString::fromUtf8(QJsonDocument(removed).toJson(QJsonDocument::Compact));
    const QString after = QString::fromUtf8(QJsonDocument(touched).toJson(QJsonDocument::Compact));
    // A rollback since the last commit may have taken the entry out again.
    if (batch.entryId != 0
        && m_connection.execute(
               QStringLiteral(R"(UPDATE "history" SET "time" = %1, "before" = ?, "after" = ? WHERE "id" = ?)")
                   .arg(timeNow),
               {before, after, batch.entryId})
            > 0)
        return;
    // The id is kept for the next commit to rewrite this row. currentBatch is called directly,
    // since the SQL function gives NULL during a bulk change; the call also marks the operation as
    // one that wrote, for pruning and lastChange.
    batch.entryId
        = m_connection
              .query(QStringLiteral(R"(INSERT INTO "history" ("time", "batch", "label", "operation", "before", )"
                                    R"("after") VALUES (%1, ?, ?, 'batch', ?, ?) RETURNING "id")")
                         .arg(timeNow),
                  {currentBatch(), batch.label, before, after})
              .first()
              .requiredInt(QStringLiteral("id"));
}

// A batch still open stays, as more commits of the same bulk change may follow. A closed one has
// its entry in the file now and must go for the triggers to record again.
void DbSession::afterCommit()
{
    if (m_pendingBatch && !m_pendingBatch->open)
        m_pendingBatch.reset();
}

void DbSession::afterRollback() noexcept
{
    // The rollback may have taken back the history table, made in the same transaction.
    m_historyReady = false;
    // Nothing of a closed batch is left to write, and keeping it would leave the triggers silent.
    if (m_pendingBatch && !m_pendingBatch->open)
        m_pendingBatch.reset();
}

// Replays the entries from the oldest to the newest, so that the last event of a code decides: a
// member deleted and then inserted again ends up among the changed. The result is then held
// against the members there are now.
FamilyChanges DbSession::familiesChangedSince(const QDateTime& sinceUtc)
{
    FamilyChanges changes;
    if (!historyPresent())
        return changes;

    QSet<qint64> changed;
    QMap<qint64, QString> removed;
    QSet<qint64> inserted; // members that did not exist at `sinceUtc` for all we know
    // A member inserted after `sinceUtc` and deleted again appears in neither list.
    const auto remove = [&](qint64 code, const QString& name) {
        changed.remove(code);
        if (!inserted.contains(code))
            removed.insert(code, name);
    };
    // A code that comes back into use is no longer a removed one.
    const auto change = [&](qint64 code) {
        changed.insert(code);
        removed.remove(code);
    };
    // An update's "before" holds only changed columns, so "old_code" is NULL unless the code
    // itself changed. "old_name" is taken from the old values, and failing that from the member
    // who has the code now.
    m_connection.forEachRow(
        QStringLiteral(
            R"(SELECT "table_name", "operation", "member_code", json_extract("before", '$.member_code') AS "old_code", )"
            R"(COALESCE(NULLIF(json_extract("before", '$.member_family_name'), ''), json_extract("before", )"
            R"('$.member_name'), (SELECT COALESCE(NULLIF("member_family_name", ''), "member_name") FROM "members" )"
            R"(WHERE "member_code" = "h"."member_code")) AS "old_name", )"
            R"(CASE WHEN "table_name" = 'member_families' THEN (SELECT "member_code" FROM "members" WHERE "id" = )"
            R"(json_extract("h"."before", '$.member_id')) END AS "old_owner", )"
            R"(CASE WHEN "operation" = 'batch' THEN "before" END AS "removed", )"
            R"(CASE WHEN "operation" = 'batch' THEN "after" END AS "touched" )"
            R"(FROM "history" AS "h" WHERE "time" >= ? AND ("table_name" IN ('members', 'member_families') )"
            R"(OR "operation" = 'batch') ORDER BY "id")"),
        {sinceUtc.toUTC().toString(timeFormat)}, [&](const SqlRow& row) {
            const QString operation = row.requiredText(QStringLiteral("operation"));
            if (operation == QLatin1String("batch")) {
                const auto gone = QJsonDocument::fromJson(row.optionalText(QStringLiteral("removed"))->toUtf8());
                for (const QJsonValue& pair : gone.array())
                    remove(pair[0].toInteger(), pair[1].toString());
                const auto touched = QJsonDocument::fromJson(row.optionalText(QStringLiteral("touched"))->toUtf8());
                for (const QJsonValue& code : touched.array())
                    change(code.toInteger());
                return;
            }
            if (row.isNull(QStringLiteral("member_code")))
                return; // a person whose member was gone already
            const qint64 code = row.requiredInt(QStringLiteral("member_code"));
            if (row.requiredText(QStringLiteral("table_name")) == QLatin1String("member_families")) {
                change(code);
                // A person moved to another member changes both families. The old owner is looked
                // up by id in the present table and is NULL when that member no longer exists.
                if (!row.isNull(QStringLiteral("old_owner")))
                    change(row.requiredInt(QStringLiteral("old_owner")));
                return;
            }
            const QString oldName = row.optionalText(QStringLiteral("old_name")).value_or(QString());
            if (operation == QLatin1String("delete")) {
                remove(code, oldName);
                return;
            }
            if (operation == QLatin1String("insert"))
                inserted.insert(code);
            // A member renumbered from 12 to 15 counts as 12 removed, under the old name, and 15
            // new and changed.
            if (!row.isNull(QStringLiteral("old_code")) && row.requiredInt(QStringLiteral("old_code")) != code) {
                remove(row.requiredInt(QStringLiteral("old_code")), oldName);
                inserted.insert(code);
            }
            change(code);
        });

    // The table has the last word: a code is reported as changed only while some member has it,
    // and as removed only while none does.
    const QSet<qint64> now = memberCodes(m_connection);
    for (const qint64 code : std::as_const(changed))
        if (now.contains(code))
            changes.changedMemberCodes.append(code);
    std::sort(changes.changedMemberCodes.begin(), changes.changedMemberCodes.end());
    for (auto it = removed.cbegin(); it != removed.cend(); ++it)
        if (!now.contains(it.key()))
            changes.removedMembers.append({it.key(), it.value()});
    return changes;
}

HistoryBatch::HistoryBatch(DbSession& session, const QString& label)
    : m_session(session)
{
    // m_outer stays false here, so the destructor of an inner batch does nothing and the outer one
    // ends the change.
    if (session.m_pendingBatch && session.m_pendingBatch->open)
        return; // part of the outer change
    session.ensureHistory();
    auto batch = std::make_unique<DbSession::PendingBatch>();
    batch->label = label;
    SqliteConnection& connection = session.connection();
    // The names are read before the first write, because they could no longer be found once a
    // member is deleted.
    connection.forEachRow(QStringLiteral(R"(SELECT "member_code", "member_name", "member_family_name" FROM "members")"),
        {}, [&batch](const SqlRow& row) {
            batch->membersBefore.insert(row.requiredInt(QStringLiteral("member_code")), familyName(row));
        });
    batch->lastMemberIdBefore = lastId(connection, QStringLiteral("members"));
    batch->lastPersonIdBefore = lastId(connection, QStringLiteral("member_families"));
    // Rows with higher ids count from here on as added by the change.
    batch->lastMemberIdSeen = batch->lastMemberIdBefore;
    batch->lastPersonIdSeen = batch->lastPersonIdBefore;
    // Handed over last: if a read above throws, the session has no pending batch and its triggers
    // go on recording.
    session.m_pendingBatch = std::move(batch);
    m_outer = true;
}

HistoryBatch::~HistoryBatch()
{
    if (!m_outer || !m_session.m_pendingBatch)
        return;
    // Inside a transaction the entry goes in with its commit (or goes with its rollback); outside
    // one, the commits have written it.
    if (m_session.inTransaction())
        m_session.m_pendingBatch->open = false;
    else
        m_session.m_pendingBatch.reset();
}

// writeBatchEntry finds new rows by their ids, so a row altered in place has to be reported here.
// The call also works through an inner batch and does nothing without a bulk change.
void HistoryBatch::touch(qint64 memberCode)
{
    if (m_session.m_pendingBatch)
        m_session.m_pendingBatch->touched.insert(memberCode);
}

std::optional<qint64> DbSession::lastChange()
{
    if (!m_lastChange || !historyPresent())
        return std::nullopt;
    // The id alone is not enough: a rollback or the pruning may have taken the entries out. A
    // single one left is sufficient.
    const bool recorded = !m_connection
                               .query(QStringLiteral(R"(SELECT 1 AS "found" FROM "history" WHERE "batch" = ? LIMIT 1)"),
                                   {*m_lastChange})
                               .isEmpty();
    return recorded ? m_lastChange : std::nullopt;
}

// Reads the steps, refuses a bulk change before anything is written, then checks and reverses one
// step at a time. The check must come just before its step: if one change set a phone from 1 to 2
// and then to 3, the first entry matches the row only after the second is taken back. A refusal
// may therefore come after some steps are reversed, and the caller's transaction has to undo
// those.
void DbSession::undoChange(qint64 change)
{
    struct Step
    {
        qint64 entry;
        QString table;
        QString operation;
        QString label;
    };
    QList<Step> steps; // the newest first: they are taken back in the opposite order
    // The steps are copied out first, because taking them back makes the triggers add rows to the
    // table being read.
    if (historyPresent())
        m_connection.forEachRow(
            QStringLiteral(R"(SELECT "id", COALESCE("table_name", '') AS "table_name", "operation", )"
                           R"(COALESCE("label", '') AS "label" FROM "history" WHERE "batch" = ? )"
                           R"(ORDER BY "id" DESC)"),
            {change}, [&steps](const SqlRow& row) {
                steps.append({row.requiredInt(QStringLiteral("id")), row.requiredText(QStringLiteral("table_name")),
                    row.requiredText(QStringLiteral("operation")), row.requiredText(QStringLiteral("label"))});
            });
    // An id that was never used, one whose entries are pruned and a file without a history all end
    // here.
    if (steps.isEmpty())
        throw KinfolioError(QStringLiteral("This change is no longer in the history."));
    for (const Step& step : std::as_const(steps))
        if (step.operation == QLatin1String("batch"))
            throw KinfolioError(QStringLiteral("A %1 cannot be undone.").arg(step.label));

    for (const Step& step : std::as_const(steps)) {
        const QStringList& columns = Schema::columns(step.table); // throws for a table not ours
        const QString table = quoted(step.table);
        // A deleted row has no present state to compare with.
        if (step.operation != QLatin1String("delete")) {
            // Only a row that is still as the change left it is taken back: anything else would
            // throw away a later change.
            QStringList same;
            // A key absent from "after" gives SQL NULL for json_type, and the column is passed
            // over because the step did not change it. A value set to NULL has the type 'null' and
            // is compared. Of a new photo only the length was recorded, so the length is compared.
            for (const QString& column : columns)
                same.append(QStringLiteral(R"((json_type("h"."after", '$.%1') IS NULL OR %2 IS )"
                                           R"(json_extract("h"."after", '$.%1')))")
                                .arg(column,
                                    column == photoColumn ? QStringLiteral(R"(length("t".%1))").arg(quoted(column))
                                                          : QStringLiteral(R"("t".%1)").arg(quoted(column))));
            // The join also finds nothing when the row itself is gone, so a row deleted since is
            // refused as well.
            const bool unchanged
                = m_connection
                      .query(
                          QStringLiteral(R"(SELECT COUNT(*) AS "n" FROM %1 AS "t" JOIN "history" AS "h" ON "t"."id" = )"
                                         R"("h"."row_id" WHERE "h"."id" = ? AND %2)")
                              .arg(table, same.join(QStringLiteral(" AND "))),
                          {step.entry})
                      .first()
                      .requiredInt(QStringLiteral("n"))
                > 0;
            if (!unchanged)
                throw KinfolioError(
                    QStringLiteral("The %1 was changed again since, so this change can no longer be undone.")
                        .arg(Schema::rowNoun(step.table)));
        }
        if (step.operation == QLatin1String("insert")) {
            m_connection.execute(
                QStringLiteral(R"(DELETE FROM %1 WHERE "id" = (SELECT "row_id" FROM "history" WHERE "id" = ?))")
                    .arg(table),
                {step.entry});
        } else if (step.operation == QLatin1String("update")) {
            // The keys of "before" are the columns the update changed; a "before" with only
            // "phone_number" gives a SET of that one column and leaves the others alone.
            QStringList sets;
            m_connection.forEachRow(
                QStringLiteral(
                    R"(SELECT "key" FROM "history", json_each("history"."before") WHERE "history"."id" = ?)"),
                {step.entry}, [&](const SqlRow& row) {
                    const QString column = row.requiredText(QStringLiteral("key"));
                    // The key becomes part of the SQL text, so it must be a column of the table.
                    if (!columns.contains(column))
                        throw DatabaseError(QStringLiteral("The history names an unknown column \"%1\".").arg(column));
                    // The numbered parameter stands for the same entry in each SET term and in the
                    // WHERE, so one bound value serves them all.
                    sets.append(QStringLiteral(R"(%1 = (SELECT json_extract("before", '$.%2') FROM "history" )"
                                               R"(WHERE "id" = ?1))")
                                    .arg(quoted(column), column));
                });
            // A SET without columns would be a syntax error.
            if (!sets.isEmpty())
                m_connection.execute(QStringLiteral(R"(UPDATE %1 SET %2 WHERE "id" = (SELECT "row_id" FROM "history" )"
                                                    R"(WHERE "id" = ?1))")
                                         .arg(table, sets.join(QStringLiteral(", "))),
                    {step.entry});
        } else if (step.operation == QLatin1String("delete")) {
            // The entry of a deletion holds each of these columns, the id included, so the row
            // returns under its old id and rows that refer to it fit again.
            QStringList names;
            QStringList values;
            for (const QString& column : columns) {
                names.append(quoted(column));
                values.append(QStringLiteral(R"(json_extract("before", '$.%1'))").arg(column));
            }
            m_connection.execute(QStringLiteral(R"(INSERT INTO %1 (%2) SELECT %3 FROM "history" WHERE "id" = ?)")
                                     .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                {step.entry});
        }
    }
}

// An update of a person may not hold the name, so it is sought in the entry, then in the person's
// present row, then in the latest entry of its deletion. "photo" tells for an update whether the
// photo was among the changes, even when it became NULL, and otherwise whether the row had one.
// Only bulk entries are searched for the code in "after", as only theirs is a list of codes.
QList<HistoryEntry> DbSession::historyOfMember(qint64 memberCode, int limit)
{
    QList<HistoryEntry> entries;
    if (!historyPresent())
        return entries;
    // The photo stays out of the texts (it would be megabytes); whether it changed is enough.
    m_connection.forEachRow(
        QStringLiteral(
            R"(SELECT "id", "time", "batch", COALESCE("label", '') AS "label", COALESCE("table_name", '') AS )"
            R"("table_name", "operation", COALESCE("row_id", 0) AS "row_id", COALESCE("member_code", 0) AS )"
            R"("member_code", json_remove("before", '$.family_photo_base64') AS "before", json_remove("after", )"
            R"('$.family_photo_base64') AS "after", CASE "operation" WHEN 'update' THEN json_type("after", )"
            R"('$.family_photo_base64') IS NOT NULL ELSE json_extract(COALESCE("after", "before"), )"
            R"('$.family_photo_base64') IS NOT NULL END AS "photo", CASE WHEN "table_name" = 'member_families' )"
            R"(THEN COALESCE(json_extract("after", '$.family_member_name'), json_extract("before", )"
            R"('$.family_member_name'), (SELECT "family_member_name" FROM "member_families" WHERE "id" = )"
            R"("h"."row_id"), (SELECT json_extract("d"."before", '$.family_member_name') FROM "history" AS "d" )"
            R"(WHERE "d"."table_name" = 'member_families' AND "d"."operation" = 'delete' AND "d"."row_id" = )"
            R"("h"."row_id" ORDER BY "d"."id" DESC LIMIT 1)) END AS "name" FROM "history" AS "h" )"
            R"(WHERE "member_code" = ?1 OR (CASE WHEN )"
            R"("operation" = 'batch' THEN EXISTS (SELECT 1 FROM json_each("h"."after") WHERE "value" = ?1) )"
            R"(ELSE 0 END) ORDER BY "id" DESC LIMIT ?2)"),
        {memberCode, limit}, [&entries](const SqlRow& row) {
            HistoryEntry entry;
            entry.id = row.requiredInt(QStringLiteral("id"));
            entry.timeUtc = QDateTime::fromString(row.requiredText(QStringLiteral("time")), Qt::ISODateWithMs);
            entry.batch = row.requiredInt(QStringLiteral("batch"));
            entry.label = row.requiredText(QStringLiteral("label"));
            entry.table = row.requiredText(QStringLiteral("table_name"));
            entry.operation = row.requiredText(QStringLiteral("operation"));
            entry.rowId = row.requiredInt(QStringLiteral("row_id"));
            entry.memberCode = row.requiredInt(QStringLiteral("member_code"));
            // A bulk entry holds arrays, not objects by column, so its `before` and `after` stay
            // empty.
            if (entry.operation != QLatin1String("batch")) {
                // The NULL "before" of an insert becomes an empty text here and then an empty
                // object; "after" of a delete goes the same way.
                entry.before
                    = QJsonDocument::fromJson(row.optionalText(QStringLiteral("before")).value_or(QString()).toUtf8())
                          .object();
                entry.after
                    = QJsonDocument::fromJson(row.optionalText(QStringLiteral("after")).value_or(QString()).toUtf8())
                          .object();
            }
            entry.photoChanged = row.requiredInt(QStringLiteral("photo")) != 0;
            entry.name = row.optionalText(QStringLiteral("name")).value_or(QString());
            entries.append(std::move(entry));
        });
    return entries;
}

namespace {

QString fieldLabel(const QString& column)
{
    static const QHash<QString, QString> labels{{QStringLiteral("member_code"), QStringLiteral("Code")},
        {QStringLiteral("member_name"), QStringLiteral("Name")},
        {QStringLiteral("member_family_name"), QStringLiteral("Family name")},
        {QStringLiteral("phone_number"), QStringLiteral("Phone")}, {QStringLiteral("email"), QStringLiteral("E-mail")},
        {QStringLiteral("address"), QStringLiteral("Address")},
        {QStringLiteral("region_code"), QStringLiteral("Region")},
        {QStringLiteral("family_member_code"), QStringLiteral("Code")},
        {QStringLiteral("family_member_name"), QStringLiteral("Name")},
        {QStringLiteral("date_of_birth"), QStringLiteral("Date of birth")},
        {QStringLiteral("relation_code"), QStringLiteral("Relation")},
        {QStringLiteral("member_id"), QStringLiteral("Member")}};
    // A column without a label is shown under its own name.
    return labels.value(column, column);
}

QString shown(const QJsonValue& value)
{
    constexpr int longest = 40;
    // A value that is neither a number nor a text, such as null, becomes an empty text and then
    // the dash below.
    QString text = value.isDouble() ? QString::number(value.toInteger()) : value.toString();
    // Turns the line breaks of an address into single spaces, so that the summary stays on one
    // line.
    text = text.simplified();
    if (text.isEmpty())
        return QStringLiteral("—");
    // A text of 60 characters becomes its first 39 and the ellipsis, 40 in all.
    if (text.size() > longest)
        text = text.left(longest - 1) + u'…';
    return text;
}

} // namespace

// Words one entry as a line of text. An update that set a member's phone from 12 to 34 and
// replaced the photo reads "Phone 12 → 34; photo changed".
QString HistoryEntry::summary() const
{
    if (operation == QLatin1String("batch")) {
        if (label == QLatin1String("restore"))
            return QStringLiteral("Restored from a backup");
        if (label == QLatin1String("append"))
            return QStringLiteral("Added from a backup");
        if (label == QLatin1String("import"))
            return QStringLiteral("Imported from a spreadsheet");
        // Another label is shown as it is, with a capital first letter.
        return label.left(1).toUpper() + label.mid(1);
    }
    const bool person = table == QLatin1String("member_families");
    const QString subject = person ? QStringLiteral("Family member %1").arg(name) : QStringLiteral("Member");
    if (operation == QLatin1String("insert"))
        return subject + QStringLiteral(" added");
    if (operation == QLatin1String("delete"))
        return subject + QStringLiteral(" deleted");
    QStringList changes;
    // An update's `after` holds only the changed columns, and `before` has the same keys, so each
    // pair shows one change.
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        changes.append(
            QStringLiteral("%1 %2 → %3").arg(fieldLabel(it.key()), shown(before.value(it.key())), shown(*it)));
    // historyOfMember strips the photo from both objects, so the flag is the one sign of it.
    if (photoChanged)
        changes.append(QStringLiteral("photo changed"));
    // A person's changes begin with the name, to tell them from the member's own in the same list.
    return (person ? subject + QStringLiteral(": ") : QString()) + changes.join(QStringLiteral("; "));
}
