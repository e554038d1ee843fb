// Times ImageUtils::resizeAndEncode on camera-sized JPEG photos and reports the peak memory it needs.
//
//   bench_photos [RUNS]
//
// The program runs itself for each photo: one process draws and writes it, a fresh one measures it.
// Linux carries a process's peak memory across exec, so the drawing (hundreds of megabytes at
// 48 megapixels) must not happen in the process that starts the measuring one.

#include "utils/image_utils.h"

#include <QCoreApplication>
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
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The highest resident memory of this process so far, in kilobytes on Linux. It cannot fall, so a
// difference between two calls shows how far the peak rose.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Something like a snapshot: a sky-to-ground gradient, soft blobs of colour, sharp edges and sensor
// noise. Flat colour would compress to almost nothing and decode unrealistically fast.
QImage drawPhoto(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed makes a given size yield the same picture each time.
    QRandomGenerator random(42);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(110, 160, 220));
    sky.setColorAt(0.55, QColor(230, 220, 200));
    sky.setColorAt(1, QColor(70, 90, 50));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    // Ties the blobs to the picture size: 4000 pixels wide gives 100 and radii from 30 to 330
    // pixels, 8000 gives twice that.
    const int scale = size.width() / 40;
    for (int i = 0; i < 400; ++i) {
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        const qreal radius = scale * (0.3 + random.bounded(3.0));
        QRadialGradient blob(centre, radius);
        const QColor colour = QColor::fromHsv(random.bounded(360), 60 + random.bounded(180), 80 + random.bounded(170));
        blob.setColorAt(0, colour);
        blob.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        painter.setBrush(blob);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, radius, radius);
    }
    for (int i = 0; i < 300; ++i) {
        painter.setPen(QPen(QColor::fromHsv(random.bounded(360), 200, random.bounded(256)), 1 + random.bounded(6)));
        painter.drawLine(QPointF(random.bounded(size.width()), random.bounded(size.height())),
            QPointF(random.bounded(size.width()), random.bounded(size.height())));
    }
    // Painting must end before the noise is written straight into the pixels.
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // One offset from -6 to 6 for all three channels. Without the clamp a sum above 255
            // would wrap round to a dark value in qRgb.
            const int n = int(random.bounded(13)) - 6;
            const QRgb p = line[x];
            line[x] = qRgb(
                std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255), std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

// Encodes the same loaded bytes again and again and prints one result line. The peak covers all
// the runs together, the times are per run.
int measure(const QString& path, int runs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    // Taken once the file is in memory, so that the printed increase leaves out the loading.
    const long before = peakKilobytes();
    std::vector<double> times;
    std::optional<QString> stored;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        stored = ImageUtils::resizeAndEncode(bytes);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Also catches a run count of 0, which leaves times empty and must not reach the median below.
    if (!stored)
        return 1;
    std::sort(times.begin(), times.end());
    // Decodes the stored text again so that the line can show the real dimensions of the result.
    const QImage photo = QImage::fromData(*ImageUtils::decode(stored), "JPEG");
    std::printf("%-10s %6.1f MB file  median %7.1f ms  (min %6.1f, max %6.1f)  peak %6.1f MB  "
                "(+%5.1f MB over the loaded file)  -> %dx%d, %lld KB stored\n",
        qPrintable(QFileInfo(path).baseName()), bytes.size() / 1e6, times[times.size() / 2], times.front(),
        times.back(), peakKilobytes() / 1024.0, (peakKilobytes() - before) / 1024.0, photo.width(), photo.height(),
        static_cast<long long>(stored->size() / 1024));
    return 0;
}

int generate(const QString& path, QSize size)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92); // what phones write
    // The result becomes the exit code of the drawing process, which runSelf checks.
    return writer.write(drawPhoto(size)) ? 0 : 1;
}

bool runSelf(const QStringList& args)
{
    QProcess child;
    // The child's result line and errors go straight to this program's own output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    // The -1 lifts the default limit of 30 seconds, which a large photo could exceed. A child that
    // did not start, crashed or returned non-zero counts as failed.
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Read from argv because the choice of application object below depends on them. The program
    // name is included, hence the sizes of 5 and 4.
    const QStringList args = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    if (args.size() == 5 && args[1] == QLatin1String("--generate")) {
        // Must be set before QGuiApplication is constructed, which is when the platform is chosen.
        // A value set by the user is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen"); // drawing needs no display
        QGuiApplication app(argc, argv);
        return generate(args[2], QSize(args[3].toInt(), args[4].toInt()));
    }
    QCoreApplication app(argc, argv);
    if (args.size() == 4 && args[1] == QLatin1String("--measure"))
        return measure(args[2], args[3].toInt());

    // The default is odd, so the median is the true middle value, the fifth of nine.
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 9;
    QTemporaryDir dir;
    std::printf("resizeAndEncode, median of %d runs, each photo measured in a fresh process\n", runs);
    // The children write to the same output, so the heading has to leave this process's buffer
    // first to appear above their lines.
    std::fflush(stdout);
    for (const QSize size : {QSize(4000, 3000), QSize(8000, 6000)}) {
        // The measuring process prints the base name, for example 4000x3000, as the label of its
        // line.
        const QString path = dir.filePath(QStringLiteral("%1x%2.jpg").arg(size.width()).arg(size.height()));
        // Both steps block, and the second starts only if the photo was written. The first failure
        // ends the benchmark.
        if (!runSelf(
                {QStringLiteral("--generate"), path, QString::number(size.width()), QString::number(size.height())})
            || !runSelf({QStringLiteral("--measure"), path, QString::number(runs)})) {
            std::fprintf(stderr, "bench_photos: %s failed\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
