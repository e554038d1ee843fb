#pragma once

#include <QImageIOHandler>
#include <QSize>

#include <vector>

/// Where each pixel of a photo comes from: the picture as stored (`rawSize`), turned upright by its
/// orientation, then reduced by nearest-neighbour sampling to the photo size.
class ImageSampling
{
public:
    /// The longest side a stored photo may have.
    static constexpr int maxSide = 500;

    /// The size of the stored photo for an upright picture of `upright`: unchanged when both sides
    /// are at most 500; otherwise the longer side (the width for a square) becomes 500 and the other
    /// is scaled and rounded half away from zero (so a very thin strip can round to 0).
    static QSize photoSize(QSize upright);

    /// The picture's size once turned upright: width and height swap when it is turned a quarter.
    static QSize uprightSize(QSize raw, QImageIOHandler::Transformations orientation);

    /// Plans the sampling of a `raw` picture with `orientation` into photoSize(uprightSize(…)).
    ImageSampling(QSize raw, QImageIOHandler::Transformations orientation);

    QSize rawSize() const { return m_raw; }
    QSize targetSize() const { return m_target; }

    /// The stored-orientation coordinates of the source pixel of target pixel (x, y).
    QPoint sourceOf(int x, int y) const;

private:
    QSize m_raw;
    QSize m_target;
    QImageIOHandler::Transformations m_orientation;
    std::vector<int> m_uprightX; ///< per target column: the upright source column
    std::vector<int> m_uprightY; ///< per target row: the upright source row
};
