/*
 * Prints how many rows each table holds, as one name and number per line. Building the command
 * only stores a pointer to the function, so nothing touches the database until the command is run.
 */
#include "cli/cli_commands.h"

#include "database/app_database.h"

namespace {

int runStats(CliContext& context)
{
    // Blocks until the worker thread has counted; an error stored in the future is rethrown here
    // and reported by main.
    const TableCounts counts = context.database()->tableCounts().result();
    context.out << "regions " << counts.regions << '\n'
                << "relationships " << counts.relationships << '\n'
                << "members " << counts.members << '\n'
                << "member_families " << counts.memberFamilies << '\n';
    return ExitCode::ok;
}

} // namespace

CliCommand statsCommand()
{
    return {QStringLiteral("stats"),
        QStringLiteral("Print the number of regions, relationships, members and member families."), {}, {}, runStats,
        QStringLiteral("One line each: \"regions N\", \"relationships N\", \"members N\", \"member_families N\".")};
}
