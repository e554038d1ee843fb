#include "utils/atomic_write.h"

#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

/// Passes writes on to the file until all bytes are taken: a file write may take only part of a block
/// without reporting an error (a full disk, a file-size limit), and the rest must then not be lost
/// silently. The first failure is kept, with the system's error number.
class WholeWrites : public QIODevice
{
public:
    explicit WholeWrites(QSaveFile& file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool failed() const { return m_failed; }
    int osError() const { return m_osError; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_failed)
            return -1;
        for (qint64 done = 0; done < size;) {
            errno = 0;
            const qint64 n = m_file.write(data + done, size - done);
            if (n <= 0) {
                m_failed = true;
                m_osError = errno;
                return -1;
            }
            done += n;
        }
        return size;
    }

private:
    QSaveFile& m_file;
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
    QSaveFile file(path);
    // Never fall back to writing the target in place: a failed write must leave it as it was.
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        fail(path, errno, file.errorString());
    WholeWrites out(file);
    fill(out); // an exception destroys `file`, which discards the temporary file
    // A failed write of `out` has also set the error of `file`: `out.failed()` only backs that up.
    if (out.failed() || file.error() != QFileDevice::NoError) {
        const QString detail = file.errorString();
        file.cancelWriting();
        fail(path, out.osError(), detail);
    }
    if (!file.commit())
        fail(path, errno, file.errorString());
}

void write(const QString& path, const QByteArray& bytes)
{
    write(path, [&bytes](QIODevice& out) { out.write(bytes); });
}

void writeThroughPath(const QString& path, const std::function<void(const QString& temporaryPath)>& fill)
{
    const QFileInfo target(path);
    if (target.isDir())
        fail(path, EISDIR, QString());
    // Reserve a unique name beside the target, so the final rename stays on one file system.
    QTemporaryFile reserved(
        target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!reserved.open())
        fail(path, errno, reserved.errorString());
    const QString temporaryPath = reserved.fileName();
    reserved.close();
    try {
        fill(temporaryPath);
    } catch (...) {
        // `reserved` still removes its file when it goes; this only backs that up.
        QFile::remove(temporaryPath);
        throw;
    }
    reserved.setAutoRemove(false);
    // The reserved name is private to its owner; the saved file gets the permissions a new file
    // would have, or keeps those of the file it replaces.
    QFile::setPermissions(temporaryPath,
        target.exists() ? QFile::permissions(path)
                        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
                | QFile::ReadOther);
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int osError = errno;
        QFile::remove(temporaryPath);
        fail(path, osError, QString::fromLocal8Bit(std::strerror(osError)));
    }
}

} // namespace AtomicWrite
