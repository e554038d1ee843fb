#pragma once

#include "database/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/// One slot of a partial row: present with a value (possibly null for a nullable column) or absent.
template <typename T> class Value
{
public:
    Value() = default;
    Value(T value)
        : m_value(std::move(value))
    {
    } // NOLINT: implicit on purpose, `Value` reads as the value
    static Value absent() { return Value(); }

    bool isPresent() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }

    QString toString() const;

    bool operator==(const Value&) const = default;

private:
    std::optional<T> m_value;
};

/// A column that a partial row writes: its SQL name and the value to bind (a null QVariant for NULL).
struct ColumnValue
{
    QString column;
    QVariant value;
};

/// Partial row of `regions`.
struct RegionsCompanion
{
    Value<qint64> id;
    Value<QString> regionName;
    Value<QString> regionCode;

    /// The insert form: required columns first, the rest absent unless given.
    static RegionsCompanion insert(QString regionName, QString regionCode, Value<qint64> id = {});

    using Record = Region;
    static const char* tableName() { return "regions"; }
    QList<ColumnValue> presentColumns() const;
    QStringList missingForInsert() const;
    QString toString() const;
};

/// Partial row of `relationships`.
struct RelationshipsCompanion
{
    Value<qint64> id;
    Value<QString> relationCode;
    Value<QString> relation;

    static RelationshipsCompanion insert(QString relationCode, QString relation, Value<qint64> id = {});

    using Record = Relationship;
    static const char* tableName() { return "relationships"; }
    QList<ColumnValue> presentColumns() const;
    QStringList missingForInsert() const;
    QString toString() const;
};

/// Partial row of `members`.
struct MembersCompanion
{
    Value<qint64> id;
    Value<qint64> memberCode;
    Value<QString> memberName;
    Value<OptionalText> memberFamilyName;
    Value<OptionalText> phoneNumber;
    Value<OptionalText> email;
    Value<OptionalText> address;
    Value<OptionalText> regionCode;
    Value<OptionalText> familyPhotoBase64;

    static MembersCompanion insert(qint64 memberCode, QString memberName);

    using Record = Member;
    static const char* tableName() { return "members"; }
    QList<ColumnValue> presentColumns() const;
    QStringList missingForInsert() const;
    QString toString() const;
};

/// Partial row of `member_families`.
struct MemberFamiliesCompanion
{
    Value<qint64> id;
    Value<qint64> memberId;
    Value<qint64> familyMemberCode;
    Value<QString> familyMemberName;
    Value<OptionalText> dateOfBirth;
    Value<OptionalText> phoneNumber;
    Value<OptionalText> relationCode;

    static MemberFamiliesCompanion insert(qint64 memberId, qint64 familyMemberCode, QString familyMemberName);

    using Record = MemberFamily;
    static const char* tableName() { return "member_families"; }
    QList<ColumnValue> presentColumns() const;
    QStringList missingForInsert() const;
    QString toString() const;
};

/// Which table a record type comes from.
template <typename Record> struct TableOf;
template <> struct TableOf<Region>
{
    static const char* name() { return "regions"; }
};
template <> struct TableOf<Relationship>
{
    static const char* name() { return "relationships"; }
};
template <> struct TableOf<Member>
{
    static const char* name() { return "members"; }
};
template <> struct TableOf<MemberFamily>
{
    static const char* name() { return "member_families"; }
};

// ---- Value text form ----

namespace detail {
inline QString slotText(qint64 v)
{
    return QString::number(v);
}
inline QString slotText(const QString& v)
{
    return v;
}
inline QString slotText(const OptionalText& v)
{
    return optionalToString(v);
}
} // namespace detail

template <typename T> QString Value<T>::toString() const
{
    if (!m_value)
        return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(") + detail::slotText(*m_value) + u')';
}
