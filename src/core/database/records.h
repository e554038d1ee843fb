#pragma once

#include "database/sql_row.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

using OptionalText = std::optional<QString>;

/// A row of `regions`.
struct Region
{
    qint64 id = 0;
    QString regionName;
    QString regionCode;

    bool operator==(const Region&) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static Region fromRow(const SqlRow& row);
};

/// A row of `relationships`.
struct Relationship
{
    qint64 id = 0;
    QString relationCode;
    QString relation;

    bool operator==(const Relationship&) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static Relationship fromRow(const SqlRow& row);
};

/// A row of `members`: one family, represented by its head.
struct Member
{
    qint64 id = 0;
    qint64 memberCode = 0;
    QString memberName;
    OptionalText memberFamilyName;
    OptionalText phoneNumber;
    OptionalText email;
    OptionalText address;
    OptionalText regionCode;
    OptionalText familyPhotoBase64;

    bool operator==(const Member&) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static Member fromRow(const SqlRow& row);
};

/// A row of `member_families`: one person of a member's family.
struct MemberFamily
{
    qint64 id = 0;
    qint64 memberId = 0;
    qint64 familyMemberCode = 0;
    QString familyMemberName;
    OptionalText dateOfBirth;
    OptionalText phoneNumber;
    OptionalText relationCode;

    bool operator==(const MemberFamily&) const = default;
    QString toString() const;
    QJsonObject toJson() const;
    static MemberFamily fromRow(const SqlRow& row);
};

/// A row of the members list: the member without its photo text, and whether a photo text is
/// stored. Lists of thousands of members never hold the photos (gigabytes, seconds to read); a row
/// that needs its photo reads it by id. An empty stored text counts as a photo here: telling it
/// from a real one would mean reading every photo.
struct MemberListRow
{
    Member member; ///< its familyPhotoBase64 is always absent
    bool hasPhoto = false;

    bool operator==(const MemberListRow&) const = default;
};

/// How many rows each table holds.
struct TableCounts
{
    qint64 regions = 0;
    qint64 relationships = 0;
    qint64 members = 0;
    qint64 memberFamilies = 0;

    bool operator==(const TableCounts&) const = default;
};

size_t qHash(const Region& r, size_t seed = 0) noexcept;
size_t qHash(const Relationship& r, size_t seed = 0) noexcept;
size_t qHash(const Member& m, size_t seed = 0) noexcept;
size_t qHash(const MemberFamily& f, size_t seed = 0) noexcept;

/// Text of an optional value in the records' text form: the value, or "null".
QString optionalToString(const OptionalText& value);
