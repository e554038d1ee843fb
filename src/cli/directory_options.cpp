/*
 * Declares the options that several commands share and reads their values back from the parsed
 * command line. Each fixed option is a single static object used for both declaring and reading.
 * Values that were not given fall back to the saved organisation name or to A4 paper.
 */
#include "cli/directory_options.h"

#include "cli/cli_commands.h"
#include "state/settings_file_store.h"
#include "state/settings_notifier.h"

namespace {

// The organisation name the application would publish: the saved one, else the default.
QString savedOrgName()
{
    // The store and the notifier live only for this one read; `build()` has to come before
    // `current()`.
    SettingsFileStore store;
    SettingsNotifier settings(store);
    settings.build();
    return settings.current().orgName;
}

const CliOption& regionwiseOption()
{
    static const CliOption option{{QStringLiteral("regionwise")}, {},
        QStringLiteral("one chapter per region, each with its own contents page, instead of one list")};
    return option;
}

} // namespace

const CliOption& orgOption()
{
    static const CliOption option{{QStringLiteral("org")}, QStringLiteral("NAME"),
        QStringLiteral("the organisation name to print (default: the one saved in the application)")};
    return option;
}

QString orgNameIn(const CliContext& context)
{
    // The test is for presence, not content: a value that is present but empty is returned as it
    // is. The settings are read only when --org is absent.
    const std::optional<QString> org = orgOption().valueIn(context);
    return org ? *org : savedOrgName();
}

QList<CliOption> directoryOptions(const QString& example, const QList<CliOption>& extra)
{
    // With --paper as the extra option, the order is --regionwise, --org, --paper, -o.
    return QList<CliOption>{regionwiseOption(), orgOption()} + extra + QList<CliOption>{outputOption(example)};
}

DirectoryOptions readDirectoryOptions(const CliContext& context)
{
    DirectoryOptions options;
    options.regionwise = regionwiseOption().isSetIn(context);
    options.output = outputIn(context);
    options.orgName = orgNameIn(context);
    return options;
}

const CliOption& paperOption()
{
    static const CliOption option{{QStringLiteral("paper")}, QStringLiteral("a4|letter"),
        QStringLiteral("the paper to print on (default a4; letter for offices in the Americas)")};
    return option;
}

// Built anew on each call, as the help text differs by command. `layout` is appended without a
// separator, so it must bring its own leading comma and space.
CliOption largePrintOption(const QString& layout)
{
    return {{QStringLiteral("large-print")}, {}, QStringLiteral("type 1.4 times the size") + layout};
}

PdfPaper paperIn(const CliContext& context)
{
    const std::optional<QString> paper = paperOption().valueIn(context);
    if (!paper)
        return PdfPaper::A4;
    const std::optional<PdfPaper> named = PdfPrintFormat::paperNamed(*paper);
    // Main catches this error and prints it with the command's usage line. Both texts go into one
    // `arg` call, so a "%2" typed as the paper name is not taken for a placeholder.
    if (!named)
        throw CliUsageError{QStringLiteral("--paper: unknown paper %1 (known: %2)")
                                .arg(*paper, PdfPrintFormat::paperNames().join(u','))};
    return *named;
}
