/*
 * Turns database rows into Region, Relationship, Member and MemberFamily records, and those
 * records into readable text, JSON objects and hashes. fromRow picks columns by their SQL names,
 * while toString and toJson write the records' own field names. The helpers at the top keep the
 * treatment of optional text in one place: an absent value becomes the word null in text, a JSON
 * null in an object, and a separate flag in a hash. Nothing here keeps state between calls.
 */
#include "database/records.h"

#include <QJsonValue>

namespace {

// Builds "Type(name: value, name: value)".
class TextForm
{
public:
    explicit TextForm(const char* type)
        : m_text(QString::fromLatin1(type) + u'(')
    {
    }

    // The other overloads turn their value into text and end here. The separator goes before each
    // field but the first, so an id of 3 and a regionName of North give "Region(id: 3, regionName:
    // North)".
    TextForm& field(const char* name, const QString& value)
    {
        if (!m_first)
            m_text += QStringLiteral(", ");
        m_first = false;
        m_text += QString::fromLatin1(name) + QStringLiteral(": ") + value;
        return *this;
    }
    TextForm& field(const char* name, qint64 value) { return field(name, QString::number(value)); }
    TextForm& field(const char* name, const OptionalText& value) { return field(name, optionalToString(value)); }

    // Adds the bracket to a copy, leaving the text being built unclosed.
    QString done() const { return m_text + u')'; }

private:
    QString m_text;
    bool m_first = true;
};

// An absent value becomes an explicit null, so its key stays in the object; an undefined value
// would make QJsonObject drop the key.
QJsonValue json(const OptionalText& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue json(qint64 value)
{
    return QJsonValue(value);
}

// The flag goes in before the text so that an absent value and an empty one feed the hash
// differently.
size_t hashOptional(const OptionalText& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

// Absent text and text that reads "null" come out alike, so the result can't be parsed back
// reliably.
QString optionalToString(const OptionalText& value)
{
    return value ? *value : QStringLiteral("null");
}

// ---- Region ----

QString Region::toString() const
{
    return TextForm("Region").field("id", id).field("regionName", regionName).field("regionCode", regionCode).done();
}

QJsonObject Region::toJson() const
{
    return {{"id", json(id)}, {"regionName", regionName}, {"regionCode", regionCode}};
}

// Values are matched to fields by position: name and code are both text, so swapping them would
// still compile.
Region Region::fromRow(const SqlRow& row)
{
    return {row.requiredInt("id"), row.requiredText("region_name"), row.requiredText("region_code")};
}

// ---- Relationship ----

QString Relationship::toString() const
{
    return TextForm("Relationship")
        .field("id", id)
        .field("relationCode", relationCode)
        .field("relation", relation)
        .done();
}

QJsonObject Relationship::toJson() const
{
    return {{"id", json(id)}, {"relationCode", relationCode}, {"relation", relation}};
}

Relationship Relationship::fromRow(const SqlRow& row)
{
    return {row.requiredInt("id"), row.requiredText("relation_code"), row.requiredText("relation")};
}

// ---- Member ----

QString Member::toString() const
{
    return TextForm("Member")
        .field("id", id)
        .field("memberCode", memberCode)
        .field("memberName", memberName)
        .field("memberFamilyName", memberFamilyName)
        .field("phoneNumber", phoneNumber)
        .field("email", email)
        .field("address", address)
        .field("regionCode", regionCode)
        .field("familyPhotoBase64", familyPhotoBase64)
        .done();
}

QJsonObject Member::toJson() const
{
    return {{"id", json(id)}, {"memberCode", json(memberCode)}, {"memberName", memberName},
        {"memberFamilyName", json(memberFamilyName)}, {"phoneNumber", json(phoneNumber)}, {"email", json(email)},
        {"address", json(address)}, {"regionCode", json(regionCode)}, {"familyPhotoBase64", json(familyPhotoBase64)}};
}

// An absent photo here doesn't prove that the table has none, since selectMembersWithoutPhotos
// passes rows whose photo is always NULL.
Member Member::fromRow(const SqlRow& row)
{
    return {row.requiredInt("id"), row.requiredInt("member_code"), row.requiredText("member_name"),
        row.optionalText("member_family_name"), row.optionalText("phone_number"), row.optionalText("email"),
        row.optionalText("address"), row.optionalText("region_code"), row.optionalText("family_photo_base64")};
}

// ---- MemberFamily ----

QString MemberFamily::toString() const
{
    return TextForm("MemberFamily")
        .field("id", id)
        .field("memberId", memberId)
        .field("familyMemberCode", familyMemberCode)
        .field("familyMemberName", familyMemberName)
        .field("dateOfBirth", dateOfBirth)
        .field("phoneNumber", phoneNumber)
        .field("relationCode", relationCode)
        .done();
}

QJsonObject MemberFamily::toJson() const
{
    return {{"id", json(id)}, {"memberId", json(memberId)}, {"familyMemberCode", json(familyMemberCode)},
        {"familyMemberName", familyMemberName}, {"dateOfBirth", json(dateOfBirth)}, {"phoneNumber", json(phoneNumber)},
        {"relationCode", json(relationCode)}};
}

MemberFamily MemberFamily::fromRow(const SqlRow& row)
{
    return {row.requiredInt("id"), row.requiredInt("member_id"), row.requiredInt("family_member_code"),
        row.requiredText("family_member_name"), row.optionalText("date_of_birth"), row.optionalText("phone_number"),
        row.optionalText("relation_code")};
}

// ---- hashes: every field, in order ----

size_t qHash(const Region& r, size_t seed) noexcept
{
    return qHashMulti(seed, r.id, r.regionName, r.regionCode);
}

size_t qHash(const Relationship& r, size_t seed) noexcept
{
    return qHashMulti(seed, r.id, r.relationCode, r.relation);
}

size_t qHash(const Member& m, size_t seed) noexcept
{
    seed = qHashMulti(seed, m.id, m.memberCode, m.memberName);
    // Each result seeds the next step, so the order counts: the same text as phone number or as
    // email leads to different input. The photo is hashed in full, so the cost grows with its
    // length.
    for (const OptionalText* field :
        {&m.memberFamilyName, &m.phoneNumber, &m.email, &m.address, &m.regionCode, &m.familyPhotoBase64})
        seed = hashOptional(*field, seed);
    return seed;
}

size_t qHash(const MemberFamily& f, size_t seed) noexcept
{
    seed = qHashMulti(seed, f.id, f.memberId, f.familyMemberCode, f.familyMemberName);
    // Chained as for Member, with the required fields already mixed into the seed.
    for (const OptionalText* field : {&f.dateOfBirth, &f.phoneNumber, &f.relationCode})
        seed = hashOptional(*field, seed);
    return seed;
}
