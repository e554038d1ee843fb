/*
 * Hands out plain record values and opens no database; the required values come first and the
 * optional texts last, so a call can stop early and leave the rest as nullopt.
 */
#pragma once

#include "database/records.h"

/// Records built in memory for tests, with only the fields a test cares about set.
namespace TestRecords {

inline Member member(qint64 id, qint64 code, const QString& name, OptionalText regionCode = std::nullopt,
    OptionalText familyName = std::nullopt)
{
    Member m;
    m.id = id;
    m.memberCode = code;
    m.memberName = name;
    m.regionCode = std::move(regionCode);
    m.memberFamilyName = std::move(familyName);
    return m;
}

// With just the two numbers given, the row is named "x" and its relation, birth date and phone
// stay nullopt, which is not the same as an empty text.
inline MemberFamily familyRow(qint64 memberId, qint64 code, const QString& name = QStringLiteral("x"),
    OptionalText relation = std::nullopt, OptionalText dob = std::nullopt, OptionalText phone = std::nullopt)
{
    MemberFamily f;
    f.memberId = memberId;
    f.familyMemberCode = code;
    f.familyMemberName = name;
    f.relationCode = std::move(relation);
    f.dateOfBirth = std::move(dob);
    f.phoneNumber = std::move(phone);
    return f;
}

} // namespace TestRecords
