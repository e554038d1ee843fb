#include "cli/directory_options.h"

#include "cli/cli_commands.h"
#include "state/settings_file_store.h"
#include "state/settings_notifier.h"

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

QList<CliOption> directoryOptions(const QString& example)
{
    return {
        {{QStringLiteral("regionwise")}, {},
            QStringLiteral("one chapter per region, each with its own contents page, instead of one list")},
        {{QStringLiteral("org")}, QStringLiteral("NAME"),
            QStringLiteral("the organisation name to print (default: the one saved in the application)")},
        outputOption(example),
    };
}

DirectoryOptions readDirectoryOptions(const CliContext& context)
{
    DirectoryOptions options;
    options.regionwise = context.isSet(QStringLiteral("regionwise"));
    options.output = context.value(QStringLiteral("output"));
    options.orgName = context.isSet(QStringLiteral("org")) ? context.value(QStringLiteral("org")) : savedOrgName();
    return options;
}
