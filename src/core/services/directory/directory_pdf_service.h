#pragma once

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
};

/// A laid-out directory: the PDF and what the layout found it could not show.
struct PdfRendering
{
    QByteArray bytes;
    PdfGlyphReport glyphs;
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
    static QCoro::Task<PdfGlyphReport> generate(std::shared_ptr<AppDatabase> database, QString orgName,
        DirectoryVariant variant, ShareSheet& shareSheet, PdfPrintFormat format = {});

    /// Reads the database on its worker and lays out and serialises the document on a pool thread.
    static QFuture<PdfRendering> loadAndRender(const std::shared_ptr<AppDatabase>& database, const QString& orgName,
        DirectoryVariant variant, PdfPrintFormat format = {});
    /// Reads the four tables as one database job (members, member_families, relationships, regions),
    /// all but the photos, which the returned source reads from `database` while the cards are drawn:
    /// the photos of a large organisation would otherwise fill the memory.
    static QFuture<PdfDirectoryInput> load(const std::shared_ptr<AppDatabase>& database);

    /// Lays out the document (synchronous; any thread). Throws KinfolioError when a card cannot be placed.
    static PdfDocument build(
        const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format = {});
    /// Lays out and serialises the document to bytes (synchronous; any thread).
    static QByteArray render(
        const PdfDirectoryInput& input, DirectoryVariant variant, const QString& orgName, PdfPrintFormat format = {});

    /// The line on the back of a booklet's front page that says how to print it.
    static QString bookletHint(PdfPaper paper);

private:
    static void addFrontPage(PdfDocument& document, const QString& orgName);
    static void addRegionSeparatorPage(PdfDocument& document, const QString& title, const QString& orgName);
    static QList<PdfBlock> tableOfContents(
        const QList<Member>& members, const QList<Region>& regions, const QString& title, const QList<int>& flex);
    static QList<PdfBlock> memberCards(const QList<Member>& members, const PdfDirectoryInput& input,
        const QHash<qint64, QList<MemberFamily>>& families);
    static PdfPhotoFetch photoOf(const Member& member, const PdfDirectoryInput& input);
    static void addNotesPages(PdfDocument& document);
    static PdfNodePtr notesPage(double width, double height);
};
