#include "utils/atomic_write_system.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicWrite::Detail {

namespace {

QString systemError(int osError)
{
    return QString::fromLocal8Bit(std::strerror(osError));
}

class FileWrites final : public WholeWrites
{
public:
    explicit FileWrites(int fd)
        : m_fd(fd)
    {
    }

protected:
    qint64 writeSome(const char* data, qint64 size, int& osError) override
    {
        for (;;) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                osError = n < 0 ? errno : ENOSPC;
            return n > 0 ? n : 0;
        }
    }

private:
    int m_fd;
};

} // namespace

QString systemCause(int osError)
{
    return osError == EDQUOT ? QStringLiteral("the disk is full") : QString();
}

/// The content is written to a file without a name in the target's folder where the system offers
/// one (so that a killed write leaves nothing behind), or else to one with a hidden temporary name;
/// it takes the target's place in one rename.
struct PendingFile::Private
{
    QString path;
    QString target;
    QString named; ///< the temporary file's name while it has one
    int fd = -1;
    std::unique_ptr<FileWrites> out;
};

PendingFile::PendingFile(const QString& path, const QString& target)
    : d(std::make_unique<Private>())
{
    d->path = path;
    d->target = target;
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    // 0666 less the umask, as for any new file of the user's: a backup is personal data.
    errno = 0;
    d->fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (d->fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        fail(path, errno, systemError(errno));
    if (d->fd < 0) {
        d->named = uniqueTemporaryName(target);
        d->fd = ::open(QFile::encodeName(d->named).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (d->fd < 0) {
            const int osError = errno;
            d->named.clear();
            fail(path, osError, systemError(osError));
        }
    }
    // A replaced file keeps its permissions.
    struct stat existing
    {
    };
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0)
        ::fchmod(d->fd, existing.st_mode & 07777);
    d->out = std::make_unique<FileWrites>(d->fd);
}

PendingFile::~PendingFile()
{
    if (d->fd >= 0)
        ::close(d->fd);
    if (!d->named.isEmpty())
        QFile::remove(d->named);
}

QIODevice& PendingFile::device()
{
    return *d->out;
}

QString PendingFile::reopenablePath() const
{
    return d->named.isEmpty() ? QStringLiteral("/proc/self/fd/%1").arg(d->fd) : d->named;
}

void PendingFile::commit()
{
    if (d->out->failed())
        fail(d->path, d->out->osError(), QString());
    if (::fsync(d->fd) != 0)
        fail(d->path, errno, systemError(errno));
    if (d->named.isEmpty()) {
        // Give the nameless file a name for the instant before the rename.
        d->named = uniqueTemporaryName(d->target);
        const QByteArray self = QStringLiteral("/proc/self/fd/%1").arg(d->fd).toLocal8Bit();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(d->named).constData(), AT_SYMLINK_FOLLOW)
            != 0) {
            const int osError = errno;
            d->named.clear();
            fail(d->path, osError, systemError(osError));
        }
    }
    ::close(d->fd);
    d->fd = -1;
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(d->named).constData(), QFile::encodeName(d->target).constData()) != 0)
        fail(d->path, errno, systemError(errno));
    d->named.clear();
}

} // namespace AtomicWrite::Detail
