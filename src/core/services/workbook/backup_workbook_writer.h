#pragma once

#include "database/records.h"

#include <QByteArray>
#include <QHash>
#include <QList>

/// The content of a backup workbook: every record of the four tables (photos are never written).
struct BackupContent
{
    QList<Region> regions;
    QList<Relationship> relationships;
    QList<Member> members;
    QList<MemberFamily> memberFamilies;
    /// Member code by member id, for the family rows; a family whose member is gone gets 0.
    QHash<qint64, qint64> memberCodeById;
};

/// Encodes backup content as an .xlsx workbook: the sheets "Regions", "Relationships", "Members" and
/// "MemberFamilies" in this order, each with its header row, ids and codes as number cells, the rest
/// as text cells. CPU-bound: run it off the UI thread.
class BackupWorkbookWriter
{
public:
    /// The bytes of the workbook file. Throws KinfolioError when the writer fails.
    static QByteArray encode(const BackupContent& content);
};
