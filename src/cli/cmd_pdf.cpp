#include "cli/cli_commands.h"

#include "database/app_database.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/pdf_fonts.h"
#include "state/settings_file_store.h"
#include "state/settings_notifier.h"
#include "utils/kinfolio_error.h"

#include <QFileInfo>
#include <QSaveFile>

#include <malloc.h>

namespace {

// The organisation name the application would print: the saved one, else the default.
QString savedOrgName()
{
    SettingsFileStore store;
    SettingsNotifier settings(store);
    settings.build();
    return settings.current().orgName;
}

} // namespace

int runPdf(CliContext& context)
{
    bool regionwise = false;
    std::optional<QString> orgName;
    std::optional<QString> output;
    QStringList args = context.args;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--regionwise")) {
            regionwise = true;
        } else if (arg == QLatin1String("--org")) {
            if (args.isEmpty())
                throw CliUsageError{QStringLiteral("--org needs a name")};
            orgName = args.takeFirst();
        } else if (arg == QLatin1String("-o")) {
            if (args.isEmpty())
                throw CliUsageError{QStringLiteral("-o needs a file name")};
            output = args.takeFirst();
        } else {
            throw CliUsageError{QStringLiteral("unknown argument %1").arg(arg)};
        }
    }
    if (!output)
        throw CliUsageError{QStringLiteral("no output file given (-o FILE.pdf)")};
    if (!orgName)
        orgName = savedOrgName();

    // A directory passes hundreds of megabytes through short-lived buffers (photo batches, page
    // streams). By default the allocator hands freed memory back to the system after each one and
    // faults it in again for the next, which costs a quarter of the run; this process ends right
    // after the command, so it may keep what it freed.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    const DirectoryVariant variant = regionwise ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
    PdfFonts::loadFonts();
    const PdfDirectoryInput input = DirectoryPdfService::load(context.database()).result();
    PdfDocument document = DirectoryPdfService::build(input, variant, *orgName);

    // Written next to the target and moved over it at the end: a failed run leaves an existing file
    // as it was.
    QSaveFile file(*output);
    if (!file.open(QIODevice::WriteOnly))
        throw KinfolioError(QStringLiteral("cannot write %1: %2").arg(*output, file.errorString()));
    document.write(file);
    if (!file.commit())
        throw KinfolioError(QStringLiteral("cannot write %1: %2").arg(*output, file.errorString()));
    context.out << QFileInfo(*output).fileName() << ": " << document.pageCount() << " pages, "
                << QFileInfo(*output).size() << " bytes\n";
    return ExitCode::ok;
}
