#include "cli/cli_commands.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/pdf_fonts.h"
#include "utils/atomic_write.h"

#include <QFileInfo>

#include <malloc.h>

int runPdf(CliContext& context)
{
    const DirectoryOptions options = parseDirectoryOptions(context.args, QStringLiteral("FILE.pdf"));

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

    AtomicWrite::write(options.output, [&document](QIODevice& out) { document.write(out); });
    context.out << QFileInfo(options.output).fileName() << ": " << document.pageCount() << " pages, "
                << QFileInfo(options.output).size() << " bytes\n";
    return ExitCode::ok;
}
