#pragma once

#include "database/records.h"
#include "services/directory/pdf_document.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

/// Fetches a member's photo bytes when the card is drawn (nothing: no photo).
using PdfPhotoFetch = std::function<std::optional<QByteArray>()>;

/// A member's card in the printed directory.
class PdfMemberCard
{
public:
    /// The card as a block of a flowing section: placed by its measured height, it moves whole to the
    /// next page when it does not fit in what is left of one; its destination is the card's top.
    /// A non-empty `mark` ("New") is shown above the name. On a `narrow` page (one that holds little
    /// text across: a booklet's, large print) the family table gives its phone column more room.
    static PdfBlock memberCardBlock(const QList<MemberFamily>& family, const Member& member, const PdfPhotoFetch& photo,
        const QList<Relationship>& relationships, const QString& mark = {}, bool narrow = false);

    /// Photo, name, family line, address and contacts, and the family table (rows sorted by code).
    /// A stored picture in another format than JPEG is embedded as a JPEG; one that cannot be read
    /// whole shows the "No Photo" box. A card taller than a page continues its family table on the
    /// next page(s) under the member's name and "(continued)".
    static PdfNodePtr memberCard(QList<MemberFamily> family, const Member& member, const PdfPhotoFetch& photo,
        const QList<Relationship>& relationships, const QString& mark = {}, bool narrow = false);
    /// The small badge that marks a card ("New"): white bold text on the accent.
    static PdfNodePtr markBadge(const QString& text);

    /// The 160 × 100 placeholder with "No Photo".
    static PdfNodePtr emptyPhotoBox();
    /// The card's 160 × 100 photo, fetched only when it is drawn: the JPEG as stored (other pictures
    /// turned into one), or the "No Photo" box when there is none or it cannot be shown. A photo is a
    /// figure of the document's structure with `description` as its alternative text.
    static PdfNodePtr photoBox(PdfPhotoFetch photo, const QString& description);
    /// The alternative text of a member's photo: "Family photo of" and the member's name.
    static QString photoDescription(const Member& member);

    /// The name of the destination at the top of the member's card (table-of-contents rows link to it).
    static QString destinationOf(const Member& member);

private:
    static PdfNodePtr infoColumn(const Member& member, const QString& mark);
    static PdfNodePtr contactRow(const Member& member);
};
