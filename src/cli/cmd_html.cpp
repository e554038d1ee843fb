#include "cli/cli_commands.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/directory_html_service.h"
#include "utils/kinfolio_error.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

/// The arguments only `html` takes: --omit LIST, --noindex, --passphrase-file FILE|-.
struct HtmlOptions
{
    PublishOptions publish;
    std::optional<QString> passphraseFile;
};

// Takes the html-only arguments out of `args` and leaves the shared ones for parseDirectoryOptions.
HtmlOptions takeHtmlOptions(QStringList& args)
{
    HtmlOptions options;
    QStringList rest;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--noindex")) {
            options.publish.noIndex = true;
        } else if (arg == QLatin1String("--omit")) {
            if (args.isEmpty())
                throw CliUsageError{QStringLiteral("--omit needs a list such as dob,phone")};
            for (const QString& name : args.takeFirst().split(u',', Qt::SkipEmptyParts))
                if (!options.publish.omit(name.trimmed()))
                    throw CliUsageError{QStringLiteral("--omit: unknown field %1 (known: %2)")
                                            .arg(name, PublishOptions::omittableNames().join(u','))};
        } else if (arg == QLatin1String("--passphrase-file")) {
            if (args.isEmpty())
                throw CliUsageError{QStringLiteral("--passphrase-file needs a file name, or - for standard input")};
            options.passphraseFile = args.takeFirst();
        } else {
            rest.append(arg);
        }
    }
    args = rest;
    return options;
}

// The passphrase is the first line of the file (or of standard input), without its line ending; it
// is never taken from the command line, where other users of the machine could read it.
QString readPassphrase(const QString& source)
{
    QFile file;
    const bool opened = source == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                     : (file.setFileName(source), file.open(QIODevice::ReadOnly));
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

} // namespace

int runHtml(CliContext& context)
{
    QStringList args = context.args;
    const HtmlOptions html = takeHtmlOptions(args);
    const DirectoryOptions options = parseDirectoryOptions(args, QStringLiteral("FILE.html"));

    HtmlPageSettings settings;
    settings.orgName = options.orgName;
    settings.variant = options.regionwise ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
    settings.generatedAt = DirectoryClock::now();
    settings.options = html.publish;
    if (html.passphraseFile)
        settings.lock = PageKey::derive(readPassphrase(*html.passphraseFile));
    // The same rule as the application's save step, so a script and a person get the same file name.
    const QString path = DirectoryHtmlService::withHtmlExtension(options.output);
    const qsizetype members = DirectoryHtmlService::savePage(path, *context.database(), settings);
    context.out << "Saved: " << QFileInfo(path).absoluteFilePath() << " (" << members << " members, "
                << QFileInfo(path).size() << " bytes" << (settings.lock ? ", locked" : "") << ")\n";
    return ExitCode::ok;
}
