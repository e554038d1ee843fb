#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

/// Writes baseline JPEG files with full-resolution colour (4:4:4, no chroma subsampling).
class JpegEncoder
{
public:
    /// The JPEG file of `image` (any format without transparency; others are converted) at
    /// `quality` 1 to 100; nothing for a null image or when the encoder fails.
    static std::optional<QByteArray> encode(const QImage& image, int quality);
};
