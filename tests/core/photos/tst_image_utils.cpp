/*
 * Checks photo import from raw bytes to stored text, on pictures drawn in memory. Input bytes go
 * through ImageUtils::resizeAndEncode, whose Base64 text is decoded and reopened as a JPEG to
 * judge size, colour and coding. Where a single pixel matters, the tests call
 * ImageLoader::loadPhoto instead and inspect the picture before JPEG loss blurs it. Expected
 * pixels come from a plain second implementation of the sampling rule, fed with lossless files or
 * with Qt's own full decode. The header walker below reads how a file was coded, which the decoded
 * pixels cannot show.
 */
#include "core/photos/photo_fixtures.h"

#include "utils/image_loader.h"
#include "utils/image_utils.h"
#include "utils/jpeg_info.h"

#include <QImageReader>
#include <QtTest>

#include <cmath>

using namespace PhotoFixtures;

namespace {

/// The picture of a stored photo, and checks that it is a JPEG file at all.
QImage storedPicture(const std::optional<QString>& stored)
{
    // A null image stands for each kind of failure here, so callers must check isNull() before
    // they read a pixel.
    if (!stored)
        return {};
    const std::optional<QByteArray> jpeg = ImageUtils::decode(stored);
    // ff d8 is the JPEG start-of-image marker. The format is also named when loading, so a stored
    // file of another kind cannot pass through Qt's format detection.
    if (!jpeg || !jpeg->startsWith("\xff\xd8"))
        return {};
    return QImage::fromData(*jpeg, "JPEG");
}

/// The parts of a JPEG header that say how it was coded.
struct JpegHeader
{
    // Stays 0 if no frame header is found, which makes the later comparison with 0xc0 fail.
    int frameMarker = 0; ///< 0xc0 baseline, 0xc2 progressive, …
    QList<int> samplingFactors; ///< per component, 0x11 for full resolution
    int firstLuminanceQuant = 0; ///< first entry of quantisation table 0, which the quality sets
};

// Walks the marker segments from offset 2, just past the start-of-image marker. At each stop, i
// points to the 0xff byte, i + 1 to the marker code and i + 2 to a big-endian length.
JpegHeader readJpegHeader(const QByteArray& jpeg)
{
    JpegHeader header;
    for (qsizetype i = 2; i + 4 < jpeg.size();) {
        const auto marker = quint8(jpeg[i + 1]);
        // Start of scan: entropy-coded data follows it without segment lengths, so the walk cannot
        // go on by adding lengths.
        if (marker == 0xda)
            break;
        const int length = (quint8(jpeg[i + 2]) << 8) | quint8(jpeg[i + 3]);
        // The low half of the byte at i + 4 is the table number and the high half its precision.
        // With 8-bit entries, the first value is the very next byte.
        if (marker == 0xdb && (quint8(jpeg[i + 4]) & 0x0f) == 0)
            header.firstLuminanceQuant = quint8(jpeg[i + 5]);
        // c4, c8 and cc lie inside the range of frame markers but are not frame headers: c4, for
        // one, defines Huffman tables. Reading components from them would give nonsense.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            header.frameMarker = marker;
            const int components = quint8(jpeg[i + 9]);
            // Height and width fill i + 5 to i + 8 and the component count is at i + 9. Each
            // component then takes three bytes (id, sampling, table number), so the sampling bytes
            // are at i + 11, i + 14 and i + 17.
            for (int c = 0; c < components; ++c)
                header.samplingFactors.append(quint8(jpeg[i + 11 + 3 * c]));
        }
        // The length counts its own two bytes but not the two marker bytes, hence the extra 2.
        i += 2 + length;
    }
    return header;
}

// Each channel may be off by up to and including the tolerance; alpha is not compared.
bool near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
        && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Maps an EXIF orientation to Qt's flags. Values 5 to 8 all contain the TransformationRotate90
// bit, also inside Rotate270 and the combined ones, so testing that bit tells whether width and
// height swap.
QImageIOHandler::Transformations exifTransformation(int orientation)
{
    using T = QImageIOHandler::Transformation;
    switch (orientation) {
    case 2:
        return T::TransformationMirror;
    case 3:
        return T::TransformationRotate180;
    case 4:
        return T::TransformationFlip;
    case 5:
        return T::TransformationFlipAndRotate90;
    case 6:
        return T::TransformationRotate90;
    case 7:
        return T::TransformationMirrorAndRotate90;
    case 8:
        return T::TransformationRotate270;
    default:
        return T::TransformationNone;
    }
}

/// The photo the rule describes, computed the slow and obvious way from an upright picture.
QImage expectedSample(const QImage& upright, QSize target)
{
    const int w = upright.width();
    const int h = upright.height();
    // QImage equality also compares the pixel format, so the expected picture must be RGB888 like
    // the photo it is held against.
    QImage out(target, QImage::Format_RGB888);
    // The position is cut off, not rounded: from 1203 to 500 columns the step is 2.406, so x = 2
    // gives 4.812 and takes column 4. Keep the division before the multiplication, because another
    // order can round to the other side of a whole number and pick a neighbouring pixel.
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            out.setPixel(x, y,
                upright.pixel(int(std::trunc((double(w) / target.width()) * x)),
                    int(std::trunc((double(h) / target.height()) * y))));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot of the same name then runs once per row, fetching the columns by name.
class TestImageUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots and points the standard paths at test locations, away from
    // the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void photoSizeFollowsTheLongerSide_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("expected");
        // Flat quadrants suffice here because these rows judge dimensions, not pixels.
        const auto jpeg = [](int w, int h) { return encoded(quadrants({w, h}), "jpeg", 90); };
        QTest::newRow("501x300 rounds 299.4 down") << jpeg(501, 300) << QSize(500, 299);
        QTest::newRow("300x501 takes the height branch") << jpeg(300, 501) << QSize(299, 500);
        QTest::newRow("500x500 is kept") << jpeg(500, 500) << QSize(500, 500);
        QTest::newRow("1000x1000 takes the width branch") << jpeg(1000, 1000) << QSize(500, 500);
        // 997 × 500 / 1000 is exactly 498.5. Rounding half to even would give 498, so this row
        // fixes rounding away from zero.
        QTest::newRow("1000x997 rounds the half 498.5 up") << jpeg(1000, 997) << QSize(500, 499);
        QTest::newRow("4000x3000 photo") << jpeg(4000, 3000) << QSize(500, 375);
        QTest::newRow("3000x4000 photo") << jpeg(3000, 4000) << QSize(375, 500);
        QTest::newRow("600x400 with EXIF orientation 6 is turned first")
            << withExifOrientation(jpeg(600, 400), 6) << QSize(333, 500);
        // Both sides are within 500, so the size must stay; scaling to fill the limit would give
        // 500 x 333.
        QTest::newRow("120x80 PNG is not enlarged") << encoded(quadrants({120, 80}), "png") << QSize(120, 80);
    }

    void photoSizeFollowsTheLongerSide()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, expected);
        // The size is read from the JPEG after decoding it again, so the encoding step is covered
        // as well as the scaling.
        const QImage photo = storedPicture(ImageUtils::resizeAndEncode(file));
        QVERIFY2(!photo.isNull(), "no JPEG photo stored");
        QCOMPARE(photo.size(), expected);
        QVERIFY(!photo.hasAlphaChannel());
    }

    // The exact rule: target pixel (x, y) takes source pixel (trunc(w / newWidth × x), trunc(h / newHeight × y)).
    // Checked on the pixels before JPEG coding, with a pattern whose every pixel names its position.
    void samplingTakesTheNearestSourcePixel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("501x300") << QSize(501, 300);
        QTest::newRow("1234x777") << QSize(1234, 777);
        QTest::newRow("777x1234") << QSize(777, 1234);
        QTest::newRow("2999x1001") << QSize(2999, 1001);
        QTest::newRow("499x499 unchanged") << QSize(499, 499);
    }

    void samplingTakesTheNearestSourcePixel()
    {
        QFETCH(QSize, size);
        // PNG is lossless, so each colour of pattern() arrives intact and still names its
        // coordinates; a JPEG source would corrupt them.
        const std::optional<QImage> photo = ImageLoader::loadPhoto(encoded(pattern(size), "png"));
        QVERIFY(photo);
        const QSize target = photo->size();
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                // With 2999 columns the step is 5.998, so the last target column, 499, takes
                // source column 2993 and not the last one, 2998.
                const QPoint expected(int(std::trunc((double(size.width()) / target.width()) * x)),
                    int(std::trunc((double(size.height()) / target.height()) * y)));
                // Red and green carry the low eight bits of x and y, blue the high bits. Source
                // (1000, 700) is coloured (232, 188, 50) and reads back as 232 + 3 × 256 and 188 +
                // 2 × 256.
                const QPoint actual = patternSource(photo->pixel(x, y));
                // The message is built only on a mismatch, since a photo has up to 250,000 pixels;
                // QFAIL then leaves the test at the first wrong one.
                if (actual != expected)
                    QFAIL(qPrintable(QStringLiteral("target (%1, %2) took (%3, %4), expected (%5, %6)")
                                         .arg(x)
                                         .arg(y)
                                         .arg(actual.x())
                                         .arg(actual.y())
                                         .arg(expected.x())
                                         .arg(expected.y())));
            }
        }
    }

    // JPEG photos are decoded row by row and sampled on the way, orientation included. The result
    // must equal what sampling the fully decoded, upright picture gives, pixel for pixel.
    void streamedJpegEqualsFullDecode_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("turned");
        // Neither side is a multiple of its target size, so the steps are fractional and a slip in
        // the row-by-row sampling shows up as a different pixel.
        const QImage picture = pattern({1203, 701});
        const QByteArray jpeg = encoded(picture, "jpeg", 92);
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("orientation %d", orientation)
                << withExifOrientation(jpeg, orientation) << bool(orientation >= 5);
        // Already within 500 a side, so this row exercises turning without any reduction.
        QTest::newRow("small, orientation 8") << withExifOrientation(encoded(pattern({300, 200}), "jpeg"), 8) << true;
        QTest::newRow("progressive, orientation 3") << withExifOrientation(progressiveJpeg(picture), 3) << false;
        QTest::newRow("greyscale, orientation 6")
            << withExifOrientation(encoded(picture.convertToFormat(QImage::Format_Grayscale8), "jpeg"), 6) << true;
    }

    void streamedJpegEqualsFullDecode()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, turned);
        QBuffer buffer(&file);
        QImageReader reader(&buffer, "jpeg");
        // QImageReader ignores the orientation tag unless told otherwise, and the reference must
        // be upright.
        reader.setAutoTransform(true);
        const QImage upright = reader.read().convertToFormat(QImage::Format_RGB888);
        QVERIFY(!upright.isNull());
        // Proves that the reference really was turned: 1203 x 701 must become 701 x 1203 for
        // orientations 5 to 8. Otherwise a tag ignored on both sides would still compare equal.
        QCOMPARE(upright.width() < upright.height(), turned);

        const std::optional<QImage> photo = ImageLoader::loadPhoto(file);
        QVERIFY(photo);
        // The target size is taken from the photo itself, so this checks pixels; the right
        // dimensions are the concern of photoSizeFollowsTheLongerSide.
        QCOMPARE(*photo, expectedSample(upright, photo->size()));
    }

    // TIFF keeps its pixels exactly and carries an orientation, so every turn can be checked on
    // lossless data.
    void orientationIsAppliedBeforeSampling_data()
    {
        QTest::addColumn<int>("orientation");
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("orientation %d", orientation) << orientation;
    }

    void orientationIsAppliedBeforeSampling()
    {
        QFETCH(int, orientation);
        const QImage stored = pattern({900, 610});
        const QImageIOHandler::Transformations turn = exifTransformation(orientation);
        // The transformation goes into the file as an orientation; a reader that does not apply it
        // gets the pixels as drawn, 900 x 610.
        const QByteArray file = encoded(stored, "tiff", -1, turn);
        // QBuffer takes a non-const pointer, but the reader opens it for reading only, so the
        // bytes passed to loadPhoto below are the same ones.
        QBuffer buffer(const_cast<QByteArray*>(&file));
        QImageReader reader(&buffer, "tiff");
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        QCOMPARE(upright.size(), turn & QImageIOHandler::TransformationRotate90 ? QSize(610, 900) : QSize(900, 610));

        const std::optional<QImage> photo = ImageLoader::loadPhoto(file);
        QVERIFY(photo);
        // The short side is 610 × 500 / 900 = 338.9, rounded to 339, on whichever axis the turn
        // leaves it.
        QCOMPARE(photo->size(), turn & QImageIOHandler::TransformationRotate90 ? QSize(339, 500) : QSize(500, 339));
        QCOMPARE(*photo, expectedSample(upright.convertToFormat(QImage::Format_RGB888), photo->size()));
    }

    void aFileThatIsAStoredPhotoAlreadyIsKeptByteForByte_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("kept");
        const QByteArray small = encoded(quadrants({300, 200}), "jpeg", 90);
        // A comment segment: marker ff fe, then length 7, which is two length bytes plus the five
        // letters. The explicit size 9 is needed because the zero byte would otherwise end the
        // string.
        QByteArray comment("\xff\xfe\x00\x07hello", 9);
        // One full pass produces a genuine stored photo. Passing it in again must change nothing,
        // or repeated import would lose quality each time.
        const QByteArray stored
            = ImageUtils::decode(ImageUtils::resizeAndEncode(encoded(quadrants({1600, 1200}), "jpeg", 90)).value())
                  .value();
        // A backup's photo folder holds the stored photos as they are: they come back unchanged.
        QTest::newRow("a stored photo") << stored << true;
        QTest::newRow("a small baseline JPEG") << small << true;
        // Exactly at the limit on both sides; the 501-pixel row below is one past it.
        QTest::newRow("500 x 500") << encoded(quadrants({500, 500}), "jpeg", 90) << true;
        // Anything else is encoded as every photo is.
        QTest::newRow("with Exif, even upright") << withExifOrientation(small, 1) << false;
        QTest::newRow("turned by Exif") << withExifOrientation(small, 6) << false;
        // The comment goes after the two-byte start marker, so the file stays a valid JPEG and
        // only the added segment can cause the re-encoding.
        QTest::newRow("with a comment") << small.left(2) + comment + small.mid(2) << false;
        QTest::newRow("progressive") << progressiveJpeg(quadrants({300, 200})) << false;
        QTest::newRow("greyscale") << encoded(quadrants({300, 200}, QImage::Format_Grayscale8), "jpeg", 90) << false;
        QTest::newRow("larger than a photo") << encoded(quadrants({501, 200}), "jpeg", 90) << false;
    }

    void aFileThatIsAStoredPhotoAlreadyIsKeptByteForByte()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, kept);
        const std::optional<QByteArray> stored
            = ImageUtils::decode(ImageUtils::resizeAndEncode(file).value_or(QString()));
        QVERIFY(stored);
        // Works both ways: a file marked as not kept must come back with different bytes, not
        // merely be accepted.
        QCOMPARE(*stored == file, kept);
        // What is stored never carries metadata, and is upright.
        const std::optional<JpegInfo> info = JpegInfo::read(*stored);
        // These conditions hold for every row, whether the input was passed through or encoded
        // anew.
        QVERIFY(info);
        QVERIFY(!info->metadata);
        QCOMPARE(info->orientation, 1);
        QVERIFY(info->baseline);
    }

    void storedPhotoIsBaselineFullColourJpeg_data()
    {
        QTest::addColumn<QString>("stored");
        // libjpeg computes (16 × scale + 50) / 100 in whole numbers: a scale of 30 gives 5, a
        // scale of 40 gives 6. The photo row's source has quality 60, where the entry is 13, so a
        // 5 cannot have been carried over from the input.
        QTest::addColumn<int>("firstLuminanceQuant");
        // The standard luminance table starts at 16; quality 85 scales it by 30 %, quality 80 by 40 %.
        QTest::newRow("photo at quality 85")
            << ImageUtils::resizeAndEncode(encoded(quadrants({800, 600}), "jpeg", 60)).value_or(QString()) << 5;
        QTest::newRow("placeholder at quality 80") << ImageUtils::generatePlaceholder() << 6;
    }

    void storedPhotoIsBaselineFullColourJpeg()
    {
        QFETCH(QString, stored);
        QFETCH(int, firstLuminanceQuant);
        const std::optional<QByteArray> jpeg = ImageUtils::decode(stored);
        QVERIFY(jpeg);
        const JpegHeader header = readJpegHeader(*jpeg);
        QCOMPARE(header.frameMarker, 0xc0);
        // The two halves of each byte are the horizontal and vertical factors. Three times 0x11
        // means colour is kept at full resolution; halved colour would make the first entry 0x22.
        QCOMPARE(header.samplingFactors, QList<int>({0x11, 0x11, 0x11}));
        QCOMPARE(header.firstLuminanceQuant, firstLuminanceQuant);
        // ff d9 is the end-of-image marker, so the stored file was written to its end.
        QVERIFY(jpeg->endsWith("\xff\xd9"));
    }

    void transparencyIsCompositedOnWhite_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        // The hidden colour is black on purpose: dropping the alpha channel without compositing
        // would leave the left half black instead of white.
        QImage png(640, 400, QImage::Format_ARGB32);
        for (int y = 0; y < png.height(); ++y)
            for (int x = 0; x < png.width(); ++x)
                png.setPixel(x, y, x < 320 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 0, 128));
        // Black at alpha 128 lets 127 / 255 of the white through, hence the grey 127.
        QTest::newRow("PNG, clear and half-covered black")
            << encoded(png, "png") << qRgb(255, 255, 255) << qRgb(127, 127, 127);
        QImage indexed(64, 64, QImage::Format_Indexed8);
        // Transparency sits in the palette here and not in the pixels, so it must be honoured for
        // indexed pictures too.
        indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 200)});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                indexed.setPixel(x, y, x < 32 ? 0 : 1);
        QTest::newRow("palette with a transparent entry")
            << encoded(indexed, "png") << qRgb(255, 255, 255) << qRgb(0, 0, 200);
    }

    void transparencyIsCompositedOnWhite()
    {
        QFETCH(QByteArray, file);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        const QImage photo = storedPicture(ImageUtils::resizeAndEncode(file));
        QVERIFY(!photo.isNull());
        // Samples are taken a quarter of the width in from each edge, far from the border in the
        // middle where JPEG mixes the two halves.
        const int y = photo.height() / 2;
        QVERIFY2(
            near(photo.pixel(photo.width() / 4, y), left, 3), qPrintable(describe(photo.pixel(photo.width() / 4, y))));
        QVERIFY2(near(photo.pixel(photo.width() * 3 / 4, y), right, 3),
            qPrintable(describe(photo.pixel(photo.width() * 3 / 4, y))));
    }

    // Formats are told apart by their content only: the bytes come without a file name.
    void formatsAreRecognisedByContent_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Holds the picture as it was given to the writer, so grey and one-bit rows are compared
        // with their own reduced colours and not with the original ones.
        QTest::addColumn<QImage>("drawn");
        QTest::addColumn<QSize>("expected");
        const QImage big = quadrants({640, 480});
        const QImage grey = big.convertToFormat(QImage::Format_Grayscale8);
        // A plain threshold turns each quadrant wholly black or white. Error diffusion would
        // scatter dots, and a single sampled pixel would no longer stand for its quadrant.
        const QImage mono = big.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const QImage small = quadrants({64, 48});
        QTest::newRow("JPEG") << encoded(big, "jpeg", 95) << big << QSize(500, 375);
        QTest::newRow("greyscale JPEG") << encoded(grey, "jpeg", 95) << grey << QSize(500, 375);
        QTest::newRow("PNG, 16 bits a channel")
            << encoded(big.convertToFormat(QImage::Format_RGBA64), "png") << big << QSize(500, 375);
        QTest::newRow("WebP") << encoded(big, "webp", 100) << big << QSize(500, 375);
        QTest::newRow("TIFF") << encoded(big, "tiff") << big << QSize(500, 375);
        QTest::newRow("BMP") << encoded(big, "bmp") << big << QSize(500, 375);
        QTest::newRow("PPM") << encoded(big, "ppm") << big << QSize(500, 375);
        QTest::newRow("PGM") << encoded(grey, "pgm") << grey << QSize(500, 375);
        QTest::newRow("PBM, one bit a pixel") << encoded(mono, "pbm") << mono << QSize(500, 375);
        // ICO pictures are limited to 256 pixels a side, so this row uses the small drawing and
        // expects its size unchanged.
        QTest::newRow("ICO") << encoded(small, "ico") << small << QSize(64, 48);
        QTest::newRow("TGA") << tga(big) << big << QSize(500, 375);
    }

    void formatsAreRecognisedByContent()
    {
        QFETCH(QByteArray, file);
        QFETCH(QImage, drawn);
        QFETCH(QSize, expected);
        const QImage photo = storedPicture(ImageUtils::resizeAndEncode(file));
        QVERIFY2(!photo.isNull(), "no photo");
        QCOMPARE(photo.size(), expected);
        // The middle of each quadrant, far from the edges that JPEG blurs.
        for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
            // Both pictures are read at the same relative place: 0.75 is column 480 of the 640
            // drawn and column 375 of the 500 stored.
            const QRgb want = drawn.pixel(int(at.x() * drawn.width()), int(at.y() * drawn.height()));
            const QRgb got = photo.pixel(int(at.x() * photo.width()), int(at.y() * photo.height()));
            // The tolerance is wide because some rows lose detail twice, in the source format and
            // again in the stored JPEG.
            QVERIFY2(near(got, want, 12), qPrintable(describe(got) + " instead of " + describe(want)));
        }
    }

    void animationGivesItsFirstFrame()
    {
        const QImage photo = storedPicture(ImageUtils::resizeAndEncode(twoFrameGif({40, 30})));
        QVERIFY(!photo.isNull());
        QCOMPARE(photo.size(), QSize(40, 30));
        // The second frame is pure blue, so neither it nor a blend of the two can pass as red.
        QVERIFY2(near(photo.pixel(20, 15), qRgb(255, 0, 0), 6), qPrintable(describe(photo.pixel(20, 15))));
    }

    void largePhoneCameraPhotoWorks()
    {
        // 48 million pixels at three bytes each, about 144 MB uncompressed.
        QImage camera(8000, 6000, QImage::Format_RGB888);
        camera.fill(QColor(40, 90, 160));
        const QByteArray file = withExifOrientation(encoded(camera, "jpeg", 80), 8);
        // Frees those pixels before the import starts, so the drawing and the decoder's memory do
        // not add up.
        camera = QImage();
        const QImage photo = storedPicture(ImageUtils::resizeAndEncode(file));
        QCOMPARE(photo.size(), QSize(375, 500));
        QVERIFY(near(photo.pixel(100, 100), qRgb(40, 90, 160), 4));
    }

    void unusableBytesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray jpeg = encoded(quadrants({800, 600}), "jpeg", 90);
        const QByteArray png = encoded(pattern({300, 200}), "png");
        QByteArray scrambled = jpeg;
        // The write detaches this copy, so jpeg stays intact for the other rows. The first third
        // and the closing marker are left alone, which keeps the file looking like a JPEG from
        // both ends.
        for (qsizetype i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7)
            scrambled[i] = char(0xff); // markers where the coded data should be
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text file") << QByteArray("Family photos for the directory.\nSee the office.\n").repeated(20);
        QTest::newRow("JPEG start only") << jpeg.left(2);
        // Cuts just after the start-of-scan marker and its length, so tables and dimensions are
        // present but no picture data is.
        QTest::newRow("JPEG header only") << jpeg.left(jpeg.indexOf("\xff\xda") + 4);
        QTest::newRow("truncated JPEG") << jpeg.left(jpeg.size() / 2);
        QTest::newRow("corrupt JPEG data") << scrambled;
        QTest::newRow("truncated PNG") << png.left(png.size() / 2);
        QTest::newRow("PNG signature then noise") << png.left(8) + QByteArray(500, 'x');
        QTest::newRow("SVG, not a photo format")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' "
                          "height='10'/></svg>");
        // Qt has a built-in XPM reader, so leaving the choice of format to Qt would let this
        // through.
        QTest::newRow("XPM, not a photo format")
            << QByteArray("/* XPM */\nstatic char *x[] = {\"2 2 1 1\", \". c #ff0000\", \"..\", \"..\"};\n");
        // At three bytes a pixel this would unpack to 7.5 GB, while the data holds only four short
        // rows.
        QTest::newRow("PNG bomb 50000x50000") << pngBomb(50000, 50000);
        // The scan still belongs to an 800 x 600 picture; just the declared size is changed, and
        // 60000 still fits the 16-bit fields.
        QTest::newRow("JPEG declaring 60000x60000") << withDeclaredJpegSize(jpeg, 60000, 60000);
        // 1 × 500 / 2000 is 0.25, which rounds to a height of 0. Such a picture is refused, not
        // forced to one row.
        QTest::newRow("strip whose short side rounds to 0") << encoded(quadrants({2000, 1}), "png");
    }

    void unusableBytesGiveNothing()
    {
        QFETCH(QByteArray, file);
        QCOMPARE(ImageUtils::resizeAndEncode(file), std::nullopt);
    }

    void decodeGivesBackTheEncodedBytes()
    {
        const std::optional<QString> stored = ImageUtils::resizeAndEncode(encoded(pattern({700, 300}), "png"));
        QVERIFY(stored);
        QVERIFY(!stored->contains(u'\n'));
        const std::optional<QByteArray> jpeg = ImageUtils::decode(stored);
        QVERIFY(jpeg);
        QVERIFY(jpeg->startsWith("\xff\xd8") && jpeg->endsWith("\xff\xd9"));
        // Encoding the decoded bytes again must give the same text, which shows that the stored
        // form is standard, padded Base64 with nothing added.
        QCOMPARE(QString::fromLatin1(jpeg->toBase64()), *stored);
    }

    void decodeAcceptsOnlyStrictBase64_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QByteArray>>("expected");
        // A row value must have exactly the type of its column, so a typed empty optional is used
        // in place of std::nullopt.
        const std::optional<QByteArray> nothing;
        QTest::newRow("null") << std::optional<QString>() << nothing;
        QTest::newRow("empty") << std::optional<QString>(u""_qs) << nothing;
        QTest::newRow("three bytes") << std::optional<QString>(u"QUJD"_qs) << std::optional<QByteArray>("ABC");
        QTest::newRow("one padding") << std::optional<QString>(u"QUI="_qs) << std::optional<QByteArray>("AB");
        QTest::newRow("two padding") << std::optional<QString>(u"QQ=="_qs) << std::optional<QByteArray>("A");
        // The text is the six-bit values 62, 63, 62, 63, which join to the bytes fb ff bf; it
        // covers the two symbols that differ in the URL alphabet.
        QTest::newRow("plus and slash") << std::optional<QString>(u"+/+/"_qs)
                                        << std::optional<QByteArray>(QByteArray("\xfb\xff\xbf", 3));
        QTest::newRow("padding missing") << std::optional<QString>(u"QQ"_qs) << nothing;
        QTest::newRow("padding short") << std::optional<QString>(u"QQ="_qs) << nothing;
        // The length is a multiple of four, but one symbol carries six bits, too few for a byte.
        QTest::newRow("three paddings") << std::optional<QString>(u"Q==="_qs) << nothing;
        QTest::newRow("only padding") << std::optional<QString>(u"===="_qs) << nothing;
        // Eight characters long, so a length check alone would not catch it; padding may stand
        // only at the end.
        QTest::newRow("padding in the middle") << std::optional<QString>(u"QQ==QUJD"_qs) << nothing;
        QTest::newRow("URL alphabet") << std::optional<QString>(u"-_-_"_qs) << nothing;
        // By default QByteArray::fromBase64 skips characters outside the alphabet, so this row and
        // the next would decode under its lenient rules.
        QTest::newRow("line break") << std::optional<QString>(u"QUJD\nQUJD"_qs) << nothing;
        QTest::newRow("space") << std::optional<QString>(u"QU JD"_qs) << nothing;
        QTest::newRow("data URL prefix") << std::optional<QString>(u"data:image/jpeg;base64,QUJD"_qs) << nothing;
        QTest::newRow("non-ASCII letter") << std::optional<QString>(u"QUJ\u00c4"_qs) << nothing;
    }

    void decodeAcceptsOnlyStrictBase64()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QByteArray>, expected);
        QCOMPARE(ImageUtils::decode(text), expected);
    }

    void placeholderIsTheDrawnSilhouette_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("figure");
        QTest::newRow("corner") << QPoint(0, 0) << false;
        QTest::newRow("head centre") << QPoint(240, 114) << true;
        // With the previous row and the next two, this brackets the head: 56 pixels below its
        // centre is still figure, while 70 below and 68 to the left are background.
        QTest::newRow("head, near its lowest row") << QPoint(240, 170) << true;
        QTest::newRow("gap between head and body") << QPoint(240, 184) << false;
        QTest::newRow("beside the head") << QPoint(240 - 68, 114) << false;
        QTest::newRow("body") << QPoint(240, 260) << true;
        QTest::newRow("body, last row") << QPoint(240, 299) << true;
        // Higher up than the gap row at y = 184, yet part of the figure: the body rises beside the
        // head while background shows beneath it.
        QTest::newRow("left shoulder") << QPoint(96, 150) << true;
        QTest::newRow("outside the rounded corner") << QPoint(60, 150) << false;
        QTest::newRow("left of the body") << QPoint(30, 280) << false;
        QTest::newRow("right of the body") << QPoint(450, 280) << false;
    }

    void placeholderIsTheDrawnSilhouette()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, figure);
        const QImage picture = storedPicture(ImageUtils::generatePlaceholder());
        QCOMPARE(picture.size(), QSize(480, 300));
        QVERIFY(!picture.hasAlphaChannel());
        // The two greys are 35 apart, so a tolerance of 4 absorbs JPEG loss without confusing
        // figure and background.
        const QRgb expected = figure ? qRgb(189, 189, 189) : qRgb(224, 224, 224);
        QVERIFY2(near(picture.pixel(at), expected, 4), qPrintable(describe(picture.pixel(at))));
    }

    void placeholderIsTheSameEveryTime()
    {
        const QString first = ImageUtils::generatePlaceholder();
        // Without this, two failed calls would both return empty text and compare equal.
        QVERIFY(!first.isEmpty());
        QCOMPARE(ImageUtils::generatePlaceholder(), first);
    }
};

// Starts a QCoreApplication without a GUI, which is enough because the tests work on QImage in
// memory and need no display.
QTEST_GUILESS_MAIN(TestImageUtils)
#include "tst_image_utils.moc"
