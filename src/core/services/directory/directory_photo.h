#pragma once

#include <QByteArray>

#include <optional>

/// A family photo as both directory writers show it: a JPEG that every PDF reader and browser draws
/// upright and in its own colours, and its size in pixels.
struct DirectoryPhoto
{
    QByteArray jpeg;
    int width = 0;
    int height = 0;

    /// The one decision on a stored photo for the printed directory and the page. A photo the
    /// program can read is shown upright: a whole RGB or grey JPEG without a turn as stored; any
    /// other picture it reads (PNG, a turned JPEG, a CMYK JPEG) turned upright and written as a JPEG.
    /// Nothing (the "No Photo" box) for a JPEG cut short, which would show in part, or bytes that
    /// are no picture.
    static std::optional<DirectoryPhoto> fromBytes(QByteArray bytes);
};
