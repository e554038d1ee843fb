#include "utils/image_utils.h"

#include "utils/image_loader.h"
#include "utils/image_sampling.h"
#include "utils/jpeg_encoder.h"
#include "utils/jpeg_info.h"

#include <QImage>

namespace {

constexpr int photoQuality = 85;
constexpr int placeholderQuality = 80;

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard alphabet, padded to a multiple of four, "=" only as the last one or two characters.
// Qt's own decoder also takes unpadded text and stops quietly at a stray "=", so the form is
// checked here first.
bool isStrictBase64(const QString& text)
{
    const qsizetype length = text.size();
    if (length == 0 || length % 4 != 0)
        return false;
    qsizetype padding = 0;
    if (text.at(length - 1) == u'=')
        padding = text.at(length - 2) == u'=' ? 2 : 1;
    for (qsizetype i = 0; i < length - padding; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() > 0x7f || !isBase64Character(static_cast<char>(c.unicode())))
            return false;
    }
    return true;
}

void fillCircle(QImage& image, int centreX, int centreY, int radius, QRgb colour)
{
    const int top = std::max(0, centreY - radius);
    const int bottom = std::min(image.height() - 1, centreY + radius);
    const int left = std::max(0, centreX - radius);
    const int right = std::min(image.width() - 1, centreX + radius);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if ((x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) < radius * radius)
                image.setPixel(x, y, colour);
}

void fillRect(QImage& image, int x0, int y0, int x1, int y1, QRgb colour)
{
    for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x)
            image.setPixel(x, y, colour);
}

QString drawPlaceholder()
{
    const QRgb ground = qRgb(224, 224, 224);
    const QRgb figure = qRgb(189, 189, 189);
    // Drawn pixel by pixel: QPainter would anti-alias the edges of the circles.
    QImage image(480, 300, QImage::Format_RGB32);
    image.fill(ground);
    fillCircle(image, 240, 114, 60, figure); // head
    fillRect(image, 96, 195, 384, 300, figure); // body, clipped to the last row
    fillCircle(image, 96, 195, 54, figure); // shoulders
    fillCircle(image, 384, 195, 54, figure);
    const std::optional<QByteArray> jpeg = JpegEncoder::encode(image, placeholderQuality);
    return jpeg ? QString::fromLatin1(jpeg->toBase64()) : QString();
}

} // namespace

std::optional<QByteArray> ImageUtils::decode(const std::optional<QString>& stored)
{
    if (!stored || !isStrictBase64(*stored))
        return std::nullopt;
    const auto result = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

namespace {

/// Whether the file already is what a stored photo is, so that storing it again changes nothing: a
/// complete baseline full-colour JPEG, upright, no larger than a photo is kept, with nothing but its pixels (no
/// Exif, which may tell where and when it was taken). A photo written out by a backup and taken back
/// in comes back byte for byte, instead of losing a little each time it is encoded again. `decoded`
/// is the size it decodes to as a photo.
bool isStoredPhotoAlready(const QByteArray& bytes, QSize decoded)
{
    const std::optional<JpegInfo> info = JpegInfo::read(bytes);
    return info && info->complete && info->baseline && !info->metadata && info->orientation == 1
        && info->components == 3 && decoded == QSize(info->width, info->height) && bytes.size() <= 1024 * 1024;
}

} // namespace

std::optional<QString> ImageUtils::resizeAndEncode(const QByteArray& fileBytes)
{
    // Callers rely on "nothing" for every unusable input; an allocation that fails on a huge or
    // hostile file must end here too.
    try {
        const std::optional<QImage> photo = ImageLoader::loadPhoto(fileBytes);
        if (!photo)
            return std::nullopt;
        if (isStoredPhotoAlready(fileBytes, photo->size()))
            return QString::fromLatin1(fileBytes.toBase64());
        const std::optional<QByteArray> jpeg = JpegEncoder::encode(*photo, photoQuality);
        if (!jpeg)
            return std::nullopt;
        return QString::fromLatin1(jpeg->toBase64());
    } catch (...) {
        return std::nullopt;
    }
}

QString ImageUtils::generatePlaceholder()
{
    static const QString placeholder = drawPlaceholder();
    return placeholder;
}
