#pragma once

#include "services/directory/directory_editions.h"
#include "services/directory/directory_rules.h"
#include "services/directory/directory_source.h"
#include "services/directory/pdf_document.h"
#include "services/directory/pdf_format.h"
#include "services/directory/pdf_member_card.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <memory>

class AppDatabase;
class QIODevice;
class ShareSheet;

/// What the PDF writer reads: the four tables and where the members' photos come from.
struct PdfDirectoryInput
{
    /// The rows; the members' familyPhotoBase64 is only used when there is no photo source.
    DirectoryData data;
    /// Gives each photo when its card is drawn; null: the photos are the members' own Base64 texts.
    std::shared_ptr<PhotoSource> photos;
    /// The families as they stand (what the edition made of them records).
    QList<EditionFamily> families;
    /// The last printed edition with the families it showed; nothing before the first.
    std::optional<Edition> lastPrinted;

    /// The families with the digests of the photos read so far (those of `families`, or the photo
    /// source's): what an edition of the directory drawn from this input records.
    QList<EditionFamily> familiesShown() const;
};

/// A laid-out directory: the PDF and what the layout found it could not show.
struct PdfRendering
{
    QByteArray bytes;
    PdfGlyphReport glyphs;
    QList<EditionFamily> families; ///< the families the document shows
};

/// The printed directory: a PDF of the whole organisation or region by region, with a front page,
/// tables of contents, member cards and two notes pages, on A4 or Letter pages, or as a booklet of
/// half-size pages imposed on those sheets, in normal or large print (see PdfPrintFormat).
class DirectoryPdfService
{
public:
    /// Reads the database, lays out the directory of `variant` off the calling thread and hands it as
    /// "MemberDirectory_yyyyMMdd.pdf" or "RegionwiseDirectory_yyyyMMdd.pdf" to `shareSheet`. Completes
    /// when the share sheet returns, with the characters the installed fonts could not show (the
    /// document is made all the same); any error (database, layout, share) reaches the caller.
    /// Once shared, the directory is recorded as an edition. The front page says "As of" the day it is
    /// made, and the cards of families added since the last printed edition carry a "New" mark that the
    /// front page explains.
    static QCoro::Task<PdfGlyphReport> generate(std::shared_ptr<AppDatabase> database, QString orgName,
        DirectoryVariant variant, ShareSheet& shareSheet, PdfPrintFormat format = {});
    /// The same for the supplement ("Supplement_yyyyMMdd.pdf"; see buildSupplement).
    static QCoro::Task<PdfGlyphReport> generateSupplement(
        std::shared_ptr<AppDatabase> database, QString orgName, ShareSheet& shareSheet, PdfPrintFormat format = {});

    /// Reads the database on its worker and lays out and serialises the document on a pool thread.
    static QFuture<PdfRendering> loadAndRender(const std::shared_ptr<AppDatabase>& database, const QString& orgName,
        DirectoryVariant variant, PdfPrintFormat format = {});
    /// The same for the supplement.
    static QFuture<PdfRendering> loadAndRenderSupplement(
        const std::shared_ptr<AppDatabase>& database, const QString& orgName, PdfPrintFormat format = {});
    /// Reads the four tables as one database job (members, member_families, relationships, regions),
    /// all but the photos, which the returned source reads from `database` while the cards are drawn:
    /// the photos of a large organisation would otherwise fill the memory. With them, the families as
    /// they stand and the last printed edition. With `digestEveryPhoto` (a supplement, which compares
    /// the photos of every family with the last edition's) the families come with their photos'
    /// digests, at the cost of reading every photo once more; otherwise the photo source takes them as
    /// the cards are drawn.
    static QFuture<PdfDirectoryInput> load(const std::shared_ptr<AppDatabase>& database, bool digestEveryPhoto = false);

    /// Lays out the document (synchronous; any thread). Throws KinfolioError when a card cannot be placed.
    static PdfDocument build(
        const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format = {});
    /// Lays out and serialises the document to bytes (synchronous; any thread).
    static QByteArray render(
        const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format = {});

    /// The supplement to the last printed edition: a front page, the cards of the families added or
    /// changed since (marked "New" or "Changed"), and the list of the families removed since. Throws
    /// KinfolioError when no directory has been printed yet.
    static PdfDocument buildSupplement(
        const PdfDirectoryInput& input, const QString& orgName, PdfPrintFormat format = {});
    /// The edition's variant name of a directory ("whole", "regionwise"; "supplement").
    static QString editionVariant(DirectoryVariant variant);
    static QString supplementVariant() { return QStringLiteral("supplement"); }
    /// The supplement's file name: "Supplement_yyyyMMdd.pdf".
    static QString supplementFileName(const QDateTime& when)
    {
        return QStringLiteral("Supplement_%1.pdf").arg(when.toString(QStringLiteral("yyyyMMdd")));
    }
    /// The mark on the card of a family added since the last printed edition, and on a changed one.
    static QString newMark() { return QStringLiteral("New"); }
    static QString changedMark() { return QStringLiteral("Changed"); }

    /// The line on the back of a booklet's front page that says how to print it.
    static QString bookletHint(PdfPaper paper);

private:
    static void addFrontPage(PdfDocument& document, const QString& orgName, const QDateTime& asOf,
        const std::optional<QDateTime>& marksSince);
    static void addBookletPages(PdfDocument& document, const PdfPrintFormat& format);
    static void addRegionSeparatorPage(PdfDocument& document, const QString& title, const QString& orgName);
    static QList<PdfBlock> tableOfContents(
        const QList<Member>& members, const QList<Region>& regions, const QString& title, const QList<int>& flex);
    static QList<PdfBlock> memberCards(const QList<Member>& members, const PdfDirectoryInput& input,
        const QHash<qint64, QList<MemberFamily>>& families, const QHash<qint64, QString>& marks, bool narrow);
    static PdfPhotoFetch photoOf(const Member& member, const PdfDirectoryInput& input);
    static void addNotesPages(PdfDocument& document);
    static PdfNodePtr notesPage(double width, double height);
};
