#pragma once

#include "cli/cli_context.h"

// One declaration per command; each lives in its own cmd_*.cpp beside the function that runs it.
CliCommand statsCommand();
CliCommand pdfCommand();
CliCommand htmlCommand();
CliCommand proofsCommand();
CliCommand birthdaysCommand();
CliCommand backupCommand();
CliCommand appendCommand();
CliCommand restoreCommand();
CliCommand resetCommand();
CliCommand photoImportCommand();
CliCommand importCommand();

/// "-o, --output FILE.pdf", which every command that writes a file requires. The file gets the
/// suffix of `example` unless its name already ends in it.
CliOption outputOption(const QString& example);
/// The file given with -o, as typed ("" when none was given).
QString outputIn(const CliContext& context);

/// "1 page", "14 pages": a count and what it counts (`plural` for any other count than one; by
/// default `singular` with an "s").
QString counted(qsizetype count, const QString& singular, const QString& plural = {});

/// The one line a command prints for a file it saved: "Saved /abs/path.pdf (14 pages, 48213 bytes)".
/// `details` come before the size ("14 pages"); may be empty.
void reportSaved(CliContext& context, const QString& path, const QString& details = {});
