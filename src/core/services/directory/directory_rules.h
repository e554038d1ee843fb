#pragma once

#include "database/records.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppDatabase;
class DbSession;

/// The four tables as one generation reads them: every row, no filter, in the order SQLite returns them.
struct DirectoryData
{
    QList<Member> members;
    QList<MemberFamily> memberFamilies;
    QList<Relationship> relationships;
    QList<Region> regions;
};

/// Which writer asks: the two differ only in the placeholder for a missing relation or date of birth.
enum class DirectoryFormat { Pdf, Html };

/// The two kinds of directory.
enum class DirectoryVariant { WholeOrganization, Regionwise };

/// One chapter of a regionwise directory: a region with members, or the Unassigned members.
struct RegionGroup
{
    /// The region, or nothing for the Unassigned group.
    std::optional<Region> region;
    /// The region's name, or "Unassigned".
    QString title;
    /// The group's members in directory order; never empty.
    QList<Member> members;

    bool isUnassigned() const { return !region.has_value(); }
};

/// One row of a table of contents; `cells()` gives the five column texts in header order.
struct TocRow
{
    int number = 0;
    QString name;
    QString familyName;
    QString phone;
    QString region;

    QStringList cells() const { return {QString::number(number), name, familyName, phone, region}; }
    bool operator==(const TocRow&) const = default;
};

/// The local date and time the directory writers stamp their output with. Tests replace it.
class DirectoryClock
{
public:
    /// The machine's local date and time, or the override's answer while one is set.
    static QDateTime now();
    /// Replaces the clock; an empty function restores the machine's clock.
    static void setOverride(std::function<QDateTime()> clock);
};

/// How both directory writers select, order, group and label the records. Pure functions over plain
/// records (no database access apart from `load`), so the PDF and HTML writers list the same members
/// in the same order under the same headings.
class DirectoryRules
{
public:
    /// Reads members, member_families, relationships and regions (in that order) as one database job.
    static QFuture<DirectoryData> load(AppDatabase& database);
    /// The same reads inside an operation that already holds the database.
    static DirectoryData loadIn(DbSession& session);

    /// Members ordered by name (NameOrder: collation, then code units; identical names keep their
    /// incoming order).
    static QList<Member> directoryOrder(QList<Member> members);
    /// Regions ordered by name, like directoryOrder.
    static QList<Region> regionOrder(QList<Region> regions);

    /// One group per region (region order) that has members whose regionCode equals the region's code
    /// exactly, then "Unassigned" for members with a null or unknown code when there are any.
    /// Members of every group in directory order.
    static QList<RegionGroup> regionGroups(const QList<Member>& members, const QList<Region>& regions);

    /// The member's family rows (matched by the member's id, not its code) by familyMemberCode ascending.
    static QList<MemberFamily> familyOf(const Member& member, const QList<MemberFamily>& families);
    /// Every member id's family rows by familyMemberCode ascending; rows of unknown members stay in it
    /// under their memberId but no member ever asks for them.
    static QHash<qint64, QList<MemberFamily>> familiesByMember(const QList<MemberFamily>& families);

    /// "Oakwood (12)", or "(12)" when the family name is null or empty.
    static QString familyLine(const Member& member);
    /// The name of the first region (table order) with exactly this code; empty for null or unknown.
    static QString regionName(const OptionalText& regionCode, const QList<Region>& regions);
    /// The relation of the first relationship with exactly this code; the code itself when unknown;
    /// for a null code "" (PDF) or "—" (HTML).
    static QString relationLabel(
        const OptionalText& relationCode, const QList<Relationship>& relationships, DirectoryFormat format);
    /// "05-Mar" (English month, no year) for an ISO-8601 date or date-time; "" (PDF) or "—" (HTML)
    /// for null, empty or unreadable text.
    static QString dobShort(const OptionalText& dateOfBirth, DirectoryFormat format);
    /// The placeholder for a missing value: "" (PDF) or "—" (HTML).
    static QString missingPlaceholder(DirectoryFormat format);

    /// The header texts of a table of contents: "#", "Name", "Family Name", "Phone", "Region".
    static QStringList tocHeaders();
    /// The rows of a table of contents: the members in directory order, numbered from 1.
    static QList<TocRow> tocRows(const QList<Member>& members, const QList<Region>& regions);

    /// "All Members (Alphabetical)".
    static QString allMembersTocTitle();
    /// "<group title> — Members" (so "Unassigned — Members" for the Unassigned group).
    static QString groupTocTitle(const RegionGroup& group);
    /// "Member Directory": the title over the cards of the whole-organisation directory.
    static QString memberDirectoryTitle();
    /// "Unassigned".
    static QString unassignedTitle();

    /// The eight-digit file-name stamp "yyyyMMdd".
    static QString fileStamp(const QDateTime& localTime);
    /// "MemberDirectory_yyyyMMdd.pdf" or "RegionwiseDirectory_yyyyMMdd.pdf".
    static QString pdfFileName(DirectoryVariant variant, const QDateTime& localTime);
    /// The HTML base name without extension: the organisation name with each space replaced by "_",
    /// then "_Directory_" or "_RegionwiseDirectory_" and the stamp.
    static QString htmlBaseName(const QString& orgName, DirectoryVariant variant, const QDateTime& localTime);
    /// The HTML footer date "dd MMM yyyy" with the English month abbreviation.
    static QString footerDate(const QDateTime& localTime);
};
