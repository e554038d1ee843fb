#include "cli/cli_commands.h"

#include "database/app_database.h"

namespace {

int runStats(CliContext& context)
{
    const auto counts
        = context.database()
              ->run([](DbSession& s) {
                  QList<qint64> n;
                  for (const char* table : {"regions", "relationships", "members", "member_families"})
                      n.append(s.connection()
                                   .query(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"").arg(QLatin1String(table)))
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

} // namespace

CliCommand statsCommand()
{
    return {QStringLiteral("stats"),
        QStringLiteral("Print the number of regions, relationships, members and member families."), {}, {}, runStats,
        QStringLiteral("One line each: \"regions N\", \"relationships N\", \"members N\", \"member_families N\".")};
}
