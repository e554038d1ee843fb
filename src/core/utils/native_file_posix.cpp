#include "utils/native_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NativeFile {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Probe probe(const QString& path)
{
    struct stat info = {};
    Probe result;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        result.kind = error == ELOOP ? Probe::Kind::LinkLoop
            : error == ENOENT        ? Probe::Kind::MissingTarget
                                     : Probe::Kind::Unreadable;
        result.error = systemError(error);
        return result;
    }
    if (S_ISDIR(info.st_mode))
        result.kind = Probe::Kind::Directory;
    else if (S_ISREG(info.st_mode))
        result.kind = Probe::Kind::Regular;
    else
        result.kind = Probe::Kind::Other;
    result.size = info.st_size;
    return result;
}

std::optional<QString> openRegularFile(const QString& path, QFile& file, qint64& size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot be read: ") + systemError(errno);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("cannot be read: ") + file.errorString();
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    size = info.st_size;
    return std::nullopt;
}

} // namespace NativeFile
