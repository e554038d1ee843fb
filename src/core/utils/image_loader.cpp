#include "utils/image_loader.h"

#include "utils/image_sampling.h"
#include "utils/jpeg_row_reader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <vector>

namespace {

// Qt refuses any single image allocation above this. The declared-size check comes first; this is
// the backstop for formats whose header gives no size, and it still admits a 48-megapixel picture
// decoded at 16 bits per channel (8 bytes a pixel).
constexpr int allocationLimitMb = 512;

/// The formats tried, in order, by their Qt names ("ppm" reads the whole PNM family). Formats
/// without an installed plugin are left out. Other plugins (SVG, XPM, WBMP…) are never asked:
/// they would take text files and random bytes for pictures.
const QList<QByteArray>& candidateFormats()
{
    static const QList<QByteArray> formats = [] {
        const QList<QByteArray> supported = QImageReader::supportedImageFormats();
        QList<QByteArray> present;
        for (const char* name : {"jpeg", "png", "gif", "webp", "tiff", "psd", "exr", "bmp", "tga", "ico", "pvr", "ppm"})
            if (supported.contains(name))
                present.append(name);
        return present;
    }();
    return formats;
}

// Sampling a JPEG while libjpeg streams its rows: every target pixel is filed under the stored row
// that holds its source, so each row is used while it is in the row buffer and then dropped.
std::optional<QImage> loadJpegRows(JpegRowReader& reader, QImageIOHandler::Transformations orientation)
{
    const ImageSampling plan(reader.size(), orientation);
    const QSize target = plan.targetSize();
    if (target.isEmpty())
        return std::nullopt;
    QImage photo(target, QImage::Format_RGB888);
    if (photo.isNull())
        return std::nullopt;

    struct Pick
    {
        qsizetype targetOffset;
        int sourceX;
    };
    const int rawHeight = plan.rawSize().height();
    std::vector<int> firstPick(static_cast<size_t>(rawHeight) + 1, 0);
    std::vector<Pick> picks(static_cast<size_t>(target.width()) * static_cast<size_t>(target.height()));
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            ++firstPick[static_cast<size_t>(plan.sourceOf(x, y).y()) + 1];
    for (int row = 0; row < rawHeight; ++row)
        firstPick[static_cast<size_t>(row) + 1] += firstPick[static_cast<size_t>(row)];
    std::vector<int> filled(firstPick.begin(), firstPick.end() - 1);
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const QPoint source = plan.sourceOf(x, y);
            picks[static_cast<size_t>(filled[static_cast<size_t>(source.y())]++)]
                = Pick{y * photo.bytesPerLine() + x * 3, source.x()};
        }
    }

    uchar* bits = photo.bits();
    const bool complete = reader.readRows([&](int row, const uchar* rgb) {
        for (int i = firstPick[static_cast<size_t>(row)]; i < firstPick[static_cast<size_t>(row) + 1]; ++i)
            std::memcpy(
                bits + picks[static_cast<size_t>(i)].targetOffset, rgb + 3 * picks[static_cast<size_t>(i)].sourceX, 3);
    });
    if (!complete)
        return std::nullopt;
    return photo;
}

// Copies whole pixels, whatever their format, so that the sampled picture holds exactly the source's
// values; conversion and compositing then work on the small picture only.
QImage samplePixels(const QImage& raw, const ImageSampling& plan)
{
    const QSize target = plan.targetSize();
    QImage sampled(target, raw.format());
    if (sampled.isNull())
        return {};
    sampled.setColorTable(raw.colorTable());
    const int depth = raw.depth();
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const QPoint source = plan.sourceOf(x, y);
            if (depth % 8 == 0) {
                const int bytes = depth / 8;
                std::memcpy(sampled.scanLine(y) + x * bytes, raw.constScanLine(source.y()) + source.x() * bytes,
                    static_cast<size_t>(bytes));
            } else {
                sampled.setPixel(x, y, static_cast<uint>(raw.pixelIndex(source)));
            }
        }
    }
    return sampled;
}

QImage onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB888);
    QImage canvas(image.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
    }
    return canvas.convertToFormat(QImage::Format_RGB888);
}

std::optional<QImage> loadDecoded(QImageReader& reader, QImageIOHandler::Transformations orientation)
{
    reader.setAllocationLimit(allocationLimitMb);
    // Sampling follows the orientation itself: turning a large picture upright first would cost a
    // second full-size copy.
    reader.setAutoTransform(false);
    const QImage raw = reader.read();
    if (raw.isNull() || static_cast<qint64>(raw.width()) * raw.height() > ImageLoader::maxPixels)
        return std::nullopt;
    const ImageSampling plan(raw.size(), orientation);
    if (plan.targetSize().isEmpty())
        return std::nullopt;
    const QImage sampled = samplePixels(raw, plan);
    if (sampled.isNull())
        return std::nullopt;
    QImage photo = onWhite(sampled);
    if (photo.isNull())
        return std::nullopt;
    return photo;
}

} // namespace

std::optional<QImage> ImageLoader::loadPhoto(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& format : candidateFormats()) {
        buffer.seek(0);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        if (!reader.canRead())
            continue;
        // A small file may declare an enormous picture: judge it by its header, before decoding.
        const QSize declared = reader.size();
        if (declared.isValid() && static_cast<qint64>(declared.width()) * declared.height() > maxPixels)
            return std::nullopt;
        const QImageIOHandler::Transformations orientation = reader.transformation();
        if (format == "jpeg") {
            JpegRowReader jpeg(bytes);
            switch (jpeg.readHeader(maxPixels)) {
            case JpegRowReader::Header::Usable:
                return loadJpegRows(jpeg, orientation);
            case JpegRowReader::Header::Unusable:
                return std::nullopt;
            case JpegRowReader::Header::NotRgb:
                break; // CMYK: Qt's reader converts it
            }
        }
        return loadDecoded(reader, orientation);
    }
    return std::nullopt;
}
