#pragma once

#include "cli/cli_context.h"
#include "services/directory/pdf_format.h"

#include <QString>

/// The options that `pdf` and `html` share: [--regionwise] [--org NAME] -o FILE.
struct DirectoryOptions
{
    bool regionwise = false;
    QString orgName; ///< from --org, else the saved organisation name, else the default
    QString output;
};

/// The declarations of the shared options; `example` names the output ("FILE.pdf"). A command's
/// own options (`extra`) come before -o, which stays last in the usage line.
QList<CliOption> directoryOptions(const QString& example, const QList<CliOption>& extra = {});

/// "--org NAME", which every command that prints the organisation name takes.
const CliOption& orgOption();
/// The organisation name to print: --org, else the saved one, else the default.
QString orgNameIn(const CliContext& context);

/// The shared options as given to the command.
DirectoryOptions readDirectoryOptions(const CliContext& context);

/// "--paper a4|letter", which every command that writes a PDF takes.
const CliOption& paperOption();
/// "--large-print": type 1.4 times the size, and what else it does to the command's layout (`layout`,
/// ", one family per half page", or empty).
CliOption largePrintOption(const QString& layout = {});
/// The paper from --paper (A4 when not given); a CliUsageError for an unknown one.
PdfPaper paperIn(const CliContext& context);
