#include "utils/jpeg_info.h"

#include <cstring>

namespace {

// The orientation tag (0x0112) of an APP1 Exif segment, 1 (upright) when there is none or it cannot
// be read.
int exifOrientation(const unsigned char* segment, qsizetype length)
{
    if (length < 14 || std::memcmp(segment, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = segment + 6;
    const qsizetype size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](qsizetype at) { return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1]; };
    auto u32 = [&](qsizetype at) {
        return little ? quint32(u16(at)) | (quint32(u16(at + 2)) << 16)
                      : (quint32(u16(at)) << 16) | quint32(u16(at + 2));
    };
    const qsizetype directory = u32(4);
    if (directory < 8 || directory + 2 > size)
        return 1;
    const int entries = u16(directory);
    for (int i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + 12 * qsizetype(i);
        if (entry + 12 > size)
            return 1;
        if (u16(entry) == 0x0112) {
            const int value = u16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

} // namespace

std::optional<JpegInfo> JpegInfo::read(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    std::optional<JpegInfo> info;
    int orientation = 1;
    bool metadata = false;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return std::nullopt;
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // segments without a length
            pos += 2;
            continue;
        }
        if (marker == 0xD9) // end of image before any scan
            return std::nullopt;
        const int length = (data[pos + 2] << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            return std::nullopt;
        const unsigned char* segment = data + pos + 4;
        if (marker == 0xE0) {
            metadata = metadata || length < 7 || std::memcmp(segment, "JFIF\0", 5) != 0;
        } else if ((marker > 0xE0 && marker <= 0xEF) || marker == 0xFE) {
            metadata = true;
            if (marker == 0xE1)
                orientation = exifOrientation(segment, length - 2);
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (length < 8)
                return std::nullopt;
            JpegInfo found;
            found.height = (segment[1] << 8) | segment[2];
            found.width = (segment[3] << 8) | segment[4];
            found.components = segment[5];
            found.baseline = marker == 0xC0;
            if (found.width <= 0 || found.height <= 0
                || (found.components != 1 && found.components != 3 && found.components != 4))
                return std::nullopt;
            info = found;
        } else if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return std::nullopt; // lossless, hierarchical or arithmetic coding
        } else if (marker == 0xDA) {
            // The first scan: a frame header must have come before it. Inside the scan data every 0xFF
            // byte is followed by 0x00 or a restart marker, so 0xFF 0xD9 is the end of the image.
            if (info) {
                info->complete = hasEnd(bytes, pos + 2 + length);
                info->orientation = orientation;
                info->metadata = metadata;
            }
            return info;
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

bool JpegInfo::startsLikeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xD8;
}

bool JpegInfo::hasEnd(const QByteArray& bytes, qsizetype from)
{
    // Searched from the end: the marker is normally the last two bytes, at most followed by padding.
    const qsizetype at = bytes.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    return at >= from;
}
