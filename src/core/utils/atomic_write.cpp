#include "utils/atomic_write.h"

#include "utils/atomic_write_system.h"
#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <cerrno>

namespace AtomicWrite {

namespace {

QString causeOf(const QString& path, int osError, const QString& detail)
{
    switch (osError) {
    case ENOSPC:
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
    if (const QString cause = Detail::systemCause(osError); !cause.isEmpty())
        return cause;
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
        Detail::fail(path, EISDIR, QString());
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

/// The temporary file of a write of `path`, once stale ones are gone.
std::unique_ptr<Detail::PendingFile> pendingFileFor(const QString& path)
{
    const QString target = resolveTarget(path);
    removeStaleTemporaries(target);
    return std::make_unique<Detail::PendingFile>(path, target);
}

/// Gathers small writes into blocks before they reach the file: a PDF writer hands over a few hundred
/// bytes at a time, and one system call for each costs more than laying out the pages. After the
/// first write the file refused, everything is refused.
class GatheredWrites : public QIODevice
{
public:
    explicit GatheredWrites(QIODevice& file)
        : m_file(file)
    {
        m_pending.reserve(s_block);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    /// Passes on what was gathered; false when the file refused a write (now or before).
    bool writePending()
    {
        if (!m_pending.isEmpty() && !m_failed)
            m_failed = m_file.write(m_pending) != m_pending.size();
        m_pending.clear();
        return !m_failed;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_failed || (m_pending.size() + size > s_block && !writePending()))
            return -1;
        if (size >= s_block) {
            m_failed = m_file.write(data, size) != size;
            return m_failed ? -1 : size;
        }
        m_pending.append(data, size);
        return size;
    }

private:
    static constexpr qsizetype s_block = 256 * 1024;

    QIODevice& m_file;
    QByteArray m_pending;
    bool m_failed = false;
};

} // namespace

namespace Detail {

WholeWrites::WholeWrites()
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 WholeWrites::writeData(const char* data, qint64 size)
{
    if (m_failed)
        return -1;
    for (qint64 done = 0; done < size;) {
        const qint64 taken = writeSome(data + done, size - done, m_osError);
        if (taken <= 0) {
            m_failed = true;
            return -1;
        }
        done += taken;
    }
    return size;
}

void fail(const QString& path, int osError, const QString& detail)
{
    throw KinfolioError(failureText(path, osError, detail));
}

QString uniqueTemporaryName(const QString& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return QFileInfo(target).absolutePath() + u'/' + temporaryPrefix(target) + suffix;
}

} // namespace Detail

QString failureText(const QString& path, int osError, const QString& detail)
{
    return QStringLiteral("Could not save %1: %2.").arg(QDir::toNativeSeparators(path), causeOf(path, osError, detail));
}

void write(const QString& path, const std::function<void(QIODevice& out)>& fill)
{
    const auto file = pendingFileFor(path);
    GatheredWrites out(file->device());
    fill(out); // an exception destroys `file`, which takes the temporary content away
    // A failed write is kept by the file's device, which commit() reports with its cause.
    out.writePending();
    file->commit();
}

void write(const QString& path, const QByteArray& bytes)
{
    write(path, [&bytes](QIODevice& out) { out.write(bytes); });
}

void writeThroughPath(const QString& path, const std::function<void(const QString& temporaryPath)>& fill)
{
    const auto file = pendingFileFor(path);
    fill(file->reopenablePath());
    file->commit();
}

} // namespace AtomicWrite
