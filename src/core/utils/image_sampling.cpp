#include "utils/image_sampling.h"

#include <QPoint>

#include <cmath>

namespace {

// The rule is written for doubles: round(500 × short / long), halves away from zero (std::round).
int scaledSide(int side, int longSide)
{
    return static_cast<int>(std::round(double(ImageSampling::maxSide) * double(side) / double(longSide)));
}

// Target index i takes source index trunc((sourceLength / targetLength) × i), in double precision, in
// exactly this order of operations: a differently ordered product can land on the other side of an
// integer and pick the neighbouring pixel.
std::vector<int> sourceIndices(int sourceLength, int targetLength)
{
    std::vector<int> indices(static_cast<size_t>(targetLength));
    const double step = double(sourceLength) / double(targetLength);
    for (int i = 0; i < targetLength; ++i)
        indices[static_cast<size_t>(i)] = std::min(static_cast<int>(std::trunc(step * double(i))), sourceLength - 1);
    return indices;
}

} // namespace

QSize ImageSampling::photoSize(QSize upright)
{
    const int w = upright.width();
    const int h = upright.height();
    if (w <= maxSide && h <= maxSide)
        return upright;
    if (w < h)
        return {scaledSide(w, h), maxSide};
    return {maxSide, scaledSide(h, w)};
}

QSize ImageSampling::uprightSize(QSize raw, QImageIOHandler::Transformations orientation)
{
    return orientation.testFlag(QImageIOHandler::TransformationRotate90) ? raw.transposed() : raw;
}

ImageSampling::ImageSampling(QSize raw, QImageIOHandler::Transformations orientation)
    : m_raw(raw)
    , m_target(photoSize(uprightSize(raw, orientation)))
    , m_orientation(orientation)
{
    const QSize upright = uprightSize(raw, orientation);
    m_uprightX = sourceIndices(upright.width(), m_target.width());
    m_uprightY = sourceIndices(upright.height(), m_target.height());
}

// Turning upright mirrors and flips the stored picture first and then rotates it a quarter clockwise
// (the order in which the image readers apply an orientation); this walks that path backwards.
QPoint ImageSampling::sourceOf(int x, int y) const
{
    int ux = m_uprightX[static_cast<size_t>(x)];
    int uy = m_uprightY[static_cast<size_t>(y)];
    int mx = ux;
    int my = uy;
    if (m_orientation.testFlag(QImageIOHandler::TransformationRotate90)) {
        mx = uy;
        my = m_raw.height() - 1 - ux;
    }
    if (m_orientation.testFlag(QImageIOHandler::TransformationMirror))
        mx = m_raw.width() - 1 - mx;
    if (m_orientation.testFlag(QImageIOHandler::TransformationFlip))
        my = m_raw.height() - 1 - my;
    return {mx, my};
}
