#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

/// Reads a PDF back with poppler's command-line tools, as a person's viewer would see it.
namespace PdfProbe {

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pageCount(const QString& path)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

/// The text of every page (pdftotext separates pages by form feeds); index 0 is page 1.
inline QStringList pageTexts(const QString& path)
{
    QStringList pages = run("pdftotext", {"-enc", "UTF-8", path, "-"}).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

/// Each image of `pdfimages -list` as "encoding width×height", for instance "jpeg 40x30".
inline QStringList images(const QString& path)
{
    QStringList found;
    const QStringList lines = run("pdfimages", {"-list", path}).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        found.append(f.value(8) + u' ' + f.value(3) + u'x' + f.value(4));
    }
    return found;
}

/// The bytes of every image as `pdfimages -j` writes them (JPEGs exactly as embedded).
inline QList<QByteArray> jpegImages(const QString& path)
{
    QTemporaryDir dir;
    run("pdfimages", {"-j", path, dir.filePath("img")});
    QList<QByteArray> images;
    const QStringList files = QDir(dir.path()).entryList({"img-*"}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        images.append(f.readAll());
    }
    return images;
}

/// The base font names of `pdffonts`, without the subset prefix.
inline QStringList fontNames(const QString& path)
{
    QStringList names;
    const QStringList lines = run("pdffonts", {path}).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(2))
        names.append(line.section(u' ', 0, 0).section(u'+', -1));
    return names;
}

/// One word of a page with its box (points, origin at the top-left).
struct Word
{
    QString text;
    QRectF box;
};

/// The words of page `page` (1-based) as `pdftotext -bbox` finds them, in reading order.
inline QList<Word> words(const QString& path, int page)
{
    const QString html = run(
        "pdftotext", {"-bbox", "-enc", "UTF-8", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> found;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        found.append({text,
            QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return found;
}

/// The first word of the page that is exactly `text`; an empty word when there is none.
inline Word word(const QList<Word>& words, const QString& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return w;
    return {};
}

/// `pdfinfo`'s document information fields ("Title", "Author", "Creator", "CreationDate", ...).
inline QString info(const QString& path, const QString& field)
{
    const QStringList lines = run("pdfinfo", {"-isodates", path}).split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

/// The named destinations and the pages (1-based) they lead to, from `pdfinfo -dests`.
inline QHash<QString, int> destinations(const QString& path)
{
    QHash<QString, int> found;
    const QStringList lines = run("pdfinfo", {"-dests", path}).split(u'\n');
    static const QRegularExpression line(QStringLiteral(R"re(^\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$)re"));
    for (const QString& l : lines) {
        const auto m = line.match(l);
        if (m.hasMatch())
            found.insert(m.captured(2), m.captured(1).toInt());
    }
    return found;
}

inline QJsonObject qpdfJson(const QString& path)
{
    return QJsonDocument::fromJson(run("qpdf", {"--json", path}).toUtf8()).object();
}

/// The outline as "title@page" in document order, children indented by two spaces per level.
inline QStringList outline(const QString& path)
{
    QStringList found;
    std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int level) {
        for (const QJsonValue& item : items) {
            const QJsonObject o = item.toObject();
            found.append(QString(2 * level, u' ') + o.value("title").toString() + u'@'
                + QString::number(o.value("destpageposfrom1").toInt()));
            walk(o.value("kids").toArray(), level + 1);
        }
    };
    walk(qpdfJson(path).value("outlines").toArray(), 0);
    return found;
}

/// The named destinations the link annotations of page `page` (1-based) lead to, in their order.
inline QStringList linkTargets(const QString& path, int page)
{
    const QJsonObject json = qpdfJson(path);
    const QJsonArray pages = json.value("pages").toArray();
    const QJsonObject objects = json.value("qpdf").toArray().at(1).toObject();
    auto object = [&](const QString& ref) { return objects.value("obj:" + ref).toObject().value("value"); };
    const QJsonObject pageObject = object(pages.at(page - 1).toObject().value("object").toString()).toObject();
    QJsonValue annotations = pageObject.value("/Annots");
    if (annotations.isString())
        annotations = object(annotations.toString());
    QStringList found;
    for (const QJsonValue& annotation : annotations.toArray()) {
        const QJsonObject o = objects.value("obj:" + annotation.toString()).toObject().value("value").toObject();
        QString dest = o.value("/Dest").toString();
        if (dest.isEmpty())
            dest = o.value("/A").toObject().value("/D").toString();
        found.append(dest.startsWith("u:") ? dest.mid(2) : dest);
    }
    return found;
}

/// The baselines (points from the top of the page, two decimals) on which page `page` (1-based) shows
/// text, each once, from top to bottom; read from the page's content stream.
inline QList<double> textBaselines(const QString& path, int page)
{
    const QString qdf = run("qpdf", {"--qdf", "--object-streams=disable", path, "-"});
    const qsizetype start = qdf.indexOf(QStringLiteral("%% Contents for page %1\n").arg(page));
    const QString content = qdf.mid(start, qdf.indexOf(QStringLiteral("endstream"), start) - start);
    static const QRegularExpression op(QStringLiteral(
        R"re(([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) Tm|([-\d.]+) ([-\d.]+) Td|T[Jj]\b)re"));
    QList<double> found;
    double y = 0;
    double scale = 1;
    for (auto it = op.globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(6).isEmpty()) {
            scale = m.captured(4).toDouble();
            y = m.captured(6).toDouble();
        } else if (!m.captured(8).isEmpty()) {
            y += m.captured(8).toDouble() * scale;
        } else {
            const double rounded = std::round(y * 100) / 100;
            if (!found.contains(rounded))
                found.append(rounded);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

/// The texts that page `page` (1-based) draws as something else and keeps behind it for copying
/// (a "…" standing for what a cell has no room for): the page's ActualText spans, decoded.
inline QStringList actualTexts(const QString& content);

inline QStringList replacedTexts(const QString& path, int page)
{
    const QString qdf = run("qpdf", {"--qdf", "--object-streams=disable", path, "-"});
    const qsizetype start = qdf.indexOf(QStringLiteral("%% Contents for page %1\n").arg(page));
    return actualTexts(qdf.mid(start, qdf.indexOf(QStringLiteral("endstream"), start) - start));
}

/// The same for the whole document, the drawings that pages place (a booklet's half pages) included.
inline QStringList replacedTextsAnywhere(const QString& path)
{
    return actualTexts(run("qpdf", {"--qdf", "--object-streams=disable", path, "-"}));
}

/// The ActualText spans of a piece of a PDF's uncompressed content, decoded.
inline QStringList actualTexts(const QString& content)
{
    static const QRegularExpression span(QStringLiteral(R"re(/ActualText <feff([0-9a-fA-F]*)>)re"));
    QStringList found;
    for (auto it = span.globalMatch(content); it.hasNext();) {
        const QByteArray utf16 = QByteArray::fromHex(it.next().captured(1).toLatin1());
        QString text;
        for (qsizetype i = 0; i + 1 < utf16.size(); i += 2)
            text.append(QChar(char16_t((uchar(utf16[i]) << 8) | uchar(utf16[i + 1]))));
        found.append(text);
    }
    return found;
}

} // namespace PdfProbe
