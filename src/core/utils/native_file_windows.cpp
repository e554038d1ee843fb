#include "utils/native_file.h"

#include <QFileInfo>

namespace NativeFile {

namespace {

/// Device and pipe names (\\.\pipe\x, \\?\GLOBALROOT\…, CON, NUL) are no files of the user's.
bool isDeviceName(const QString& path)
{
    const QString native = path.trimmed();
    if (native.startsWith(QLatin1String("\\\\.\\")) || native.startsWith(QLatin1String("//./")))
        return true;
    static const QStringList reserved = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    const QString base = QFileInfo(native).completeBaseName().toUpper();
    return reserved.contains(base)
        || ((base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) && base.size() == 4
            && base.at(3).isDigit());
}

} // namespace

Probe probe(const QString& path)
{
    Probe result;
    if (isDeviceName(path)) {
        result.kind = Probe::Kind::Other;
        return result;
    }
    const QFileInfo link(path);
    const QFileInfo info(link.isSymLink() ? link.symLinkTarget() : path);
    if (!info.exists()) {
        result.kind = Probe::Kind::MissingTarget;
        result.error = QStringLiteral("The system cannot find the file specified");
        return result;
    }
    if (info.isDir())
        result.kind = Probe::Kind::Directory;
    else if (info.isFile())
        result.kind = Probe::Kind::Regular;
    else
        result.kind = Probe::Kind::Other;
    result.size = info.size();
    return result;
}

std::optional<QString> openRegularFile(const QString& path, QFile& file, qint64& size)
{
    // Windows keeps pipes and devices out of the folders, so a file that probes as regular opens
    // without waiting.
    if (isDeviceName(path))
        return QStringLiteral("not a regular file");
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: ") + file.errorString();
    if (!QFileInfo(path).isFile())
        return QStringLiteral("not a regular file");
    size = file.size();
    return std::nullopt;
}

} // namespace NativeFile
