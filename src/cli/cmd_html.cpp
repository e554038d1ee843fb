#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/directory_html_service.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"

#include <QFile>

#include <cstdio>

namespace {

// What the page leaves out: --omit dob,phone,… and --noindex.
PublishOptions readPublishOptions(const CliContext& context)
{
    PublishOptions publish;
    if (context.isSet(QStringLiteral("omit"))) {
        for (const QString& name : context.value(QStringLiteral("omit")).split(u',', Qt::SkipEmptyParts))
            if (!publish.omit(name.trimmed()))
                throw CliUsageError{QStringLiteral("--omit: unknown field %1 (known: %2)")
                                        .arg(name, PublishOptions::omittableNames().join(u','))};
    }
    publish.noIndex = context.isSet(QStringLiteral("noindex"));
    return publish;
}

// The passphrase is the first line of the file (or of standard input), without its line ending; it
// is never taken from the command line, where other users of the machine could read it.
QString readPassphrase(const QString& source)
{
    QFile file;
    bool opened = false;
    if (source == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(source);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        throw KinfolioError(
            QStringLiteral("Could not read the passphrase from %1: %2").arg(source, file.errorString()));
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    const QString passphrase = QString::fromUtf8(line);
    line.fill('\0');
    return passphrase;
}

int runHtml(CliContext& context)
{
    const DirectoryOptions options = readDirectoryOptions(context);
    const PublishOptions publish = readPublishOptions(context);
    std::optional<QString> passphrase;
    if (context.isSet(QStringLiteral("passphrase-file")))
        passphrase = readPassphrase(context.value(QStringLiteral("passphrase-file")));
    const bool locked = passphrase.has_value();
    // Saved as the application saves it: the service asks the file dialogs, which the command line
    // answers with the file from -o.
    CliFileDialogs dialogs(options.output);
    const std::optional<QString> path
        = Kinfolio::waitFor(options.regionwise ? DirectoryHtmlService::generateRegionwise(
                                context.database(), options.orgName, dialogs, publish, std::move(passphrase))
                                               : DirectoryHtmlService::generateWholeOrganization(context.database(),
                                                   options.orgName, dialogs, publish, std::move(passphrase)));
    reportSaved(context, path.value(), locked ? QStringLiteral("locked") : QString());
    return ExitCode::ok;
}

} // namespace

CliCommand htmlCommand()
{
    QList<CliOption> options = directoryOptions(QStringLiteral("FILE.html"));
    // Before -o, which stays last in the usage line.
    const QList<CliOption> publishing{
        {{QStringLiteral("omit")}, QStringLiteral("LIST"),
            QStringLiteral("Leave these out of the page, comma-separated: %1.")
                .arg(PublishOptions::omittableNames().join(QStringLiteral(", ")))},
        {{QStringLiteral("noindex")}, {}, QStringLiteral("Ask search engines not to index the page.")},
        {{QStringLiteral("passphrase-file")}, QStringLiteral("FILE"),
            QStringLiteral("Lock the page with the passphrase on the first line of FILE (- for standard input), at "
                           "least %1 characters.")
                .arg(PageKey::minimumPassphraseLength)},
    };
    for (const CliOption& option : publishing)
        options.insert(options.size() - 1, option);
    return {QStringLiteral("html"),
        QStringLiteral("Write the directory as one self-contained web page with live search."), options, {}, runHtml,
        QStringLiteral("The photos are embedded in the page. A left-out field is not in the file at all. A locked "
                       "page shows only a passphrase form until the passphrase is typed in the browser; the "
                       "passphrase is read from a file or standard input, never from the command line. A failed "
                       "run leaves an existing file as it was.")};
}
