#pragma once

// Files made and inspected by tests: a fingerprint to show a file untouched, a disk that fills up,
// and a real JPEG picture.

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>
#include <QString>

#include <csignal>
#include <sys/resource.h>

/// SHA-256 of a file's bytes (empty when it cannot be read), to show that a run left it as it was.
inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

/// Files may grow to `bytes` while it lives, as on a disk that fills up: writes beyond fail with
/// EFBIG, even for root, which permission tricks cannot achieve.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit small = m_previous;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
};

/// A JPEG of `size`: a blue-to-sand gradient with a red ellipse in the middle (so a sampled centre
/// pixel is red), baseline or progressive.
inline QByteArray jpegOf(QSize size, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(40, 110, 160));
    gradient.setColorAt(1, QColor(230, 190, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(200, 60, 60));
    painter.drawEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() / 4.0, size.height() / 4.0);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot write a test JPEG: %s", qPrintable(writer.errorString()));
    return bytes;
}
