// Times `kinfolio-cli pdf` on a large organisation: 1,000 families with distinct 500 × 375 photos and
// four family rows each, in 20 regions. Each run is a fresh process; the program prints the median
// wall time, the child's peak resident memory (wait4) and the size of the PDF for both variants.
//
//   bench_directory [--runs N] [--db FILE]
//   bench_directory --long-names [--runs N]
//
// The second form times the directory of a one-member organisation whose name is one unbroken word of
// 1,000, 64,000 and 1,000,000 characters (as a restore can bring in): the time must not grow with it.
//
// The database is made once (about half a minute) and kept at FILE (default: kinfolio-bench.db in the
// temporary folder) for later runs.

#include "database/app_database.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// main builds the database only when its file is missing, so a kept file still holds the old
// counts after a change here.
constexpr int s_families = 1000;
constexpr int s_regions = 20;
// Used as an index into the four relation codes in makeDatabase, so it must not exceed 4.
constexpr int s_familyRows = 4;

// A snapshot-like picture: sky and ground, soft blobs, a few people-sized shapes, sensor noise.
QImage drawPhoto(QRandomGenerator& random)
{
    // 32 bits a pixel, which the noise loop relies on when it reads each scan line as QRgb.
    QImage image(500, 375, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 375);
    sky.setColorAt(0, QColor::fromHsv(random.bounded(180, 230), 120, 230));
    sky.setColorAt(0.55, QColor::fromHsv(random.bounded(20, 60), 60, 200));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(60, 120), 140, 90));
    painter.fillRect(image.rect(), sky);
    // Each blob fades to full transparency at its radius, and the gradient carries that edge
    // colour on outwards. Filling the whole picture therefore changes just the circle.
    for (int i = 0; i < 14; ++i) {
        QRadialGradient blob(random.bounded(500), random.bounded(375), random.bounded(20, 140));
        const QColor colour = QColor::fromHsv(random.bounded(360), random.bounded(40, 200), random.bounded(60, 250));
        blob.setColorAt(0, colour);
        blob.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        painter.fillRect(image.rect(), blob);
    }
    // Two to five people, since the upper bound is exclusive. With five they stand 76 pixels
    // apart, and the last shirt ends at 428 at most, inside the 500-pixel width.
    const int people = random.bounded(2, 6);
    for (int p = 0; p < people; ++p) {
        const double x = 60 + p * (380.0 / people) + random.bounded(30);
        const QColor shirt = QColor::fromHsv(random.bounded(360), 150, random.bounded(80, 220));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shirt);
        painter.drawRoundedRect(QRectF(x - 35, 200, 70, 175), 25, 25);
        painter.setBrush(QColor::fromHsv(random.bounded(15, 35), 110, random.bounded(120, 230)));
        painter.drawEllipse(QPointF(x, 170), 26, 32);
        painter.setPen(QPen(QColor(30, 30, 30, 120), 2));
        painter.drawLine(QPointF(x - 10, 165), QPointF(x - 4, 165));
        painter.drawLine(QPointF(x + 4, 165), QPointF(x + 10, 165));
    }
    // Painting has to be finished before the loop below writes to the pixels directly.
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // From -6 to 6, the same for all three channels, so the noise changes brightness
            // rather than hue. The clamp matters because qRgb keeps the low eight bits: 250 + 6
            // would wrap to 0.
            const int n = int(random.bounded(13)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(
                std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

// Draws and encodes all the photos first, then writes every row in one transaction. Whatever is at
// the path is deleted.
void makeDatabase(const QString& path)
{
    std::printf("Making %s (%d families with photos) ...\n", qPrintable(path), s_families);
    std::fflush(stdout);
    QFile::remove(path);
    auto db = AppDatabase::file([path] { return path; });
    // The fixed seed gives the same photos whenever the database is rebuilt, which keeps results
    // comparable.
    QRandomGenerator random(20240305);
    QList<QString> photos;
    photos.reserve(s_families);
    for (int i = 0; i < s_families; ++i) {
        // BMP is lossless, so the encoder below gets the picture as drawn. If it returns nothing,
        // value() throws rather than leave a family without a photo.
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        drawPhoto(random).save(&buffer, "BMP");
        // Stored exactly as the application stores a picked photo.
        photos.append(ImageUtils::resizeAndEncode(bmp).value());
    }
    // The lambda holds the photos by reference, so this function must wait for the transaction to
    // finish before it returns.
    db->transaction([&photos](DbSession& s) {
          // The order counts: family row f takes code f, which makes the first row of each family
          // its head. A code added here needs its own branch below, or it is stored as Daughter.
          const QStringList relations = {"HD", "WI", "SO", "DA"};
          for (const QString& code : relations)
              s.insert(RelationshipsCompanion::insert(code,
                  code == "HD"       ? "Head of Family"
                      : code == "WI" ? "Wife"
                      : code == "SO" ? "Son"
                                     : "Daughter"));
          // Region names are padded to two digits but codes are not: the first is "Region 01" with
          // code R1. The members below must use the same unpadded form.
          for (int r = 0; r < s_regions; ++r)
              s.insert(RegionsCompanion::insert(
                  QStringLiteral("Region %1").arg(r + 1, 2, 10, QChar(u'0')), QStringLiteral("R%1").arg(r + 1)));
          const QStringList given = {"Anna", "Biju", "Chen", "Dara", "Elif", "Femi", "Gita", "Hugo", "Ines", "Jose"};
          const QStringList family = {"Oakwood", "Mathew", "Kuriakose", "Lindqvist", "Okafor", "Nair", "Rossi"};
          for (int i = 0; i < s_families; ++i) {
              const qint64 code = i + 1;
              // The two-argument arg() leaves %3 for the number, which makes each name unique.
              // Family 12 becomes "Chen Mathew 12": given name 12 % 10 = 2, surname 12 / 10 = 1.
              MembersCompanion m = MembersCompanion::insert(code,
                  QStringLiteral("%1 %2 %3").arg(given[i % given.size()], family[(i / 10) % family.size()]).arg(i));
              m.memberFamilyName = OptionalText(family[i % family.size()] + QStringLiteral(" House"));
              m.phoneNumber = OptionalText(QStringLiteral("+91 98470 %1").arg(i, 5, 10, QChar(u'0')));
              m.email = OptionalText(QStringLiteral("family%1@example.org").arg(i));
              m.address = OptionalText(QStringLiteral("%1 Church Road, Ward %2").arg(i + 1).arg(i % 17 + 1));
              // Deals the families out in turn, R1 to R20, so 1,000 families make 50 in each
              // region.
              m.regionCode = OptionalText(QStringLiteral("R%1").arg(i % s_regions + 1));
              m.familyPhotoBase64 = OptionalText(photos[i]);
              // The family rows refer to their member by this returned id, not by the member code.
              const qint64 id = s.insert(m);
              for (int f = 0; f < s_familyRows; ++f) {
                  // Family 1 gets person codes 101 to 104 and family 2 gets 201 to 204. They stay
                  // distinct while a family has fewer than 100 rows.
                  MemberFamiliesCompanion row = MemberFamiliesCompanion::insert(
                      id, code * 100 + f + 1, QStringLiteral("%1 %2").arg(given[(i + f) % given.size()]).arg(f));
                  row.relationCode = OptionalText(relations[f]);
                  // Runs from 1960-01-10 for the first row to 1987-04-13 for the fourth. A sixth
                  // row would give a five-digit year.
                  row.dateOfBirth = OptionalText(QStringLiteral("19%1-0%2-1%3").arg(60 + f * 9).arg(f + 1).arg(f));
                  // The 4 stands for s_familyRows: with more rows, neighbouring families would
                  // share numbers.
                  row.phoneNumber = OptionalText(QStringLiteral("+91 94470 %1").arg(i * 4 + f, 5, 10, QChar(u'0')));
                  s.insert(row);
              }
          }
      }).waitForFinished();
    // The child processes open this same file, so it is released here first.
    db->close();
}

struct Run
{
    // Wall time from just before the fork until the child has been waited for, process start
    // included.
    double seconds;
    double cpuSeconds; // user + system of the child: what the run costs, whatever else the machine does
    // As wait4 reports it, in kilobytes on Linux.
    long peakKb;
    // The raw wait status, not an exit code: take it apart with WIFEXITED and WEXITSTATUS.
    int status;
};

// Starts the command-line program with these arguments, blocks until it ends and returns what it
// used. Failure shows in the status alone, so callers must check that before using the figures.
Run runCli(const QStringList& args)
{
    // Owns the bytes that argv points into, so it must stay alive and unchanged until execv has
    // been called.
    QList<QByteArray> storage;
    storage.append(QByteArrayLiteral(KINFOLIO_CLI_PATH));
    for (const QString& a : args)
        storage.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    std::fflush(stdout); // or the child's copy of the buffer is printed again
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // Keeps the program's normal output out of the results table. Its error output still comes
        // through.
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, and the caller sees 127 as a failed run.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // Gives the usage of this one child. RUSAGE_CHILDREN would report the largest peak of all
    // children so far, mixing the variants.
    wait4(pid, &status, 0, &usage);
    const double cpu
        = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return {timer.nsecsElapsed() / 1e9, cpu, usage.ru_maxrss, status};
}

// A one-member organisation whose name is `length` letters without a space, in a fresh file.
QString makeLongNameDatabase(int length)
{
    const QString path = QDir::temp().filePath(QStringLiteral("kinfolio-bench-name-%1.db").arg(length));
    // A benchmark that stopped at a failed run leaves its file behind, and the insert must start
    // from an empty database.
    QFile::remove(path);
    auto db = AppDatabase::file([path] { return path; });
    // The leading N counts towards the length, so 3 gives "Naa". The length must be at least 1.
    MembersCompanion m = MembersCompanion::insert(1, QStringLiteral("N") + QString(length - 1, u'a'));
    m.address = OptionalText(QString(length, u'b'));
    db->insert(m).waitForFinished();
    db->close();
    return path;
}

// Makes, measures and deletes one database for each length. The first failed run ends the
// benchmark with exit code 1.
int benchLongNames(int runs)
{
    const QString out = QDir::temp().filePath(QStringLiteral("kinfolio-bench-name.pdf"));
    std::printf("%-12s %10s %10s %12s\n", "name length", "median", "CPU median", "peak memory");
    for (const int length : {1'000, 64'000, 1'000'000}) {
        const QString path = makeLongNameDatabase(length);
        QList<double> times;
        QList<double> cpuTimes;
        long peak = 0;
        for (int r = 0; r < runs; ++r) {
            const Run run = runCli({"--db", path, "pdf", "--org", "St Mary Parish", "-o", out});
            // The exit code has a meaning only if the child exited by itself, so a child killed by
            // a signal is caught first.
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
                std::fprintf(stderr, "kinfolio-cli failed (status %d)\n", run.status);
                return 1;
            }
            times.append(run.seconds);
            cpuTimes.append(run.cpuSeconds);
            peak = std::max(peak, run.peakKb);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        // With an even number of runs this takes the upper of the two middle values. Wall and CPU
        // times are sorted separately, so their medians may come from different runs.
        std::printf("%-12d %9.3fs %9.3fs %9.1f MB\n", length, times[times.size() / 2], cpuTimes[cpuTimes.size() / 2],
            peak / 1024.0);
        QFile::remove(path);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString dbPath = QDir::temp().filePath(QStringLiteral("kinfolio-bench.db"));
    const QStringList args = app.arguments().mid(1);
    bool longNames = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Unknown arguments, and an option without its value, are ignored. A run count that is not
        // a number reads as 0 and is raised to 1.
        if (args[i] == "--long-names")
            longNames = true;
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--db" && i + 1 < args.size())
            dbPath = args[++i];
    }
    // Returns before the large database is looked for, so this form does not spend time making it.
    if (longNames)
        return benchLongNames(runs);
    if (!QFileInfo::exists(dbPath))
        makeDatabase(dbPath);
    std::printf("Database %s: %.0f MB\n", qPrintable(dbPath), QFileInfo(dbPath).size() / 1e6);

    const QString out = QDir::temp().filePath(QStringLiteral("kinfolio-bench.pdf"));
    std::printf("%-12s %10s %10s %10s %10s %12s   %s\n", "variant", "median", "fastest", "slowest", "CPU median",
        "peak memory", "PDF");
    bool mustMet = true;
    bool aimMet = true;
    for (const bool regionwise : {false, true}) {
        QStringList cliArgs = {"--db", dbPath, "pdf", "--org", "St Mary Parish", "-o", out};
        // Position 3 is right after "pdf", ahead of that command's other options.
        if (regionwise)
            cliArgs.insert(3, "--regionwise");
        QList<double> times;
        QList<double> cpuTimes;
        long peak = 0;
        for (int r = 0; r < runs; ++r) {
            const Run run = runCli(cliArgs);
            if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
                std::fprintf(stderr, "kinfolio-cli failed (status %d)\n", run.status);
                return 1;
            }
            times.append(run.seconds);
            cpuTimes.append(run.cpuSeconds);
            peak = std::max(peak, run.peakKb);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        const double median = times[times.size() / 2];
        const double peakMb = peak / 1024.0;
        // The times are sorted, so first and last are the fastest and slowest. The PDF size is
        // that of the variant's last run, as each run writes to the same file.
        std::printf("%-12s %9.3fs %9.3fs %9.3fs %9.3fs %9.1f MB   %.1f MB\n", regionwise ? "regionwise" : "whole",
            median, times.first(), times.last(), cpuTimes[cpuTimes.size() / 2], peakMb, QFileInfo(out).size() / 1e6);
        // One miss in either variant sticks. A median of 0.8 s with 140 MB meets the first pair of
        // limits but misses the second.
        mustMet = mustMet && median <= 1.5 && peakMb <= 300;
        aimMet = aimMet && median <= 0.6 && peakMb <= 150;
    }
    std::printf("must (<= 1.5 s, <= 300 MB): %s; aim (<= 0.6 s, <= 150 MB): %s\n", mustMet ? "met" : "MISSED",
        aimMet ? "met" : "missed");
    // Missing the aim is printed but does not fail the program.
    return mustMet ? 0 : 1;
}
