#pragma once

#include <QByteArray>
#include <QSize>

#include <functional>
#include <memory>

/// Reads a JPEG file row by row as 8-bit RGB, so that even a 48-megapixel photo needs only one row
/// of memory (plus the coefficient buffer of a progressive file). Never throws on bad data: a
/// corrupt, truncated or oversized file makes the calls return false.
class JpegRowReader
{
public:
    /// Reads from `bytes`, which must outlive the reader.
    explicit JpegRowReader(const QByteArray& bytes);
    ~JpegRowReader();
    JpegRowReader(const JpegRowReader&) = delete;
    JpegRowReader& operator=(const JpegRowReader&) = delete;

    enum class Header {
        Usable, ///< rows can be read
        NotRgb, ///< a valid JPEG whose colours libjpeg cannot give as RGB (CMYK, YCCK)
        Unusable, ///< no JPEG, damaged, or more than the allowed pixels
    };

    /// Reads the header and checks the declared size against `maxPixels`.
    Header readHeader(qint64 maxPixels);

    /// The size in stored orientation; valid after readHeader.
    QSize size() const;

    /// Decodes the whole picture, handing each row (`size().width()` RGB triplets) to `sink` from
    /// top to bottom. False when decoding fails or the data turns out truncated or corrupt.
    bool readRows(const std::function<void(int y, const uchar* rgb)>& sink);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
