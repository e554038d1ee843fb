#pragma once

#include <QByteArray>

#include <optional>

/// What the header of a JPEG file says, read without decoding any pixels.
struct JpegInfo
{
    int width = 0;
    int height = 0;
    int components = 0;
    /// The Exif orientation (1 to 8; 1 when the file has none): 1 is upright as stored.
    int orientation = 1;
    /// Whether the end-of-image marker follows the first scan (a file cut short lacks it).
    bool complete = false;
    /// Baseline coding (not extended or progressive).
    bool baseline = false;
    /// Whether the file carries more than a JFIF header before its first scan: Exif (camera, time,
    /// place), colour profiles, comments or any other application segment.
    bool metadata = false;

    /// The header of a baseline or progressive JPEG with 1, 3 or 4 components whose frame header
    /// comes before its first scan; nothing for anything else (other formats, truncated headers,
    /// lossless or arithmetic-coded JPEGs, which PDF readers do not all show).
    static std::optional<JpegInfo> read(const QByteArray& bytes);
    /// Whether the bytes begin with the start-of-image marker.
    static bool startsLikeJpeg(const QByteArray& bytes);
    /// Whether an end-of-image marker comes after the start of the data (at `from` or later).
    static bool hasEnd(const QByteArray& bytes, qsizetype from = 2);
};
