// Usage: bench_workbook [RUNS [FOLDER]]
// Times whole runs of `kinfolio-cli backup` and `kinfolio-cli restore` on an organisation of
// 10,000 members and 40,000 family members, and reports the peak memory of each run.
#include "database/app_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program; runCli() hands it on so that the child
// runs with the environment of the benchmark.
extern char** environ;

namespace {

constexpr int memberCount = 10000;
// Must stay below 10: the family's index is the last digit of the birth month in fill(), and the
// family number has room for two digits of it.
constexpr int familiesPerMember = 4;

// Writes the same rows on every call, since all values derive from the loop counters, so timings
// of different builds compare. Regions and relationships go in first because members and families
// then name their codes.
void fill(DbSession& s)
{
    static const char* regionNames[] = {"Lakeview Central", "North Ridge", "Old Town", "Riverside", "Hillcrest",
        "Meadowbrook", "Stonegate", "Westfield", "Harbour Side", "Elm Park"};
    static const char* relations[][2]
        = {{"HD", "Head"}, {"WI", "Wife"}, {"HU", "Husband"}, {"SO", "Son"}, {"DA", "Daughter"}, {"FA", "Father"},
            {"MO", "Mother"}, {"GS", "Grandson"}, {"GD", "Granddaughter"}, {"OT", "Other"}};
    for (int r = 0; r < 10; ++r)
        s.insert(RegionsCompanion::insert(QString::fromLatin1(regionNames[r]), QStringLiteral("R%1").arg(r + 1)));
    for (const auto& rel : relations)
        s.insert(RelationshipsCompanion::insert(QString::fromLatin1(rel[0]), QString::fromLatin1(rel[1])));
    static const char* first[] = {"Aldric", "Bertram", "Cecily", "Dorian", "Eleanor", "Fintan", "Greta", "Hollis"};
    static const char* last[] = {"Fenwold", "Ashcombe", "Marlowe", "Thistle", "Brackenridge", "Oakhurst"};
    for (int m = 1; m <= memberCount; ++m) {
        MembersCompanion member = MembersCompanion::insert(
            m, QStringLiteral("%1 %2").arg(QLatin1String(first[m % 8]), QLatin1String(last[m % 6])));
        member.memberFamilyName = OptionalText(QStringLiteral("House %1").arg(m));
        // Padded to seven digits, so member 42 gets "5550000042".
        member.phoneNumber = OptionalText(QStringLiteral("555%1").arg(m, 7, 10, QLatin1Char('0')));
        // Every third member has no email, so that empty cells are part of the measured work.
        member.email = m % 3 ? OptionalText(QStringLiteral("member%1@example.org").arg(m)) : OptionalText();
        member.address = OptionalText(QStringLiteral("%1 Chapel Road, Lakeview, PIN 6000%2").arg(m).arg(m % 100));
        member.regionCode = OptionalText(QStringLiteral("R%1").arg(m % 10 + 1));
        // The id returned by the insert ties the families below to this member.
        const qint64 id = s.insert(member);
        for (int f = 1; f <= familiesPerMember; ++f) {
            // Member 12 with family 3 gets number 1203; the factor 100 keeps the numbers of two
            // members apart.
            MemberFamiliesCompanion family = MemberFamiliesCompanion::insert(id, qint64(m) * 100 + f,
                QStringLiteral("%1 %2").arg(QLatin1String(first[(m + f) % 8]), QLatin1String(last[m % 6])));
            // Each part keeps its width: the year runs from 1950 to 1999, the month from 01 to 04,
            // the day from 10 to 19. Member 12 with family 3 gives "1965-03-12".
            family.dateOfBirth = OptionalText(QStringLiteral("19%1-0%2-1%3").arg(50 + (m + f) % 50).arg(f).arg(m % 10));
            family.phoneNumber
                = f == 1 ? OptionalText(QStringLiteral("555%1").arg(m, 7, 10, QLatin1Char('0'))) : OptionalText();
            family.relationCode = OptionalText(QString::fromLatin1(relations[f % 10][0]));
            s.insert(family);
        }
    }
}

struct Run
{
    double seconds;
    double cpuSeconds; ///< user + system time of the child: what the run costs whatever else the machine does
    long peakKb;
    // The exit code, or -1 when the child did not exit by itself, for example after a signal.
    int status;
};

// Runs the CLI once to its end and measures that process alone. A child that cannot be started
// ends the whole benchmark; one that fails is returned with its status, for report() to mention.
Run runCli(const QStringList& args)
{
    // Owns the bytes that argv points into, so it must outlive the spawn and stay unchanged once
    // the pointers are taken.
    QList<QByteArray> storage{QByteArray(KINFOLIO_CLI_PATH)};
    for (const QString& a : args)
        storage.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages of the child still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    // Started before the spawn, so the time includes starting the process, as a user would feel
    // it.
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the highest peak of
    // all children so far, hiding a later run that needs less.
    wait4(pid, &status, 0, &usage);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {seconds, cpu, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Takes the runs by value because it sorts them, and needs at least one. The limits in seconds
// only decide the printed words, not the exit code of the benchmark.
void report(const char* what, QList<Run> runs, double must, double aim)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    long peak = 0;
    for (const Run& r : runs) {
        peak = std::max(peak, r.peakKb);
        // A failed run is named but still counts in the figures below.
        if (r.status != 0)
            std::printf("  (a run of %s exited with %d)\n", what, r.status);
    }
    // The middle of the sorted runs: index 3 of 7, and the slower of the two middle ones for an
    // even number.
    const double median = runs.at(runs.size() / 2).seconds;
    QList<double> cpu;
    for (const Run& r : runs)
        cpu.append(r.cpuSeconds);
    // Sorted apart from the wall times, so the two medians may come from different runs.
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-8s median %.3f s  (fastest %.3f s, slowest %.3f s, %lld runs)  CPU median %.3f s  "
                "peak memory %.1f MB   must <= %.2f s: %s, aim <= %.2f s: %s\n",
        what, median, runs.first().seconds, runs.last().seconds, qlonglong(runs.size()), cpu.at(cpu.size() / 2),
        peak / 1024.0, must, median <= must ? "yes" : "NO", aim, median <= aim ? "yes" : "no");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Seven runs by default; text that is not a number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

    // A second argument names a folder that keeps the files for a closer look (a profiler).
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const QString source = folder + QStringLiteral("/source.db");
    const QString workbook = folder + QStringLiteral("/backup.xlsx");
    const QString target = folder + QStringLiteral("/target.db");
    // A kept folder may still hold the file of an earlier call, and fill() expects empty tables.
    QFile::remove(source);

    {
        auto db = AppDatabase::file([source] { return source; });
        // One transaction for all rows; waiting for it ensures they are stored before the database
        // is closed and the child processes open the file.
        db->transaction([](DbSession& s) { fill(s); }).waitForFinished();
        db->close();
    }
    std::printf("Organisation: %d members, %d family members (%s)\n", memberCount, memberCount * familiesPerMember,
        qPrintable(source));

    QList<Run> exports;
    for (int i = 0; i < runs; ++i)
        exports.append(
            runCli({QStringLiteral("--db"), source, QStringLiteral("backup"), QStringLiteral("-o"), workbook}));
    std::printf("Workbook: %.1f MB\n", double(QFile(workbook).size()) / (1 << 20));

    QList<Run> restores;
    for (int i = 0; i < runs; ++i) {
        // Each restore starts without a target file, so none of them has to replace the data of
        // the run before.
        QFile::remove(target);
        restores.append(runCli({QStringLiteral("--db"), target, QStringLiteral("restore"), workbook}));
    }

    report("export", exports, 0.6, 0.45);
    report("restore", restores, 1.5, 0.55);
    return 0;
}
