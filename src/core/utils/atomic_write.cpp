#include "utils/atomic_write.h"

#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicWrite {

namespace {

QString causeOf(const QString& path, int osError, const QString& detail)
{
    switch (osError) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the disk or folder is read-only");
    case EACCES:
    case EPERM:
        return QStringLiteral("there is no permission to write in that folder");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("the folder does not exist");
    case EISDIR:
        return QStringLiteral("a folder of that name is in the way");
    case ENAMETOOLONG:
        return QStringLiteral("the name is too long");
    case EFBIG:
        return QStringLiteral("the file is larger than the system allows");
    default:
        break;
    }
    // The system did not say why (Qt does not always keep errno): look at the folder instead.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return QStringLiteral("the folder does not exist");
    if (!folder.isWritable())
        return QStringLiteral("the folder is read-only");
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("the disk is read-only");
    if (storage.isValid() && storage.bytesAvailable() == 0)
        return QStringLiteral("the disk is full");
    return detail.isEmpty() ? QStringLiteral("unknown error") : detail;
}

[[noreturn]] void fail(const QString& path, int osError, const QString& detail)
{
    throw KinfolioError(failureText(path, osError, detail));
}

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw KinfolioError(QStringLiteral("Could not save %1: %2.").arg(QDir::toNativeSeparators(path), why));
}

/// The file a write of `path` replaces: a symbolic link is written through to the file it points to
/// (a link that points nowhere yet, to the file it names). Refused: a target that is a folder, that
/// is no regular file (a pipe, a device), or that is read-only.
QString resolveTarget(const QString& path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; info.isSymLink(); ++hops) {
        if (hops == 40)
            refuse(path, QStringLiteral("its symbolic links go round in a loop"));
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        info = QFileInfo(target);
    }
    const QString target = info.absoluteFilePath();
    if (!info.exists())
        return target;
    if (info.isDir())
        fail(path, EISDIR, QString());
    if (!info.isFile())
        refuse(path, QStringLiteral("it is not a regular file"));
    // Read-only as its owner made it, whoever writes (the administrator may write anything).
    if (!info.isWritable() || !info.permissions().testFlag(QFileDevice::WriteOwner))
        refuse(path, QStringLiteral("the file is read-only"));
    return target;
}

/// ".NAME." — the beginning of the names of our temporary files beside NAME.
QString temporaryPrefix(const QString& target)
{
    return QStringLiteral(".") + QFileInfo(target).fileName() + u'.';
}

/// A write that was killed may have left a temporary file of ours beside the target; the next write
/// of the same target takes it away.
void removeStaleTemporaries(const QString& target)
{
    const QFileInfo info(target);
    const QString prefix = temporaryPrefix(target);
    const QStringList stale = QDir(info.absolutePath())
                                  .entryList({prefix + QStringLiteral("??????")},
                                      QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    for (const QString& name : stale)
        QFile::remove(info.absolutePath() + u'/' + name);
}

/// The content of a write while it is written: a file without a name in the target's folder where
/// the system offers one (so that a killed write leaves nothing behind), or else one with a hidden
/// temporary name. It takes the target's place in one rename.
class TemporaryBeside
{
public:
    explicit TemporaryBeside(const QString& path)
        : m_path(path)
        , m_target(resolveTarget(path))
    {
        removeStaleTemporaries(m_target);
        const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
        // 0666 less the umask, as for any new file of the user's: a backup is personal data.
        errno = 0;
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(m_path, errno, QString::fromLocal8Bit(std::strerror(errno)));
        if (m_fd < 0) {
            m_named = uniqueName();
            m_fd = ::open(QFile::encodeName(m_named).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (m_fd < 0)
                fail(m_path, errno, QString::fromLocal8Bit(std::strerror(errno)));
        }
        // A replaced file keeps its permissions.
        struct stat existing
        {
        };
        if (::stat(QFile::encodeName(m_target).constData(), &existing) == 0)
            ::fchmod(m_fd, existing.st_mode & 07777);
    }

    ~TemporaryBeside()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_named.isEmpty())
            QFile::remove(m_named);
    }

    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    int descriptor() const { return m_fd; }

    /// A path by which the content can be opened again, for writers that take only a file name.
    QString reopenablePath() const
    {
        return m_named.isEmpty() ? QStringLiteral("/proc/self/fd/%1").arg(m_fd) : m_named;
    }

    /// Puts the complete content in the target's place.
    void commit()
    {
        if (::fsync(m_fd) != 0)
            fail(m_path, errno, QString::fromLocal8Bit(std::strerror(errno)));
        if (m_named.isEmpty()) {
            // Give the nameless file a name for the instant before the rename.
            m_named = uniqueName();
            const QByteArray self = QStringLiteral("/proc/self/fd/%1").arg(m_fd).toLocal8Bit();
            if (::linkat(
                    AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(m_named).constData(), AT_SYMLINK_FOLLOW)
                != 0) {
                const int osError = errno;
                m_named.clear();
                fail(m_path, osError, QString::fromLocal8Bit(std::strerror(osError)));
            }
        }
        ::close(m_fd);
        m_fd = -1;
        // rename(2) replaces the target in one step.
        if (std::rename(QFile::encodeName(m_named).constData(), QFile::encodeName(m_target).constData()) != 0)
            fail(m_path, errno, QString::fromLocal8Bit(std::strerror(errno)));
        m_named.clear();
    }

private:
    QString uniqueName() const
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
        return QFileInfo(m_target).absolutePath() + u'/' + temporaryPrefix(m_target) + suffix;
    }

    QString m_path;
    QString m_target;
    QString m_named; ///< the temporary file's name while it has one
    int m_fd = -1;
};

/// Passes writes on to the file until all bytes are taken: a file write may take only part of a block
/// without reporting an error (a full disk, a file-size limit), and the rest must then not be lost
/// silently. The first failure is kept, with the system's error number. Small writes are gathered
/// into blocks first: a PDF writer hands over a few hundred bytes at a time, and one system call for
/// each costs more than laying out the page.
class WholeWrites : public QIODevice
{
public:
    explicit WholeWrites(int fd)
        : m_fd(fd)
    {
        m_pending.reserve(s_block);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    /// Writes what was gathered; false when a write failed (now or before).
    bool writePending()
    {
        if (!m_pending.isEmpty() && !m_failed)
            writeWhole(m_pending.constData(), m_pending.size());
        m_pending.clear();
        return !m_failed;
    }
    int osError() const { return m_osError; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_failed)
            return -1;
        if (m_pending.size() + size > s_block && !writePending())
            return -1;
        if (size >= s_block)
            return writeWhole(data, size) ? size : -1;
        m_pending.append(data, size);
        return size;
    }

private:
    static constexpr qsizetype s_block = 256 * 1024;

    bool writeWhole(const char* data, qint64 size)
    {
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true;
                m_osError = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += n;
        }
        return true;
    }

    int m_fd;
    QByteArray m_pending;
    bool m_failed = false;
    int m_osError = 0;
};

} // namespace

QString failureText(const QString& path, int osError, const QString& detail)
{
    return QStringLiteral("Could not save %1: %2.").arg(QDir::toNativeSeparators(path), causeOf(path, osError, detail));
}

void write(const QString& path, const std::function<void(QIODevice& out)>& fill)
{
    TemporaryBeside file(path);
    WholeWrites out(file.descriptor());
    fill(out); // an exception destroys `file`, which takes the temporary content away
    if (!out.writePending())
        fail(path, out.osError(), QString());
    file.commit();
}

void write(const QString& path, const QByteArray& bytes)
{
    write(path, [&bytes](QIODevice& out) { out.write(bytes); });
}

void writeThroughPath(const QString& path, const std::function<void(const QString& temporaryPath)>& fill)
{
    TemporaryBeside file(path);
    fill(file.reopenablePath());
    file.commit();
}

} // namespace AtomicWrite
