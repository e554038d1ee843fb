/*
 * Runs the row tests and inserts of an import through statements that the constructor prepares on
 * the session's connection. A call binds its values in the order of the statement's question marks
 * and then runs it, so the same statement serves row after row. The inserts do not look for an
 * existing row themselves; a caller that must avoid duplicates asks the matching existence test
 * first. No transaction is opened here: commit() ends the one that the session holds.
 */
#include "database/bulk_writer.h"

#include "database/db_session.h"

#include <atomic>

#include <sqlite3.h>

namespace {

// Shared by the whole process rather than by one writer, since both functions that use it are
// static. It is atomic so that one thread may set it while another commits.
std::atomic<bool> s_failNextCommitAsBusy = false;

} // namespace

BulkWriter::BulkWriter(DbSession& session)
    : m_regionExists(session.connection(), QStringLiteral(R"(SELECT 1 FROM "regions" WHERE "region_code" = ? LIMIT 1)"))
    , m_insertRegion(
          session.connection(), QStringLiteral(R"(INSERT INTO "regions" ("region_name", "region_code") VALUES (?, ?))"))
    , m_relationshipExists(
          session.connection(), QStringLiteral(R"(SELECT 1 FROM "relationships" WHERE "relation_code" = ? LIMIT 1)"))
    , m_insertRelationship(session.connection(),
          QStringLiteral(R"(INSERT INTO "relationships" ("relation_code", "relation") VALUES (?, ?))"))
    , m_memberExists(session.connection(), QStringLiteral(R"(SELECT 1 FROM "members" WHERE "member_code" = ? LIMIT 1)"))
    , m_insertMember(session.connection(),
          QStringLiteral(
              R"(INSERT INTO "members" ("member_code", "member_name", "member_family_name", "phone_number", "email", )"
              R"("address", "region_code") VALUES (?, ?, ?, ?, ?, ?, ?))"))
    , m_familyExists(session.connection(),
          QStringLiteral(R"(SELECT 1 FROM "member_families" WHERE "family_member_code" = ? LIMIT 1)"))
    , m_insertFamily(session.connection(),
          QStringLiteral(R"(INSERT INTO "member_families" ("member_id", "family_member_code", "family_member_name", )"
                         R"("date_of_birth", "phone_number", "relation_code") VALUES (?, ?, ?, ?, ?, ?))"))
{
}

void BulkWriter::commit(DbSession& session)
{
    // exchange() reads and clears the flag in one step, so one request fails one commit. This
    // stands before session.commit(), so COMMIT has not been sent and the transaction is still
    // open for a retry or a rollback.
    if (s_failNextCommitAsBusy.exchange(false))
        session.connection().fail(SQLITE_BUSY, QStringLiteral("COMMIT"));
    session.commit();
}

void BulkWriter::_failNextCommitAsBusy()
{
    s_failNextCommitAsBusy = true;
}

bool BulkWriter::regionExists(const QString& regionCode)
{
    return m_regionExists.bind(regionCode).run();
}

void BulkWriter::insertRegion(const QString& regionName, const QString& regionCode)
{
    // The name is bound before the code, as in the INSERT's column list; insertRelationship() has
    // the code first. All are QString, so the compiler would not notice a swap.
    m_insertRegion.bind(regionName).bind(regionCode).run();
}

bool BulkWriter::relationshipExists(const QString& relationCode)
{
    return m_relationshipExists.bind(relationCode).run();
}

void BulkWriter::insertRelationship(const QString& relationCode, const QString& relation)
{
    m_insertRelationship.bind(relationCode).bind(relation).run();
}

bool BulkWriter::memberExists(qint64 memberCode)
{
    return m_memberExists.bind(memberCode).run();
}

void BulkWriter::insertMember(qint64 memberCode, const QString& memberName, const QString& familyName,
    const QString& phone, const QString& email, const QString& address, const QString& regionCode)
{
    // The seven values are bound over three lines, in column order, and only the last line runs
    // the statement. Code and name use bind(), the other five bindOptional(), so an empty phone
    // becomes NULL.
    m_insertMember.bind(memberCode).bind(memberName);
    m_insertMember.bindOptional(familyName).bindOptional(phone).bindOptional(email);
    m_insertMember.bindOptional(address).bindOptional(regionCode).run();
}

bool BulkWriter::familyMemberExists(qint64 familyMemberCode)
{
    return m_familyExists.bind(familyMemberCode).run();
}

void BulkWriter::insertFamilyMember(qint64 memberId, qint64 familyMemberCode, const QString& name,
    const std::optional<QString>& dateOfBirth, const QString& phone, const QString& relationCode)
{
    // Both ids are qint64 and would bind in either order without an error: the member's id must
    // come first, then the family member's code.
    m_insertFamily.bind(memberId).bind(familyMemberCode).bind(name);
    m_insertFamily.bindOptional(dateOfBirth).bindOptional(phone).bindOptional(relationCode).run();
}
