#pragma once

#include "database/statement.h"

#include <QString>

#include <optional>

class DbSession;

/// The writes of a restore or an append from a backup workbook: an existence test and an insert
/// per table, each prepared once for the whole import. Tens of thousands of rows go through them
/// with their values bound straight from Qt's text, without building SQL or variants per row. An
/// optional value that is empty is stored as NULL.
class BulkWriter
{
public:
    explicit BulkWriter(DbSession& session);

    /// Commits the rows written since the session's transaction began. A commit that fails because
    /// another program holds the file leaves the transaction open (SQLite's way), to be tried again
    /// or rolled back.
    static void commit(DbSession& session);
    /// For tests: the next commit() fails as on a file another program reads past the busy timeout;
    /// the one after it goes through.
    static void _failNextCommitAsBusy();

    bool regionExists(const QString& regionCode);
    void insertRegion(const QString& regionName, const QString& regionCode);

    bool relationshipExists(const QString& relationCode);
    void insertRelationship(const QString& relationCode, const QString& relation);

    bool memberExists(qint64 memberCode);
    void insertMember(qint64 memberCode, const QString& memberName, const QString& familyName, const QString& phone,
        const QString& email, const QString& address, const QString& regionCode);

    bool familyMemberExists(qint64 familyMemberCode);
    void insertFamilyMember(qint64 memberId, qint64 familyMemberCode, const QString& name,
        const std::optional<QString>& dateOfBirth, const QString& phone, const QString& relationCode);

private:
    Statement m_regionExists;
    Statement m_insertRegion;
    Statement m_relationshipExists;
    Statement m_insertRelationship;
    Statement m_memberExists;
    Statement m_insertMember;
    Statement m_familyExists;
    Statement m_insertFamily;
};
