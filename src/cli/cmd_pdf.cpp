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

int runPdf(CliContext& context)
{
    const DirectoryOptions options = readDirectoryOptions(context);

    // A directory passes hundreds of megabytes through short-lived buffers (photo batches, page
    // streams). By default the allocator hands freed memory back to the system after each one and
    // faults it in again for the next, which costs a quarter of the run; this process ends right
    // after the command, so it may keep what it freed.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    const DirectoryVariant variant
        = options.regionwise ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
    PdfFonts::loadFonts();
    const PdfDirectoryInput input = DirectoryPdfService::load(context.database()).result();
    PdfDocument document = DirectoryPdfService::build(input, variant, options.orgName);

    // Saved as the application saves it: handed to a share sheet under the application's file name,
    // which the command line's dialogs answer with the file from -o. The document streams into the
    // file as it is laid out, so the run holds no copy of the whole PDF.
    CliFileDialogs dialogs(options.output);
    CliShareSheet sheet(dialogs);
    Kinfolio::waitFor(sheet.shareWritten([&document](QIODevice& out) { document.write(out); },
        DirectoryRules::pdfFileName(variant, DirectoryClock::now())));
    reportSaved(context, sheet.savedPath().value(), QStringLiteral("%1 pages").arg(document.pageCount()));
    return ExitCode::ok;
}

} // namespace

CliCommand pdfCommand()
{
    return {QStringLiteral("pdf"), QStringLiteral("Write the printed directory (A4 PDF)."),
        directoryOptions(QStringLiteral("FILE.pdf")), {}, runPdf,
        QStringLiteral("The directory has a front page, tables of contents, the member cards and two notes pages. "
                       "A failed run leaves an existing file as it was.")};
}
