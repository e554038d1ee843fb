#include "cli/directory_options.h"

#include "cli/cli_context.h"
#include "state/settings_file_store.h"
#include "state/settings_notifier.h"

#include <optional>

namespace {

// The organisation name the application would publish: the saved one, else the default.
QString savedOrgName()
{
    SettingsFileStore store;
    SettingsNotifier settings(store);
    settings.build();
    return settings.current().orgName;
}

} // namespace

DirectoryOptions parseDirectoryOptions(QStringList args, const QString& example)
{
    DirectoryOptions options;
    std::optional<QString> orgName;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--regionwise")) {
            options.regionwise = true;
        } else if (arg == QLatin1String("--org")) {
            if (args.isEmpty())
                throw CliUsageError{QStringLiteral("--org needs a name")};
            orgName = args.takeFirst();
        } else if (arg == QLatin1String("-o")) {
            if (args.isEmpty())
                throw CliUsageError{QStringLiteral("-o needs a file name")};
            options.output = args.takeFirst();
        } else {
            throw CliUsageError{QStringLiteral("unknown argument %1").arg(arg)};
        }
    }
    if (options.output.isEmpty())
        throw CliUsageError{QStringLiteral("no output file given (-o %1)").arg(example)};
    options.orgName = orgName ? *orgName : savedOrgName();
    return options;
}
