#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/directory_html_service.h"
#include "utils/wait_for.h"

namespace {

int runHtml(CliContext& context)
{
    const DirectoryOptions options = readDirectoryOptions(context);
    // Saved as the application saves it: the service asks the file dialogs, which the command line
    // answers with the file from -o.
    CliFileDialogs dialogs(options.output);
    const std::optional<QString> path = Kinfolio::waitFor(options.regionwise
            ? DirectoryHtmlService::generateRegionwise(context.database(), options.orgName, dialogs)
            : DirectoryHtmlService::generateWholeOrganization(context.database(), options.orgName, dialogs));
    reportSaved(context, path.value());
    return ExitCode::ok;
}

} // namespace

CliCommand htmlCommand()
{
    return {QStringLiteral("html"),
        QStringLiteral("Write the directory as one self-contained web page with live search."),
        directoryOptions(QStringLiteral("FILE.html")), {}, runHtml,
        QStringLiteral("The photos are embedded in the page. A failed run leaves an existing file as it was.")};
}
