#pragma once

#include <QByteArray>

#include <optional>

/// What the header of a JPEG file says, read without decoding any pixels.
struct JpegInfo
{
    int width = 0;
    int height = 0;
    int components = 0;

    /// The header of a baseline or progressive JPEG with 1, 3 or 4 components whose frame header
    /// comes before its first scan; nothing for anything else (other formats, truncated headers,
    /// lossless or arithmetic-coded JPEGs, which PDF readers do not all show).
    static std::optional<JpegInfo> read(const QByteArray& bytes);
};
