/*
 * Stored photo texts from the data rows pass through two stages,
 * DatabasePhotoSource::decodeStoredPhoto for the base64 and DirectoryPhoto::fromBytes for the
 * picture. The test then checks the outcome as a whole, so a bad photo may be turned down by
 * either stage. An accepted photo has its JPEG header read and its pixels decoded again, which
 * catches a wrong size, a missed turn or a wrong colour conversion.
 */
#include "core/photos/photo_fixtures.h"
#include "services/directory/directory_photo.h"
#include "services/directory/directory_source.h"
#include "utils/jpeg_info.h"

#include <QImage>
#include <QtTest>

namespace {

// 16 × 8 pure red stored as CMYK with an Adobe marker (inverted values, as such files are written).
const char* const s_adobeCmykRed
    = "/9j/7gAOQWRvYmUAZAAAAAAA/9sAQwADAgIDAgIDAwMDBAMDBAUIBQUEBAUKBwcGCAwKDAwLCgsLDQ4SEA0OEQ4LCxAWEBETFBUVFQwP"
      "FxgWFBgSFBUU/8AAFAgACAAQBEMRAE0RAFkRAEsRAP/EAB8AAAEFAQEBAQEBAAAAAAAAAAABAgMEBQYHCAkKC//EALUQAAIBAwMCBAMF"
      "BQQEAAABfQECAwAEEQUSITFBBhNRYQcicRQygZGhCCNCscEVUtHwJDNicoIJChYXGBkaJSYnKCkqNDU2Nzg5OkNERUZHSElKU1RVVldY"
      "WVpjZGVmZ2hpanN0dXZ3eHl6g4SFhoeIiYqSk5SVlpeYmZqio6Slpqeoqaqys7S1tre4ubrCw8TFxsfIycrS09TV1tfY2drh4uPk5ebn"
      "6Onq8fLz9PX29/j5+v/aAA4EQwBNAFkASwAAPwD9U6/Kqvyqr9U6KKKK/9k=";

// Puts lineBreak after every piece of up to 76 characters, the last one included, so the text also
// ends with a break. 100 characters become lines of 76 and 24; empty input gives empty text.
QString lineBroken(const QByteArray& base64, const QString& lineBreak)
{
    QString text;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        text += QString::fromLatin1(base64.mid(i, 76)) + lineBreak;
    return text;
}

} // namespace

class TestDirectoryPhoto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onePhotoDecisionForBothWriters_data()
    {
        // The stored text, and what both writers show: the JPEG's size in pixels and the colour at its
        // top-left quadrant, or nothing ("No Photo").
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<bool>("asStored"); // the stored JPEG itself, not a new one

        // The sides differ in length, so a quarter turn shows up as a swapped size as well as
        // another colour at the top left.
        const QImage image = PhotoFixtures::quadrants(QSize(64, 40));
        const QByteArray jpeg = PhotoFixtures::encoded(image, "jpeg", 95);
        auto base64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
        QTest::newRow("jpeg") << base64(jpeg) << QSize(64, 40) << QColor(Qt::red) << true;
        QTest::newRow("progressive jpeg")
            << base64(PhotoFixtures::progressiveJpeg(image)) << QSize(64, 40) << QColor(Qt::red) << true;
        QTest::newRow("png") << base64(PhotoFixtures::encoded(image, "png")) << QSize(64, 40) << QColor(Qt::red)
                             << false;
        // Turned a quarter clockwise to be upright: the bottom-left quadrant (yellow) comes to the top left.
        QTest::newRow("exif orientation 6")
            << base64(PhotoFixtures::withExifOrientation(jpeg, 6)) << QSize(40, 64) << QColor(Qt::yellow) << false;
        QTest::newRow("exif orientation 1")
            << base64(PhotoFixtures::withExifOrientation(jpeg, 1)) << QSize(64, 40) << QColor(Qt::red) << true;
        // Four colour components have to become three or one, so the result can't be the stored
        // bytes.
        QTest::newRow("adobe cmyk") << QString::fromLatin1(s_adobeCmykRed) << QSize(16, 8) << QColor(Qt::red) << false;
        QTest::newRow("base64 in lines") << lineBroken(jpeg.toBase64(), "\n") << QSize(64, 40) << QColor(Qt::red)
                                         << true;
        QTest::newRow("base64 in crlf lines")
            << lineBroken(jpeg.toBase64(), "\r\n") << QSize(64, 40) << QColor(Qt::red) << true;
        // The base64 is valid and the JPEG header is intact; only the end of the image data is
        // gone. An invalid QSize marks the rows that must give no photo.
        QTest::newRow("truncated jpeg") << base64(jpeg.left(jpeg.size() * 2 / 3)) << QSize() << QColor() << false;
        QTest::newRow("garbage bytes") << base64(QByteArray("no picture here")) << QSize() << QColor() << false;
        QTest::newRow("not base64") << "abc" << QSize() << QColor() << false;
        // A lenient base64 decoder would skip the '*' and still recover the whole picture; here
        // one bad character rejects the text.
        QTest::newRow("base64 with a stray character")
            << base64(jpeg).insert(100, u'*') << QSize() << QColor() << false;
    }

    void onePhotoDecisionForBothWriters()
    {
        QFETCH(QString, stored);
        QFETCH(QSize, size);
        QFETCH(QColor, topLeft);
        QFETCH(bool, asStored);
        const std::optional<QByteArray> bytes = DatabasePhotoSource::decodeStoredPhoto(stored.toUtf8());
        const std::optional<DirectoryPhoto> photo = bytes ? DirectoryPhoto::fromBytes(*bytes) : std::nullopt;
        // Rows that expect nothing stop after this check, so their colour and asStored values are
        // never compared.
        QCOMPARE(photo.has_value(), size.isValid());
        if (!photo)
            return;
        QCOMPARE(QSize(photo->width, photo->height), size);
        // Compares with the decoded bytes, not the text, which is why the rows with line breaks
        // still count as stored unchanged.
        QCOMPARE(photo->jpeg == *bytes, asStored);
        // What every reader gets: a whole three- or one-component JPEG without a turn.
        const std::optional<JpegInfo> info = JpegInfo::read(photo->jpeg);
        QVERIFY(info && info->complete);
        QVERIFY(info->components != 4);
        QCOMPARE(info->orientation, 1);
        QCOMPARE(QSize(info->width, info->height), size);
        const QImage decoded = QImage::fromData(photo->jpeg);
        QCOMPARE(decoded.size(), size);
        const QColor seen = decoded.pixelColor(2, 2);
        // JPEG is lossy, so each channel may be off by up to 39. A pixel of (230, 20, 10) passes
        // for red (255, 0, 0), while yellow fails on green, 255 away.
        QVERIFY2(std::abs(seen.red() - topLeft.red()) < 40 && std::abs(seen.green() - topLeft.green()) < 40
                && std::abs(seen.blue() - topLeft.blue()) < 40,
            qPrintable(seen.name()));
    }
};

QTEST_GUILESS_MAIN(TestDirectoryPhoto)
#include "tst_directory_photo.moc"
