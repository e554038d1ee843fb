// Times the HTML directory of an organisation of 1,000 families, each with a 500 × 375 photo, and
// reports the peak memory it needs.
//
//   bench_html [RUNS]
//   bench_html --fill FILE.db                                       (the organisation only, for profiling)
//   bench_html --measure FILE.db whole|regionwise|locked OUT.html   (one run)
//
// The program runs itself: one process fills a database file, and every measured run is a fresh
// process (the peak memory of a process cannot be reset) that does what the Print Directory screen
// does: DirectoryHtmlService::generateWholeOrganization or generateRegionwise, answered by a scripted
// save dialog ("locked": the whole organisation locked with a passphrase). It also times the two
// steps of a generation on their own: reading the rows, and writing the page (photos read as it goes).

#include "database/app_database.h"
#include "fakes/fake_platform.h"
#include "services/directory/directory_html_service.h"
#include "services/directory/directory_source.h"
#include "utils/atomic_write.h"
#include "utils/image_utils.h"
#include "utils/wait_for.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int memberCount = 1000;
constexpr int familiesPerMember = 4;
constexpr int distinctPhotos = 25;

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A family snapshot of sorts: sky-to-ground gradient, soft blobs and a little noise, so the JPEG is as
// big as a real one (a flat picture would compress to almost nothing and flatter the benchmark).
QByteArray drawJpeg(int seed)
{
    const QSize size(1000, 750);
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(200 + random.bounded(30), 120, 220));
    sky.setColorAt(0.6, QColor(230, 220, 200));
    sky.setColorAt(1, QColor::fromHsv(80 + random.bounded(40), 120, 90));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 120; ++i) {
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        const qreal radius = 20 + random.bounded(90.0);
        QRadialGradient blob(centre, radius);
        const QColor colour = QColor::fromHsv(random.bounded(360), 60 + random.bounded(150), 90 + random.bounded(160));
        blob.setColorAt(0, colour);
        blob.setColorAt(1, Qt::transparent);
        painter.setBrush(blob);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(9)) - 4;
            const QRgb p = line[x];
            line[x] = qRgb(
                std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255), std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

void fill(const QString& path)
{
    // The stored form the application keeps: ImageUtils turns each picture into a 500 × 375 JPEG.
    QStringList photos;
    for (int i = 0; i < distinctPhotos; ++i)
        photos.append(ImageUtils::resizeAndEncode(drawJpeg(i + 1)).value());
    qint64 photoChars = 0;

    auto db = AppDatabase::file([path] { return path; });
    db->transaction([&](DbSession& s) {
          static const char* regionNames[] = {"Lakeview Central", "North Ridge", "Old Town", "Riverside", "Hillcrest",
              "Meadowbrook", "Stonegate", "Westfield"};
          static const char* relations[][2]
              = {{"HD", "Head of Family"}, {"WI", "Wife"}, {"SO", "Son"}, {"DA", "Daughter"}};
          static const char* first[] = {"Aldric", "Bertram", "Cecily", "Dorian", "Eleanor", "Fintan", "Greta"};
          static const char* last[] = {"Fenwold", "Ashcombe", "Marlowe", "Thistle", "Brackenridge", "Oakhurst"};
          for (int r = 0; r < 8; ++r)
              s.insert(RegionsCompanion::insert(QString::fromLatin1(regionNames[r]), QStringLiteral("R%1").arg(r)));
          for (const auto& rel : relations)
              s.insert(RelationshipsCompanion::insert(QString::fromLatin1(rel[0]), QString::fromLatin1(rel[1])));
          for (int m = 1; m <= memberCount; ++m) {
              MembersCompanion member = MembersCompanion::insert(
                  m, QStringLiteral("%1 %2 %3").arg(QLatin1String(first[m % 7]), QLatin1String(last[m % 6])).arg(m));
              member.memberFamilyName = OptionalText(QStringLiteral("House %1").arg(m));
              member.phoneNumber = OptionalText(QStringLiteral("555%1").arg(m, 7, 10, QLatin1Char('0')));
              member.email = OptionalText(QStringLiteral("family%1@example.org").arg(m));
              member.address = OptionalText(QStringLiteral("%1 Chapel Road, Lakeview, PIN 6000%2").arg(m).arg(m % 100));
              // One family in fifty has moved out of every region.
              member.regionCode = m % 50 ? OptionalText(QStringLiteral("R%1").arg(m % 8)) : OptionalText();
              member.familyPhotoBase64 = OptionalText(photos.at(m % distinctPhotos));
              photoChars += photos.at(m % distinctPhotos).size();
              const qint64 id = s.insert(member);
              for (int f = 1; f <= familiesPerMember; ++f) {
                  MemberFamiliesCompanion person = MemberFamiliesCompanion::insert(id, qint64(m) * 100 + f,
                      QStringLiteral("%1 %2").arg(QLatin1String(first[(m + f) % 7]), QLatin1String(last[m % 6])));
                  person.dateOfBirth
                      = OptionalText(QStringLiteral("19%1-0%2-1%3").arg(50 + (m + f) % 50).arg(f).arg(m % 10));
                  person.relationCode = OptionalText(QString::fromLatin1(relations[f - 1][0]));
                  s.insert(person);
              }
          }
      }).waitForFinished();
    db->close();
    std::printf("Organisation: %d families, %d family members, photos of %.0f KB on average (stored Base64), "
                "database %.1f MB\n",
        memberCount, memberCount * familiesPerMember, photoChars / 1024.0 / memberCount, QFileInfo(path).size() / 1e6);
}

// One measured run in this process; prints "seconds bytes peakKB addedKB loadS buildS writeS".
int measure(const QString& dbPath, const QString& variantName, const QString& outPath)
{
    const DirectoryVariant variant = variantName == QLatin1String("regionwise") ? DirectoryVariant::Regionwise
                                                                                : DirectoryVariant::WholeOrganization;
    const bool locked = variantName == QLatin1String("locked");
    const std::optional<QString> passphrase
        = locked ? std::optional<QString>(QStringLiteral("bench passphrase 2026")) : std::nullopt;
    auto db = AppDatabase::file([dbPath] { return dbPath; });
    db->select<Region>().waitForFinished(); // opening the file is not part of a generation
    const long before = currentKilobytes();

    FakeFileDialogs dialogs;
    dialogs.answers = {outPath};
    QElapsedTimer timer;
    timer.start();
    const auto path = Kinfolio::waitFor(variant == DirectoryVariant::Regionwise
            ? DirectoryHtmlService::generateRegionwise(db, QStringLiteral("Lakeview Parish"), dialogs)
            : DirectoryHtmlService::generateWholeOrganization(
                db, QStringLiteral("Lakeview Parish"), dialogs, {}, passphrase));
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = peakKilobytes();

    // The steps on their own, after the measured run (the peak memory is already taken).
    HtmlPageSettings settings{QStringLiteral("Lakeview Parish"), variant, QDateTime::currentDateTime(), {}, {}};
    timer.restart();
    if (passphrase)
        settings.lock = PageKey::derive(*passphrase);
    const double keySeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const DirectoryData data = DirectorySource::loadWithoutPhotos(*db).result();
    const double loadSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    DatabasePhotoSource photos(db);
    AtomicWrite::write(outPath + QStringLiteral(".again"),
        [&](QIODevice& out) { DirectoryHtmlService::writePage(out, data, &photos, settings); });
    const double writeSeconds = timer.nsecsElapsed() / 1e9;
    QFile::remove(outPath + QStringLiteral(".again"));

    std::printf("%.6f %lld %ld %ld %.6f %.6f %.6f\n", seconds, QFileInfo(path.value()).size(), peak, peak - before,
        keySeconds, loadSeconds, writeSeconds);
    db->close();
    return 0;
}

struct Sample
{
    double seconds = 0;
    qint64 bytes = 0;
    long peakKb = 0;
    long addedKb = 0;
    double key = 0, read = 0, write = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    if (args.size() == 4 && args.first() == QLatin1String("--measure")) {
        QCoreApplication app(argc, argv);
        return measure(args.at(1), args.at(2), args.at(3));
    }

    QGuiApplication app(argc, argv); // QPainter and the JPEG writer draw the photos
    if (args.size() == 2 && args.first() == QLatin1String("--fill")) {
        // Keeps the organisation for profiling a single run: bench_html --measure FILE whole OUT.html
        fill(args.at(1));
        return 0;
    }
    const int runs = args.isEmpty() ? 7 : std::max(1, args.first().toInt());
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("bench.db"));
    fill(dbPath);

    std::printf("\n%-16s %9s %9s %9s %9s %9s %9s %12s %12s\n", "Directory", "median", "fastest", "slowest", "key",
        "read", "write", "file", "peak memory");
    for (const char* variant : {"whole", "regionwise", "locked"}) {
        QList<Sample> samples;
        for (int r = 0; r < runs; ++r) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), dbPath, QString::fromLatin1(variant),
                    dir.filePath(QStringLiteral("out.html"))});
            child.waitForFinished(-1);
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (child.exitCode() != 0 || f.size() != 7) {
                std::fprintf(stderr, "measuring run failed: %s\n", child.readAllStandardError().constData());
                return 1;
            }
            samples.append({f[0].toDouble(), f[1].toLongLong(), f[2].toLong(), f[3].toLong(), f[4].toDouble(),
                f[5].toDouble(), f[6].toDouble()});
        }
        QList<double> seconds, key, read, write;
        long peak = 0, added = 0;
        for (const Sample& s : samples) {
            seconds.append(s.seconds);
            key.append(s.key);
            read.append(s.read);
            write.append(s.write);
            peak = std::max(peak, s.peakKb);
            added = std::max(added, s.addedKb);
        }
        std::printf("%-16s %7.0fms %7.0fms %7.0fms %7.0fms %7.0fms %7.0fms %9.1f MB %6.0f MB (+%.0f MB)\n", variant,
            median(seconds) * 1000, *std::min_element(seconds.begin(), seconds.end()) * 1000,
            *std::max_element(seconds.begin(), seconds.end()) * 1000, median(key) * 1000, median(read) * 1000,
            median(write) * 1000, samples.first().bytes / 1e6, peak / 1024.0, added / 1024.0);
    }
    std::printf("\nGoal: at most 350 ms for either directory, 600 ms locked (median of %d runs, each a fresh "
                "process).\n",
        runs);
    return 0;
}
