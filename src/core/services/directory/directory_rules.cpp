/*
 * Turns plain database records into the ordered, grouped and labelled data that the directory
 * writers print. Rows enter through load or loadIn as one DirectoryData; the ordering functions
 * feed regionGroups and tocRows, and the label functions turn single fields into display text.
 * Apart from the reads, the functions work on their arguments alone. The only shared state is the
 * clock override, which a mutex guards. Callers take a time from DirectoryClock and pass it to the
 * file-name and footer functions, so one reading can serve a whole document.
 */
#include "services/directory/directory_rules.h"

#include "database/app_database.h"
#include "utils/name_order.h"

#include <QLocale>
#include <QMutex>
#include <QSet>

#include <algorithm>

namespace {

QMutex s_clockMutex;
std::function<QDateTime()> s_clockOverride;

const QString s_emDash = QStringLiteral("\u2014");

// An empty view passes, so callers hand in slices whose length is already checked.
bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// An ISO-8601 calendar date ("yyyy-MM-dd"), optionally followed by a time ("T" or a space, then
// hh:mm[:ss[.fff]] with an optional zone). Only the date part matters for the directory; the time is
// checked so that text which merely starts with a date is not taken for one.
std::optional<QDate> parseIsoDate(const QString& text)
{
    const QString t = text.trimmed();
    // The length test must come first: it is what keeps the reads at positions 4 and 7 inside the
    // text.
    if (t.size() < 10 || t.at(4) != u'-' || t.at(7) != u'-')
        return std::nullopt;
    // Checked before toInt, which would also take a sign or a space: "+5" would pass as month 5.
    if (!isAsciiDigits(QStringView(t).mid(0, 4)) || !isAsciiDigits(QStringView(t).mid(5, 2))
        || !isAsciiDigits(QStringView(t).mid(8, 2)))
        return std::nullopt;
    // The calendar check happens here: 30 February has the right shape but gives an invalid date.
    const QDate date(t.mid(0, 4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (t.size() == 10)
        return date;
    if (t.at(10) != u'T' && t.at(10) != u' ')
        return std::nullopt;
    // Works on a copy so that both separators go through the same parser. The parsed value serves
    // only as a validity test; the date returned is the one written in the text, so a zone such as
    // "Z" never moves a birthday to the neighbouring day.
    QString isoDateTime = t;
    isoDateTime[10] = u'T';
    if (!QDateTime::fromString(isoDateTime, Qt::ISODateWithMs).isValid())
        return std::nullopt;
    return date;
}

} // namespace

QDateTime DirectoryClock::now()
{
    // The lock is held while the override runs, so an override must not call now() or
    // setOverride() itself: the mutex is not recursive and the thread would wait for itself.
    QMutexLocker lock(&s_clockMutex);
    return s_clockOverride ? s_clockOverride() : QDateTime::currentDateTime();
}

void DirectoryClock::setOverride(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&s_clockMutex);
    s_clockOverride = std::move(clock);
}

QFuture<DirectoryData> DirectoryRules::load(AppDatabase& database)
{
    return database.run([](DbSession& session) { return loadIn(session); });
}

DirectoryData DirectoryRules::loadIn(DbSession& session)
{
    // DirectorySource::loadWithoutPhotosIn fills the same structure but leaves the photo texts
    // out.
    DirectoryData data;
    data.members = session.select<Member>();
    data.memberFamilies = session.select<MemberFamily>();
    data.relationships = session.select<Relationship>();
    data.regions = session.select<Region>();
    return data;
}

QList<Member> DirectoryRules::directoryOrder(QList<Member> members)
{
    return NameOrder::sorted(std::move(members), [](const Member& m) -> const QString& { return m.memberName; });
}

QList<Region> DirectoryRules::regionOrder(QList<Region> regions)
{
    return NameOrder::sorted(std::move(regions), [](const Region& r) -> const QString& { return r.regionName; });
}

// With regions A and B and members Ann (code A), Bob (no code) and Cy (code Z), the result is A
// with Ann, then Unassigned with Bob and Cy; B has no members and gets no group.
QList<RegionGroup> DirectoryRules::regionGroups(const QList<Member>& members, const QList<Region>& regions)
{
    const QList<Member> ordered = directoryOrder(members);
    const QList<Region> orderedRegions = regionOrder(regions);

    QHash<QString, QList<Member>> byCode;
    QList<Member> unassigned;
    QSet<QString> knownCodes;
    // Collected first so that a member with an unknown code goes to Unassigned. Filed under that
    // code instead, the member would vanish, because the loop over the regions would never look it
    // up.
    for (const Region& region : regions)
        knownCodes.insert(region.regionCode);
    // Walking the sorted list fills each group in directory order, so no group needs sorting
    // again.
    for (const Member& member : ordered) {
        if (member.regionCode && knownCodes.contains(*member.regionCode))
            byCode[*member.regionCode].append(member);
        else
            unassigned.append(member);
    }

    QList<RegionGroup> groups;
    for (const Region& region : orderedRegions) {
        // Two regions may share a code; each then lists the same members, as each would on its own.
        const auto it = byCode.constFind(region.regionCode);
        if (it == byCode.cend() || it->isEmpty())
            continue;
        groups.append({region, region.regionName, *it});
    }
    if (!unassigned.isEmpty())
        groups.append({std::nullopt, unassignedTitle(), unassigned});
    return groups;
}

QList<MemberFamily> DirectoryRules::familyOf(const Member& member, const QList<MemberFamily>& families)
{
    QList<MemberFamily> family;
    for (const MemberFamily& row : families)
        if (row.memberId == member.id)
            family.append(row);
    // std::sort is not stable: rows with equal codes may come out in any order.
    std::sort(family.begin(), family.end(),
        [](const MemberFamily& a, const MemberFamily& b) { return a.familyMemberCode < b.familyMemberCode; });
    return family;
}

// Indexes all rows in one pass, where familyOf scans the whole list for each member; better suited
// to drawing many cards.
QHash<qint64, QList<MemberFamily>> DirectoryRules::familiesByMember(const QList<MemberFamily>& families)
{
    QHash<qint64, QList<MemberFamily>> byMember;
    for (const MemberFamily& row : families)
        byMember[row.memberId].append(row);
    for (auto& family : byMember)
        std::sort(family.begin(), family.end(),
            [](const MemberFamily& a, const MemberFamily& b) { return a.familyMemberCode < b.familyMemberCode; });
    return byMember;
}

QString DirectoryRules::familyLine(const Member& member)
{
    const QString code = QString::number(member.memberCode);
    if (member.memberFamilyName && !member.memberFamilyName->isEmpty())
        return *member.memberFamilyName + QStringLiteral(" (") + code + u')';
    return u'(' + code + u')';
}

QString DirectoryRules::regionName(const OptionalText& regionCode, const QList<Region>& regions)
{
    if (!regionCode)
        return {};
    // When regions share a code, the first in the given list wins here, while regionGroups lists
    // the member under each of them.
    for (const Region& region : regions)
        if (region.regionCode == *regionCode)
            return region.regionName;
    return {};
}

QString DirectoryRules::relationLabel(
    const OptionalText& relationCode, const QList<Relationship>& relationships, DirectoryFormat format)
{
    if (!relationCode)
        return missingPlaceholder(format);
    for (const Relationship& relationship : relationships)
        if (relationship.relationCode == *relationCode)
            return relationship.relation;
    // An unknown code is shown as it is, so the reader still sees what was stored; only a null
    // code gets the placeholder.
    return *relationCode;
}

QString DirectoryRules::dobShort(const OptionalText& dateOfBirth, DirectoryFormat format)
{
    if (!dateOfBirth || dateOfBirth->isEmpty())
        return missingPlaceholder(format);
    // Unpadded text such as "1980-3-5" has 8 characters, fails the length test and ends as the
    // placeholder.
    const std::optional<QDate> date = parseIsoDate(*dateOfBirth);
    if (!date)
        return missingPlaceholder(format);
    // The C locale gives the English month abbreviations whatever the user's settings are.
    return QLocale::c().toString(*date, QStringLiteral("dd-MMM"));
}

QString DirectoryRules::missingPlaceholder(DirectoryFormat format)
{
    return format == DirectoryFormat::Html ? s_emDash : QString();
}

QStringList DirectoryRules::tocHeaders()
{
    return {QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Family Name"), QStringLiteral("Phone"),
        QStringLiteral("Region")};
}

QList<TocRow> DirectoryRules::tocRows(const QList<Member>& members, const QList<Region>& regions)
{
    // Sorted here, so callers may pass members in any order; the numbers follow the sorted order
    // and restart at 1 with each call.
    const QList<Member> ordered = directoryOrder(members);
    QList<TocRow> rows;
    rows.reserve(ordered.size());
    int number = 0;
    for (const Member& member : ordered)
        rows.append({++number, member.memberName, member.memberFamilyName.value_or(QString()),
            member.phoneNumber.value_or(QString()), regionName(member.regionCode, regions)});
    return rows;
}

QString DirectoryRules::allMembersTocTitle()
{
    return QStringLiteral("All Members (Alphabetical)");
}

QString DirectoryRules::groupTocTitle(const RegionGroup& group)
{
    return group.title + QStringLiteral(" \u2014 Members");
}

QString DirectoryRules::memberDirectoryTitle()
{
    return QStringLiteral("Member Directory");
}

QString DirectoryRules::unassignedTitle()
{
    return QStringLiteral("Unassigned");
}

QString DirectoryRules::fileStamp(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyyMMdd"));
}

QString DirectoryRules::pdfFileName(DirectoryVariant variant, const QDateTime& localTime)
{
    const QString prefix = variant == DirectoryVariant::WholeOrganization ? QStringLiteral("MemberDirectory_")
                                                                          : QStringLiteral("RegionwiseDirectory_");
    return prefix + fileStamp(localTime) + QStringLiteral(".pdf");
}

QString DirectoryRules::htmlBaseName(const QString& orgName, DirectoryVariant variant, const QDateTime& localTime)
{
    // A name any web server takes as it is: ASCII letters and digits, '-' and '.', "and" for '&',
    // accents dropped (é → e), '_' for anything else (a space included).
    QString name;
    // Decomposition splits "é" into "e" and a combining mark, so "Café & Co." becomes
    // "Cafe_and_Co." before the suffix. The loop sees UTF-16 units: a character stored as a
    // surrogate pair gives two underscores.
    for (const QChar c : orgName.normalized(QString::NormalizationForm_KD)) {
        // Must come before the final else, which would turn each split-off accent into an
        // underscore.
        if (c.isMark())
            continue;
        if (c == u'&')
            name += QStringLiteral("and");
        else if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'.')
            name += c;
        else
            name += u'_';
    }
    name += variant == DirectoryVariant::WholeOrganization ? QStringLiteral("_Directory_")
                                                           : QStringLiteral("_RegionwiseDirectory_");
    return name + fileStamp(localTime);
}

QString DirectoryRules::footerDate(const QDateTime& localTime)
{
    // The C locale keeps the month in English, as in dobShort; the date is taken as passed,
    // without a zone conversion.
    return QLocale::c().toString(localTime.date(), QStringLiteral("dd MMM yyyy"));
}
