#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The stored form of a family photo: standard Base64 (padded, no line breaks, no prefix) of a JPEG
/// file. Every operation is synchronous and reports no errors: a failure yields nothing.
class ImageUtils
{
public:
    /// The JPEG bytes of a stored photo; nothing for null, empty or anything that is not strict
    /// standard Base64.
    static std::optional<QByteArray> decode(const std::optional<QString>& stored);

    /// Turns the bytes of an image file (format found from the content) into a stored photo:
    /// upright by its EXIF orientation, longer side 500 when larger, baseline JPEG quality 85. A
    /// file that already is such a photo (a baseline JPEG, upright, within the size, without Exif or
    /// other metadata) is kept byte for byte.
    /// Nothing when the bytes give no image.
    static std::optional<QString> resizeAndEncode(const QByteArray& fileBytes);

    /// The stored photo of the grey head-and-shoulders placeholder (480 × 300, JPEG quality 80).
    static QString generatePlaceholder();
};
