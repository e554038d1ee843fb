#pragma once

#include "database/records.h"
#include "services/directory/pdf_document.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

/// Fetches a member's photo bytes when the card is drawn (nothing: no photo).
using PdfPhotoFetch = std::function<std::optional<QByteArray>()>;

/// The estimated height already used on the current page of one card section.
struct HeightTracker
{
    double usedHeight = 0;
};

/// A member's card in the printed directory, and the estimate that keeps cards from running over a
/// page end.
class PdfMemberCard
{
public:
    /// The estimate reaching this ends the page.
    static constexpr double pageBreakThreshold = 739.89;

    /// 146 points, plus 26 and 20 per family row when the member has a family.
    static double estimatedHeight(qsizetype familyRows);

    /// The card, preceded by a page break when the tracker has used part of the page and the card's
    /// estimate would take it past the threshold. Updates the tracker (back to 0 once the threshold
    /// is reached). `photo` gives the stored photo's bytes, decoded from Base64, when the card is drawn.
    static QList<PdfBlock> memberCardWithPageBreak(const QList<MemberFamily>& family, const Member& member,
        const PdfPhotoFetch& photo, const QList<Relationship>& relationships, HeightTracker& tracker);

    /// Photo, name, family line, address and contacts, and the family table (rows sorted by code).
    /// A stored picture in another format than JPEG is embedded as a JPEG; one that cannot be read
    /// whole shows the "No Photo" box. A card taller than a page continues its family table on the
    /// next page(s).
    static PdfNodePtr memberCard(QList<MemberFamily> family, const Member& member, const PdfPhotoFetch& photo,
        const QList<Relationship>& relationships);

    /// The 160 × 100 placeholder with "No Photo".
    static PdfNodePtr emptyPhotoBox();

    /// The name of the destination at the top of the member's card (table-of-contents rows link to it).
    static QString destinationOf(const Member& member);

private:
    static PdfNodePtr infoColumn(const Member& member);
    static PdfNodePtr contactRow(const Member& member);
};
