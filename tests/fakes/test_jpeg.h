#pragma once

// A real JPEG picture drawn by the tests themselves (needs Qt GUI).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>

/// A JPEG of `size`: a blue-to-sand gradient with a red ellipse in the middle (so a sampled centre
/// pixel is red), baseline or progressive.
inline QByteArray jpegOf(QSize size, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(40, 110, 160));
    gradient.setColorAt(1, QColor(230, 190, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(200, 60, 60));
    painter.drawEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() / 4.0, size.height() / 4.0);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot write a test JPEG: %s", qPrintable(writer.errorString()));
    return bytes;
}
