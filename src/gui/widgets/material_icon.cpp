/*
 * Turns an icon name into a picture by drawing one glyph of an icon font. The name is looked up in
 * a built-in table, then in a list parsed from a file, and the codepoint found is drawn with a
 * font family registered on first use. Tables and family are function-local statics, filled once
 * per process; finished pixmaps go into the application-wide QPixmapCache. An unknown name or a
 * missing font gives a transparent pixmap and a warning, not a failure.
 */
#include "widgets/material_icon.h"

#include "utils/system_files.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QTextStream>
#include <QtDebug>

namespace {

// The icons the screens use, so the common ones never depend on the package's scss file.
const QHash<QString, char32_t>& builtIn()
{
    static const QHash<QString, char32_t> map = {
        {QStringLiteral("add"), 0xe145},
        {QStringLiteral("add_photo_alternate"), 0xe43e},
        {QStringLiteral("add_to_photos"), 0xe39d},
        {QStringLiteral("arrow_back"), 0xe5c4},
        {QStringLiteral("arrow_drop_down"), 0xe5c5},
        {QStringLiteral("badge"), 0xea67},
        {QStringLiteral("cake"), 0xe7e9},
        {QStringLiteral("calendar_today"), 0xe935},
        {QStringLiteral("check"), 0xe5ca},
        {QStringLiteral("check_circle"), 0xe86c},
        {QStringLiteral("chevron_right"), 0xe5cc},
        {QStringLiteral("clear"), 0xe14c},
        {QStringLiteral("close"), 0xe5cd},
        {QStringLiteral("code"), 0xe86f},
        {QStringLiteral("dark_mode"), 0xe51c},
        {QStringLiteral("delete"), 0xe872},
        {QStringLiteral("delete_forever"), 0xe92b},
        {QStringLiteral("download"), 0xf090},
        {QStringLiteral("edit"), 0xe3c9},
        {QStringLiteral("email"), 0xe0be},
        {QStringLiteral("error"), 0xe000},
        {QStringLiteral("family_restroom"), 0xf1a2},
        {QStringLiteral("group"), 0xe7ef},
        {QStringLiteral("groups"), 0xf233},
        {QStringLiteral("home"), 0xe88a},
        {QStringLiteral("image"), 0xe3f4},
        {QStringLiteral("info"), 0xe88e},
        {QStringLiteral("language"), 0xe894},
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("map"), 0xe55b},
        {QStringLiteral("people"), 0xe7fb},
        {QStringLiteral("person"), 0xe7fd},
        {QStringLiteral("phone"), 0xe0cd},
        {QStringLiteral("photo_camera"), 0xe412},
        {QStringLiteral("picture_as_pdf"), 0xe415},
        {QStringLiteral("print"), 0xe8ad},
        {QStringLiteral("restore"), 0xe8b3},
        {QStringLiteral("save"), 0xe161},
        {QStringLiteral("science"), 0xea4b},
        {QStringLiteral("search"), 0xe8b6},
        {QStringLiteral("settings"), 0xe8b8},
        {QStringLiteral("table_chart"), 0xe265},
        {QStringLiteral("upload"), 0xf09b},
        {QStringLiteral("warning"), 0xe002},
    };
    return map;
}

// Every other name comes from the package's list of codepoints, read once when first needed.
const QHash<QString, char32_t>& fromPackage()
{
    static const QHash<QString, char32_t> map = [] {
        QHash<QString, char32_t> result;
        QFile file(SystemFiles::iconNames());
        // The empty map is kept in that case: the file is not tried again while the process runs.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return result;
        // A line such as "add": e145, with its quotes gives the name add and the hexadecimal text
        // e145. Lines of another shape, such as braces, are skipped.
        static const QRegularExpression line(QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-f]+),?\\s*$"));
        QTextStream in(&file);
        while (!in.atEnd()) {
            const auto m = line.match(in.readLine());
            if (m.hasMatch())
                result.insert(m.captured(1), char32_t(m.captured(2).toUInt(nullptr, 16)));
        }
        return result;
    }();
    return map;
}

} // namespace

QString MaterialIcon::fontFamily()
{
    static const QString family = [] {
        const QString fontPath = SystemFiles::iconFont();
        const int id = QFontDatabase::addApplicationFont(fontPath);
        // addApplicationFont returns -1 when the font cannot be loaded. The empty family is then
        // kept for good, so the warning below comes once and not with each icon.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            qWarning().noquote() << "Kinfolio: the Material Icons font is missing (" + fontPath
                    + "); icons are not shown.";
            return QString();
        }
        return families.first();
    }();
    return family;
}

char32_t MaterialIcon::codepoint(const QString& name)
{
    // The built-in table wins when both know a name, and the file is read only once a name is
    // missing here.
    if (const auto it = builtIn().find(name); it != builtIn().end())
        return *it;
    return fromPackage().value(name, 0);
}

QPixmap MaterialIcon::pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    // Zero or less means the application's own ratio, or 1.0 when no application object exists
    // yet.
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The key holds everything that changes the picture. HexArgb keeps the alpha, without which
    // the normal and the disabled icon would share one entry. Opaque black "add" at 24 pixels and
    // ratio 2 becomes "mi:add:#ff000000:24:2".
    const QString key
        = QStringLiteral("mi:%1:%2:%3:%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    // The buffer is sized in device pixels, 48 by 48 for size 24 at ratio 2. Once the ratio is
    // set, the painter works in logical pixels, so the drawing below keeps to 24.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it has to be cleared even if no glyph follows.
    pm.fill(Qt::transparent);
    const char32_t cp = codepoint(name);
    const QString family = fontFamily();
    if (cp != 0 && !family.isEmpty()) {
        QFont font(family);
        font.setPixelSize(size);
        // Without this Qt may take a glyph the icon font lacks from some other font.
        font.setStyleStrategy(QFont::NoFontMerging);
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    } else if (cp == 0) {
        qWarning().noquote() << "Kinfolio: unknown icon" << name;
    }
    // Blank results are cached too, so an unknown name warns again only after its entry has been
    // dropped.
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon MaterialIcon::icon(const QString& name, const QColor& color, int size)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, color, size), QIcon::Normal);
    QColor disabled = color;
    // This replaces the colour's own alpha, it does not scale it: a half transparent colour also
    // ends at 0.38.
    disabled.setAlphaF(0.38f);
    icon.addPixmap(pixmap(name, disabled, size), QIcon::Disabled);
    return icon;
}
