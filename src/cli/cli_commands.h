#pragma once

#include "cli/cli_context.h"

// One function per command; each lives in its own cmd_*.cpp.
int runStats(CliContext& context);
int runPdf(CliContext& context);
int runHtml(CliContext& context);
int runBackup(CliContext& context);
int runAppend(CliContext& context);
int runRestore(CliContext& context);
int runReset(CliContext& context);
int runPhotoImport(CliContext& context);
