/*
 * Turns a partial row into the three things its users need: the columns to write, the required
 * fields still missing, and a text form. One function per table lists its fields once, and the
 * companion's methods each build a fresh Slots from it and take one part. The three results
 * therefore agree on fields and order. The static insert() functions only fill a companion; they
 * write nothing to the database.
 */
#include "database/companions.h"

namespace {

// The overloads are chosen by the type inside Value<T>, so a new slot type needs one here and also
// a detail::slotText() for its text form.
QVariant bindValue(qint64 v)
{
    return QVariant::fromValue(v);
}
QVariant bindValue(const QString& v)
{
    return QVariant(v);
}
// A slot that is present but null gives a null QVariant, which writes NULL. An absent slot never
// gets here, so an update leaves its column as it was.
QVariant bindValue(const OptionalText& v)
{
    return v ? QVariant(*v) : QVariant();
}

// Collects the present slots of a partial row, the missing required ones, and its text form.
class Slots
{
public:
    explicit Slots(const char* type)
        : m_type(QString::fromLatin1(type))
    {
    }

    // Every slot adds to the text, but only a present one becomes a column, and only an absent
    // required one is reported as missing. For RegionsCompanion::insert("North", "N1") the result
    // is two columns, nothing missing, and "RegionsCompanion(id: Value.absent(), regionName:
    // Value(North), regionCode: Value(N1))". Missing slots are named by field, present ones by SQL
    // column.
    template <typename T>
    Slots& slot(const char* field, const char* column, const Value<T>& value, bool required = false)
    {
        // value() dereferences the optional unchecked, so isPresent() has to come first. Presence
        // is all that is tested: an empty string in a required slot counts as given.
        if (value.isPresent())
            m_present.append({QString::fromLatin1(column), bindValue(value.value())});
        else if (required)
            m_missing.append(QString::fromLatin1(field));
        m_text.append(QString::fromLatin1(field) + QStringLiteral(": ") + value.toString());
        return *this;
    }

    QList<ColumnValue> present() const { return m_present; }
    QStringList missing() const { return m_missing; }
    QString text() const { return m_type + u'(' + m_text.join(QStringLiteral(", ")) + u')'; }

private:
    QString m_type;
    QList<ColumnValue> m_present;
    QStringList m_missing;
    QStringList m_text;
};

// The id is not marked as required, here or for the other tables, so an insert may leave it out.
Slots regionSlots(const RegionsCompanion& c)
{
    Slots s("RegionsCompanion");
    s.slot("id", "id", c.id)
        .slot("regionName", "region_name", c.regionName, true)
        .slot("regionCode", "region_code", c.regionCode, true);
    return s;
}

Slots relationshipSlots(const RelationshipsCompanion& c)
{
    Slots s("RelationshipsCompanion");
    s.slot("id", "id", c.id)
        .slot("relationCode", "relation_code", c.relationCode, true)
        .slot("relation", "relation", c.relation, true);
    return s;
}

// Only the code and the name are required; the remaining columns can be absent, which keeps them
// out of the INSERT altogether.
Slots memberSlots(const MembersCompanion& c)
{
    Slots s("MembersCompanion");
    s.slot("id", "id", c.id)
        .slot("memberCode", "member_code", c.memberCode, true)
        .slot("memberName", "member_name", c.memberName, true)
        .slot("memberFamilyName", "member_family_name", c.memberFamilyName)
        .slot("phoneNumber", "phone_number", c.phoneNumber)
        .slot("email", "email", c.email)
        .slot("address", "address", c.address)
        .slot("regionCode", "region_code", c.regionCode)
        .slot("familyPhotoBase64", "family_photo_base64", c.familyPhotoBase64);
    return s;
}

Slots memberFamilySlots(const MemberFamiliesCompanion& c)
{
    Slots s("MemberFamiliesCompanion");
    s.slot("id", "id", c.id)
        .slot("memberId", "member_id", c.memberId, true)
        .slot("familyMemberCode", "family_member_code", c.familyMemberCode, true)
        .slot("familyMemberName", "family_member_name", c.familyMemberName, true)
        .slot("dateOfBirth", "date_of_birth", c.dateOfBirth)
        .slot("phoneNumber", "phone_number", c.phoneNumber)
        .slot("relationCode", "relation_code", c.relationCode);
    return s;
}

} // namespace

RegionsCompanion RegionsCompanion::insert(QString regionName, QString regionCode, Value<qint64> id)
{
    // The values go in the order of the struct's fields, so the id comes first although it is the
    // last parameter. Reordering the fields would silently swap the two texts.
    return {id, std::move(regionName), std::move(regionCode)};
}
QList<ColumnValue> RegionsCompanion::presentColumns() const
{
    return regionSlots(*this).present();
}
QStringList RegionsCompanion::missingForInsert() const
{
    return regionSlots(*this).missing();
}
QString RegionsCompanion::toString() const
{
    return regionSlots(*this).text();
}

RelationshipsCompanion RelationshipsCompanion::insert(QString relationCode, QString relation, Value<qint64> id)
{
    return {id, std::move(relationCode), std::move(relation)};
}
QList<ColumnValue> RelationshipsCompanion::presentColumns() const
{
    return relationshipSlots(*this).present();
}
QStringList RelationshipsCompanion::missingForInsert() const
{
    return relationshipSlots(*this).missing();
}
QString RelationshipsCompanion::toString() const
{
    return relationshipSlots(*this).text();
}

MembersCompanion MembersCompanion::insert(qint64 memberCode, QString memberName)
{
    // Slots not assigned here stay absent, not null. A caller can fill more of them before the row
    // is written.
    MembersCompanion c;
    c.memberCode = memberCode;
    c.memberName = std::move(memberName);
    return c;
}
QList<ColumnValue> MembersCompanion::presentColumns() const
{
    return memberSlots(*this).present();
}
QStringList MembersCompanion::missingForInsert() const
{
    return memberSlots(*this).missing();
}
QString MembersCompanion::toString() const
{
    return memberSlots(*this).text();
}

MemberFamiliesCompanion MemberFamiliesCompanion::insert(
    qint64 memberId, qint64 familyMemberCode, QString familyMemberName)
{
    // memberId and familyMemberCode have the same type, so callers must watch their order;
    // assigning by field name keeps them apart here.
    MemberFamiliesCompanion c;
    c.memberId = memberId;
    c.familyMemberCode = familyMemberCode;
    c.familyMemberName = std::move(familyMemberName);
    return c;
}
QList<ColumnValue> MemberFamiliesCompanion::presentColumns() const
{
    return memberFamilySlots(*this).present();
}
QStringList MemberFamiliesCompanion::missingForInsert() const
{
    return memberFamilySlots(*this).missing();
}
QString MemberFamiliesCompanion::toString() const
{
    return memberFamilySlots(*this).text();
}
