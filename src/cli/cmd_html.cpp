#include "cli/cli_commands.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/directory_html_service.h"
#include "utils/atomic_write.h"

#include <QFileInfo>

int runHtml(CliContext& context)
{
    const DirectoryOptions options = parseDirectoryOptions(context.args, QStringLiteral("FILE.html"));

    const DirectoryVariant variant
        = options.regionwise ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
    const DirectoryData data = DirectoryRules::load(*context.database()).result();
    const QByteArray page = DirectoryHtmlService::buildPage(data, options.orgName, variant, DirectoryClock::now());
    // The same rule as the application's save step, so a script and a person get the same file name.
    const QString path = DirectoryHtmlService::withHtmlExtension(options.output);
    AtomicWrite::write(path, page);
    context.out << "Saved: " << QFileInfo(path).absoluteFilePath() << " (" << data.members.size() << " members, "
                << page.size() << " bytes)\n";
    return ExitCode::ok;
}
