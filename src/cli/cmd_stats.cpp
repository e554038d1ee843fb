#include "cli/cli_commands.h"

#include "database/app_database.h"

int runStats(CliContext& context)
{
    if (!context.args.isEmpty())
        throw CliUsageError{QStringLiteral("stats takes no arguments")};
    const TableCounts counts = context.database()->tableCounts().result();
    context.out << "regions " << counts.regions << '\n'
                << "relationships " << counts.relationships << '\n'
                << "members " << counts.members << '\n'
                << "member_families " << counts.memberFamilies << '\n';
    return ExitCode::ok;
}
