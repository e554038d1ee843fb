#pragma once

#include "services/directory/directory_pdf_service.h"
#include "services/directory/proof_message.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;
class ShareSheet;

/// What a run of proof sheets prints.
struct ProofSheetRequest
{
    QString orgName;
    ProofMessage message;
    /// Only the families with these member codes; nothing: every family.
    std::optional<QSet<qint64>> onlyMemberCodes;
    /// The day from which on the families were chosen as changed, for the page that says none was.
    std::optional<QDate> changedSince = {};
    /// The paper the sheets are laid out for.
    PdfPaper paper = PdfPaper::A4;
};

/// Proof sheets: one sheet per family, in directory order, that shows everything stored for it
/// (member fields, photo, every person of the family, region) with a ruled space beside each field
/// for corrections, under the office's message. A family too large for one page continues on the
/// next under its name and "(continued)".
class ProofSheetService
{
public:
    /// The families the sheets are for: every member, or those whose code is in `only`, in directory
    /// order.
    static QList<Member> families(const QList<Member>& members, const std::optional<QSet<qint64>>& only);
    /// Tells the photo source the order in which the sheets of `families` will ask for photos.
    static void expectPhotos(const PdfDirectoryInput& input, const QList<Member>& families);
    /// One sheet for each of `families` in their order (synchronous; any thread). The photos come from
    /// `input` when a sheet is drawn. Without families, one page says that there are none.
    static PdfDocument build(
        const PdfDirectoryInput& input, const QList<Member>& families, const ProofSheetRequest& request);

    /// "ProofSheets_yyyyMMdd.pdf".
    static QString fileName(const QDateTime& localTime);
    /// The file name of one family's own sheet: "Name - Family name.pdf" made safe for every file
    /// system (no path separators, reserved characters or reserved device names; not hidden; at most
    /// 120 characters before ".pdf") and unique among `taken` (compared without regard to case, for
    /// the file systems that do the same), which receives it.
    static QString familyFileName(const Member& member, QSet<QString>& taken);

    /// Reads the database, lays the sheets out off the calling thread and hands the document to
    /// `shareSheet` under fileName(). Completes with the characters no installed font could show;
    /// any error (database, layout, share) reaches the caller.
    static QCoro::Task<PdfGlyphReport> generate(
        std::shared_ptr<AppDatabase> database, ProofSheetRequest request, ShareSheet& shareSheet);
};
