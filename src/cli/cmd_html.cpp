#include "cli/cli_commands.h"

#include "database/app_database.h"
#include "services/directory/directory_html_service.h"
#include "state/settings_file_store.h"
#include "state/settings_notifier.h"

#include <QFileInfo>

int runHtml(CliContext& context)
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
    if (!output || output->isEmpty())
        throw CliUsageError{QStringLiteral("no output file given (-o FILE.html)")};
    if (!orgName) {
        // The name the application would publish: the saved one, or the default while none is saved.
        SettingsFileStore store;
        SettingsNotifier settings(store);
        settings.build();
        orgName = settings.current().orgName;
    }

    const DirectoryVariant variant = regionwise ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
    const DirectoryData data = DirectoryRules::load(*context.database()).result();
    const QByteArray page = DirectoryHtmlService::buildPage(data, *orgName, variant, DirectoryClock::now());
    // The same rule as the application's save step, so a script and a person get the same file name.
    const QString path = DirectoryHtmlService::withHtmlExtension(*output);
    DirectoryHtmlService::writeAtomically(path, page);
    context.out << "Saved: " << QFileInfo(path).absoluteFilePath() << " (" << data.members.size() << " members, "
                << page.size() << " bytes)\n";
    return ExitCode::ok;
}
