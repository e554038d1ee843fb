#include "services/directory/jpeg_info.h"

std::optional<JpegInfo> JpegInfo::read(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    std::optional<JpegInfo> info;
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
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (length < 8)
                return std::nullopt;
            JpegInfo found;
            found.height = (segment[1] << 8) | segment[2];
            found.width = (segment[3] << 8) | segment[4];
            found.components = segment[5];
            if (found.width <= 0 || found.height <= 0
                || (found.components != 1 && found.components != 3 && found.components != 4))
                return std::nullopt;
            info = found;
        } else if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return std::nullopt; // lossless, hierarchical or arithmetic coding
        } else if (marker == 0xDA) {
            // The first scan: a frame header must have come before it. Inside the scan data every 0xFF
            // byte is followed by 0x00 or a restart marker, so 0xFF 0xD9 is the end of the image.
            if (info)
                info->complete = hasEnd(bytes, pos + 2 + length);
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
