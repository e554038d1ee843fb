#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

// The part of the atomic write that each system does its own way (atomic_write_posix.cpp,
// atomic_write_windows.cpp): the temporary file, its writes and the step that puts it in the target's
// place. Everything else (the policy for links and read-only targets, stale temporaries, the words for
// a failure) is shared in atomic_write.cpp.
namespace AtomicWrite::Detail {

/// Words for an error number that only this system has, or an empty string.
QString systemCause(int osError);

/// Throws KinfolioError: "Could not save PATH: CAUSE." for an error number of the C library.
[[noreturn]] void fail(const QString& path, int osError, const QString& detail);

/// A fresh hidden name beside `target` for a temporary file of ours (".NAME.XXXXXX").
QString uniqueTemporaryName(const QString& target);

/// Passes writes on to the file until all bytes are taken: a file write may take only part of a block
/// without reporting an error (a full disk, a file-size limit), and the rest must then not be lost
/// silently. The first failure is kept, with the system's error number. Each system gives its one
/// write call.
class WholeWrites : public QIODevice
{
public:
    WholeWrites();

    bool failed() const { return m_failed; }
    int osError() const { return m_osError; }

protected:
    /// One write: how many of `size` bytes the file took (at least one), or 0 with `osError` set.
    virtual qint64 writeSome(const char* data, qint64 size, int& osError) = 0;

    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) final;

private:
    bool m_failed = false;
    int m_osError = 0;
};

/// The content of one write while it is written. `path` is what the caller asked for (used in
/// messages), `target` the regular file it resolves to.
class PendingFile
{
public:
    PendingFile(const QString& path, const QString& target);
    ~PendingFile(); ///< takes the temporary content away unless committed

    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    /// Takes every byte or fails; a failure is reported by commit().
    QIODevice& device();

    /// A path by which the content can be opened again, for writers that take only a file name.
    QString reopenablePath() const;

    /// Puts the complete content in the target's place, or throws KinfolioError (a failed write to
    /// device() included) and leaves the target as it was.
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace AtomicWrite::Detail
