#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

/// Turns the bytes of an image file into the pixels of a stored photo.
class ImageLoader
{
public:
    /// The largest picture accepted, judged by the size its header declares before anything is
    /// decoded: a 108-megapixel phone photo passes, a small file declaring 50000 × 50000 does not.
    static constexpr qint64 maxPixels = 120'000'000;

    /// The first picture in `bytes` (format found from the content), turned upright by its
    /// orientation, sampled nearest-neighbour to ImageSampling::photoSize and composited on white,
    /// as Format_RGB888; nothing for data that gives no usable picture. Never throws.
    static std::optional<QImage> loadPhoto(const QByteArray& bytes);
};
