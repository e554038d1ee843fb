/*
 * Writes the directory as a web page: the directory options, the fields to leave out and the
 * optional passphrase are read first, then handed to DirectoryHtmlService together with file
 * dialogs that answer with the output path. A wrong option or an unreadable passphrase file
 * therefore stops the run before the page is generated. The service returns the path of the page,
 * and this code only reports it.
 */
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

const CliOption& omitOption()
{
    // The names come from PublishOptions, as they do in the error message of readPublishOptions(),
    // so the help and the error list the same fields.
    static const CliOption option{{QStringLiteral("omit")}, QStringLiteral("LIST"),
        QStringLiteral("Leave these out of the page, comma-separated: %1.")
            .arg(PublishOptions::omittableNames().join(QStringLiteral(", ")))};
    return option;
}

const CliOption& noIndexOption()
{
    static const CliOption option{
        {QStringLiteral("noindex")}, {}, QStringLiteral("Ask search engines not to index the page.")};
    return option;
}

const CliOption& passphraseFileOption()
{
    static const CliOption option{{QStringLiteral("passphrase-file")}, QStringLiteral("FILE"),
        QStringLiteral("Lock the page with the passphrase on the first line of FILE (- for standard input), at "
                       "least %1 characters.")
            .arg(PageKey::minimumPassphraseLength)};
    return option;
}

// What the page leaves out: --omit dob,phone,… and --noindex.
PublishOptions readPublishOptions(const CliContext& context)
{
    PublishOptions publish;
    if (const std::optional<QString> omitted = omitOption().valueIn(context)) {
        // Empty parts are skipped and names are trimmed, so "dob, phone," leaves out two fields.
        // An unknown name stops the run, because the field that a misspelled name meant would
        // otherwise stay on the page.
        for (const QString& name : omitted->split(u',', Qt::SkipEmptyParts))
            if (!publish.omit(name.trimmed()))
                throw CliUsageError{QStringLiteral("--omit: unknown field %1 (known: %2)")
                                        .arg(name, PublishOptions::omittableNames().join(u','))};
    }
    publish.noIndex = noIndexOption().isSetIn(context);
    return publish;
}

// The passphrase is the first line of the file (or of standard input), without its line ending; it
// is never taken from the command line, where other users of the machine could read it.
QString readPassphrase(const QString& source)
{
    QFile file;
    bool opened = false;
    if (source == QLatin1String("-")) {
        // A QFile opened on an existing stream does not close that stream when it goes away, so
        // standard input stays open for the process.
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(source);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        throw KinfolioError(
            QStringLiteral("Could not read the passphrase from %1: %2").arg(source, file.errorString()));
    // Reads up to the first newline and keeps it in the result; further lines of the file are
    // ignored.
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    // Has to follow the removal of '\n': in a line ending with "\r\n" the '\r' is last only after
    // that. Nothing else is trimmed, so spaces at either end belong to the passphrase.
    if (line.endsWith('\r'))
        line.chop(1);
    const QString passphrase = QString::fromUtf8(line);
    // Overwrites the raw bytes before their buffer is released; the returned QString has its own
    // decoded copy.
    line.fill('\0');
    return passphrase;
}

int runHtml(CliContext& context)
{
    const DirectoryOptions options = readDirectoryOptions(context);
    const PublishOptions publish = readPublishOptions(context);
    std::optional<QString> passphrase;
    if (const std::optional<QString> source = passphraseFileOption().valueIn(context))
        passphrase = readPassphrase(*source);
    // Noted before the passphrase is moved into the service, so the report at the end does not
    // depend on a moved-from value.
    const bool locked = passphrase.has_value();
    // Saved as the application saves it: the service asks the file dialogs, which the command line
    // answers with the file from -o.
    CliFileDialogs dialogs(options.output);
    // Only the chosen branch of the conditional is evaluated, so the passphrase is moved once.
    const std::optional<QString> path
        = Kinfolio::waitFor(options.regionwise ? DirectoryHtmlService::generateRegionwise(
                                context.database(), options.orgName, dialogs, publish, std::move(passphrase))
                                               : DirectoryHtmlService::generateWholeOrganization(context.database(),
                                                   options.orgName, dialogs, publish, std::move(passphrase)));
    // value() throws when the service returned no path, so nothing is reported as saved in that
    // case.
    reportSaved(context, path.value(), locked ? QStringLiteral("locked") : QString());
    return ExitCode::ok;
}

} // namespace

CliCommand htmlCommand()
{
    const QList<CliOption> options
        = directoryOptions(QStringLiteral("FILE.html"), {omitOption(), noIndexOption(), passphraseFileOption()});
    return {QStringLiteral("html"),
        QStringLiteral("Write the directory as one self-contained web page with live search."), options, {}, runHtml,
        QStringLiteral("The photos are embedded in the page. A left-out field is not in the file at all. A locked "
                       "page shows only a passphrase form until the passphrase is typed in the browser; the "
                       "passphrase is read from a file or standard input, never from the command line. A failed "
                       "run leaves an existing file as it was.")};
}
