#include "tools/member_screenshot.h"

#include "screens/manage_members_screen.h"
#include "state/app_state.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

/// A simple portrait: a coloured background with a head and shoulders, as a PNG file.
QByteArray portrait(QColor background, QColor clothes, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, background.lighter(130));
    sky.setColorAt(1, background);
    p.fillRect(image.rect(), sky);
    const qreal w = size.width();
    const qreal h = size.height();
    p.setPen(Qt::NoPen);
    p.setBrush(clothes);
    p.drawEllipse(QRectF(w * 0.18, h * 0.62, w * 0.64, h * 0.7));
    p.setBrush(QColor(0xE0, 0xAC, 0x69));
    p.drawEllipse(QRectF(w * 0.34, h * 0.22, w * 0.32, h * 0.4));
    p.setBrush(QColor(0x4A, 0x31, 0x23));
    p.drawChord(QRectF(w * 0.33, h * 0.19, w * 0.34, h * 0.3), 0, 180 * 16);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

Screen* membersScreenWithPhotos(ScreenContext& context)
{
    std::shared_ptr<AppDatabase> db = context.state.databases().current();
    const QList<std::pair<QColor, QColor>> looks = {{QColor(0x4F, 0x8F, 0xC0), QColor(0x2E, 0x4A, 0x7D)},
        {QColor(0x7B, 0xB6, 0x6E), QColor(0x8E, 0x3B, 0x46)}, {QColor(0xD9, 0xA4, 0x41), QColor(0x35, 0x5E, 0x3B)}};
    for (qsizetype i = 0; i < looks.size(); ++i) {
        // Landscape, portrait and square sources, to show the crop of each in the circle and the box.
        const QSize size = i == 0 ? QSize(1200, 900) : (i == 1 ? QSize(600, 800) : QSize(700, 700));
        MembersCompanion row;
        row.familyPhotoBase64 = ImageUtils::resizeAndEncode(portrait(looks.at(i).first, looks.at(i).second, size));
        // Queued before the screen's first read, on the same database, so the list sees the photos.
        db->update(row, Where::memberCode(qint64(i + 1)));
    }
    auto* screen = new ManageMembersScreen(context);
    QObject::connect(
        screen, &ListScreenBase::loadFinished, screen,
        [screen] { Q_EMIT screen->listView()->actionTriggered(0, QStringLiteral("edit")); }, Qt::SingleShotConnection);
    return screen;
}
