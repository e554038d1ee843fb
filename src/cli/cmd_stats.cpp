#include "cli/cli_commands.h"

#include "database/app_database.h"

int runStats(CliContext& context)
{
    if (!context.args.isEmpty())
        throw CliUsageError{QStringLiteral("stats takes no arguments")};
    const auto counts = context.database()
                            ->run([](DbSession& s) {
                                QList<qint64> n;
                                for (const char* table : {"regions", "relationships", "members", "member_families"})
                                    n.append(s.connection()
                                                 .query(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"")
                                                            .arg(QLatin1String(table)))
                                                 .first()
                                                 .requiredInt(QStringLiteral("n")));
                                return n;
                            })
                            .result();
    context.out << "regions " << counts[0] << '\n'
                << "relationships " << counts[1] << '\n'
                << "members " << counts[2] << '\n'
                << "member_families " << counts[3] << '\n';
    return ExitCode::ok;
}
