#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"
#include "cli/cli_share_sheet.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/pdf_fonts.h"
#include "utils/wait_for.h"

#include <malloc.h>

namespace {

const QString s_largePrintLayout = QStringLiteral(", one family per half page");

const CliOption& bookletOption()
{
    static const CliOption option{{QStringLiteral("booklet")}, {},
        QStringLiteral("half-size pages two to a sheet side, to print double-sided (flip on the short edge) and "
                       "fold: A5 on A4, half-letter on Letter")};
    return option;
}

const CliOption& supplementOption()
{
    static const CliOption option{{QStringLiteral("supplement")}, {},
        QStringLiteral("only the families added or changed since the last printed directory, and those removed")};
    return option;
}

PdfPrintFormat readPrintFormat(const CliContext& context)
{
    PdfPrintFormat format;
    format.paper = paperIn(context);
    format.booklet = bookletOption().isSetIn(context);
    format.largePrint = largePrintOption(s_largePrintLayout).isSetIn(context);
    return format;
}

int runPdf(CliContext& context)
{
    const DirectoryOptions options = readDirectoryOptions(context);
    const PdfPrintFormat format = readPrintFormat(context);
    const bool supplement = supplementOption().isSetIn(context);
    if (supplement && options.regionwise)
        throw CliUsageError{QStringLiteral("--supplement lists the families in one list: leave out --regionwise")};

    // A directory passes hundreds of megabytes through short-lived buffers (photo batches, page
    // streams). By default the allocator hands freed memory back to the system after each one and
    // faults it in again for the next, which costs a quarter of the run; this process ends right
    // after the command, so it may keep what it freed.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    const DirectoryVariant variant
        = options.regionwise ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
    PdfFonts::loadFonts();
    const PdfDirectoryInput input = DirectoryPdfService::load(context.database(), supplement).result();
    PdfDocument document = supplement ? DirectoryPdfService::buildSupplement(input, options.orgName, format)
                                      : DirectoryPdfService::build(input, variant, options.orgName, format);
    const QString fileName = supplement ? DirectoryPdfService::supplementFileName(DirectoryClock::now())
                                        : DirectoryRules::pdfFileName(variant, DirectoryClock::now());

    // Saved as the application saves it: handed to a share sheet under the application's file name,
    // which the command line's dialogs answer with the file from -o. The document streams into the
    // file as it is laid out, so the run holds no copy of the whole PDF.
    CliFileDialogs dialogs(options.output);
    CliShareSheet sheet(dialogs);
    // The edition goes into the database on its worker while the document is written (the disk's
    // flush of that write is then no longer on the way); a document that cannot be saved takes it back.
    // It keeps the digests of the photos the document shows, taken as they are read: it is queued
    // behind the reads of the last photos (a supplement's are all known from the load).
    std::optional<QFuture<qint64>> recording;
    const auto startRecording = [&] {
        recording = DirectoryEditions::record(context.database(), DirectoryEditions::pdfKind(),
            supplement ? DirectoryPdfService::supplementVariant() : DirectoryPdfService::editionVariant(variant),
            [&input] { return input.familiesShown(); });
    };
    if (supplement || !input.photos)
        startRecording();
    else
        input.photos->whenLastReadQueued(startRecording);
    try {
        Kinfolio::waitFor(sheet.shareWritten([&document](QIODevice& out) { document.write(out); }, fileName));
    } catch (...) {
        try {
            if (recording)
                DirectoryEditions::forget(context.database(), recording->result()).waitForFinished();
        } catch (...) {
            // Not recorded in the first place.
        }
        throw;
    }
    if (!recording)
        startRecording();
    QString pages = QStringLiteral("%1 pages").arg(document.pageCount());
    if (format.booklet)
        pages += QStringLiteral(" on %1 sheets").arg(document.pageCount() / 4);
    reportSaved(context, sheet.savedPath().value(), pages);
    if (!document.glyphReport().isEmpty())
        context.err << "warning: " << document.glyphReport().message(20) << "\n";
    Kinfolio::waitFor(DirectoryEditions::finishRecording(*recording));

    return ExitCode::ok;
}

} // namespace

CliCommand pdfCommand()
{
    return {QStringLiteral("pdf"), QStringLiteral("Write the printed directory (PDF)."),
        directoryOptions(QStringLiteral("FILE.pdf"),
            {paperOption(), bookletOption(), largePrintOption(s_largePrintLayout), supplementOption()}),
        {}, runPdf,
        QStringLiteral("The directory has a front page, tables of contents, the member cards and two notes pages. "
                       "A failed run leaves an existing file as it was.\n\n"
                       "A booklet has its pages in the order a folded booklet reads: print it on both sides of "
                       "the paper, flipping on the short edge, and fold the stack in the middle. Its page count "
                       "is made a multiple of four with notes pages, and the back of its front page says how "
                       "to print it. A booklet has no bookmarks or links.\n\n"
                       "Each directory made is recorded in the database as an edition. The front page says the "
                       "day it was made; the cards of families added since the last printed directory are "
                       "marked New. A supplement holds only the families added or changed since then, and a "
                       "list of the families removed.")};
}
