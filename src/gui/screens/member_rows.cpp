/*
 * Words a member's row and tests a member against a search text, straight from the records passed
 * in and with no state between calls. subtitle() builds its middle part with regionLabel().
 * matches() looks at the member's own fields and not at these texts, so searching for a region's
 * name finds nobody by their region.
 */
#include "screens/member_rows.h"

namespace MemberRows {

namespace {
const QString separator = QStringLiteral("  \u2022  ");
}

QString regionLabel(const OptionalText& code, const QList<Region>& regions)
{
    if (!code)
        return QStringLiteral("\u2013");
    for (const Region& region : regions) {
        if (region.regionCode == *code)
            return region.regionName + QStringLiteral(" (") + region.regionCode + u')';
    }
    return *code;
}

QString title(const Member& member)
{
    if (!member.memberFamilyName)
        return member.memberName;
    return member.memberName + QStringLiteral(" (") + *member.memberFamilyName + u')';
}

QString subtitle(const Member& member, const QList<Region>& regions)
{
    QString text = QStringLiteral("Code: ") + QString::number(member.memberCode) + separator
        + regionLabel(member.regionCode, regions);
    if (member.phoneNumber)
        text += separator + *member.phoneNumber;
    return text;
}

bool matches(const Member& member, const QString& query)
{
    // An empty query is contained in every name, so it matches every member.
    if (member.memberName.toLower().contains(query))
        return true;
    if (member.memberFamilyName && member.memberFamilyName->toLower().contains(query))
        return true;
    // Part of the number is enough: "2" finds the codes 12 and 120.
    if (QString::number(member.memberCode).contains(query))
        return true;
    // The phone number is matched as stored: digits and signs have no case.
    return member.phoneNumber && member.phoneNumber->contains(query);
}

} // namespace MemberRows
