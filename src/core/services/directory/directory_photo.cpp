#include "services/directory/directory_photo.h"

#include "utils/image_loader.h"
#include "utils/jpeg_encoder.h"
#include "utils/jpeg_info.h"

namespace {

constexpr int s_quality = 85;

} // namespace

std::optional<DirectoryPhoto> DirectoryPhoto::fromBytes(QByteArray bytes)
{
    const std::optional<JpegInfo> info = JpegInfo::read(bytes);
    // A header may declare any size (a file written by another program): both writers give a drawn
    // photo a surface of its size, so it takes no more pixels than the photo reader would.
    if (info && qint64(info->width) * info->height > ImageLoader::maxPixels)
        return std::nullopt;
    // Four components: CMYK, which readers draw inverted or black unless told how the file stores it.
    if (info && info->complete && info->components != 4 && info->orientation == 1)
        return DirectoryPhoto{std::move(bytes), info->width, info->height};
    if (JpegInfo::startsLikeJpeg(bytes) && !JpegInfo::hasEnd(bytes))
        return std::nullopt;
    const std::optional<QImage> image = ImageLoader::loadPhoto(bytes);
    if (!image)
        return std::nullopt;
    std::optional<QByteArray> jpeg = JpegEncoder::encode(*image, s_quality);
    if (!jpeg)
        return std::nullopt;
    return DirectoryPhoto{std::move(*jpeg), image->width(), image->height()};
}
