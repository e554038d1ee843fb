#pragma once

// Pictures drawn by the tests themselves, and the byte surgery that gives them the properties a
// phone photo has (an orientation tag) or a hostile file has (a huge declared size).

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

namespace PhotoFixtures {

/// Every pixel a different colour (up to 4096 × 4096), so a sampled pixel tells where it came from.
inline QImage pattern(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8)));
    return image.convertToFormat(format);
}

/// The source pixel of pattern() that produced `colour`.
inline QPoint patternSource(QRgb colour)
{
    return {qRed(colour) | ((qBlue(colour) >> 4) << 8), qGreen(colour) | ((qBlue(colour) & 0xf) << 8)};
}

/// Four flat quadrants (red, green, blue, yellow from the top left, clockwise), easy to recognise
/// after lossy coding.
inline QImage quadrants(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                y < h ? (x < w ? qRgb(220, 20, 20) : qRgb(20, 200, 20))
                      : (x < w ? qRgb(230, 220, 30) : qRgb(20, 20, 220)));
    return image.convertToFormat(format);
}

/// `image` written as `format` (a Qt writer name); `quality` -1 leaves the writer's default.
inline QByteArray encoded(const QImage& image, const QByteArray& format, int quality = -1,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (transformation != QImageIOHandler::TransformationNone)
        writer.setTransformation(transformation);
    if (!writer.write(image))
        qFatal("cannot write test picture as %s: %s", format.constData(), qPrintable(writer.errorString()));
    return bytes;
}

/// `image` as a progressive JPEG, which libjpeg decodes through a buffer of all its coefficients.
inline QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image) || quint8(bytes.at(bytes.indexOf("\xff\xc2") + 1)) != 0xc2)
        qFatal("cannot write a progressive test JPEG");
    return bytes;
}

/// A JPEG file with an EXIF block (APP1) carrying `orientation` 1 to 8, inserted right after the
/// start-of-image marker as cameras write it.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8); // big-endian TIFF header, first directory at 8
    tiff += QByteArray("\0\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // tag 0x0112 Orientation, SHORT, count 1
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0'); // value padding
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

/// `jpeg` with the size in its frame header replaced: a file that claims a picture it does not hold.
inline QByteArray withDeclaredJpegSize(QByteArray jpeg, quint16 width, quint16 height)
{
    for (qsizetype i = 2; i + 9 < jpeg.size();) {
        const auto marker = quint8(jpeg[i + 1]);
        const int length = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
        if (marker >= 0xc0 && marker <= 0xc2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xff);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xff);
            return jpeg;
        }
        i += 2 + length;
    }
    qFatal("no frame header in test JPEG");
}

inline quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(type + data), crc.data());
    return chunk + crc;
}

/// A PNG of a few hundred bytes whose header declares `width` × `height` RGB pixels: the classic
/// decompression bomb. Its data holds only a few rows.
inline QByteArray pngBomb(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    const QByteArray rows = qCompress(QByteArray(4 * (1 + 3 * 1000), '\0')).mid(4); // zlib stream only
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows)
        + pngChunk("IEND", {});
}

/// A GIF of two frames of `size`: the first red, the second blue. Qt cannot write GIF, so the
/// pixels are coded by hand: 3-bit LZW codes, a clear code after every two pixels so that the code
/// width never grows.
inline QByteArray twoFrameGif(QSize size)
{
    QByteArray gif("GIF89a");
    gif += char(size.width() & 0xff);
    gif += char(size.width() >> 8);
    gif += char(size.height() & 0xff);
    gif += char(size.height() >> 8);
    gif += char(0xf1); // global colour table of 4 entries
    gif += QByteArray(2, '\0'); // background, aspect
    gif += QByteArray("\xff\0\0\0\0\xff\0\0\0\0\0\0", 12); // red, blue, black, black
    gif += QByteArray("!\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19); // loop forever: an animation
    for (int frame = 0; frame < 2; ++frame) {
        gif += QByteArray("!\xf9\x04\0\x0a\0\0\0", 8); // graphic control: 0.1 s
        gif += ',';
        gif += QByteArray(4, '\0');
        gif += char(size.width() & 0xff);
        gif += char(size.width() >> 8);
        gif += char(size.height() & 0xff);
        gif += char(size.height() >> 8);
        gif += char(0);
        gif += char(2); // minimum code size
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        auto put = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                data += char(bits & 0xff);
                bits >>= 8;
                count -= 8;
            }
        };
        const int pixels = size.width() * size.height();
        for (int i = 0; i < pixels; ++i) {
            if (i % 2 == 0)
                put(4); // clear
            put(frame);
        }
        put(5); // end
        if (count > 0)
            data += char(bits & 0xff);
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif += char(block.size());
            gif += block;
        }
        gif += char(0);
    }
    gif += ';';
    return gif;
}

/// An uncompressed 24-bit TGA file of `image` (Qt reads TGA but cannot write it).
inline QByteArray tga(const QImage& image)
{
    QByteArray file(18, '\0');
    file[2] = 2; // uncompressed true colour
    file[12] = char(image.width() & 0xff);
    file[13] = char(image.width() >> 8);
    file[14] = char(image.height() & 0xff);
    file[15] = char(image.height() >> 8);
    file[16] = 24;
    file[17] = 0x20; // rows from the top
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            file += char(qBlue(p));
            file += char(qGreen(p));
            file += char(qRed(p));
        }
    }
    // The version 2 footer, without which Qt's reader refuses the file.
    return file + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

/// Writes `bytes` to a new file at `path` (a picture, or anything that only looks like one).
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace PhotoFixtures
