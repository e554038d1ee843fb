/*
 * Compresses a picture in memory with TurboJPEG, going through a three-byte RGB copy unless it
 * already has that layout, and gives nothing if any step fails.
 */
#include "utils/jpeg_encoder.h"

#include <turbojpeg.h>

#include <memory>

std::optional<QByteArray> JpegEncoder::encode(const QImage& image, int quality)
{
    if (image.isNull())
        return std::nullopt;
    // Rows may be padded to four bytes (479 pixels take 1440, not 1437), hence the explicit pitch
    // below.
    const QImage rgb = image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return std::nullopt;

    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle)
        return std::nullopt;
    // Null lets TurboJPEG allocate the output itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // No TJFLAG_PROGRESSIVE: the result is a baseline (SOF0) file that every viewer and PDF reader takes.
    const int status = tjCompress2(handle.get(), rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()),
        rgb.height(), TJPF_RGB, &buffer, &size, TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
    // Owned before the status check, so a failed compression frees it too.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buffer, tjFree);
    if (status != 0 || !buffer || size == 0)
        return std::nullopt;
    // Copies the bytes, since `owned` frees the buffer on return.
    return QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
}
