#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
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

} // namespace PdfProbe
