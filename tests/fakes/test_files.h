#pragma once

// Files inspected by tests: a fingerprint to show a file untouched, and a disk that fills up.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>

/// SHA-256 of a file's bytes (empty when it cannot be read), to show that a run left it as it was.
inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

/// Files may grow to `bytes` while it lives, as on a disk that fills up: writes beyond fail with
/// EFBIG, even for root, which permission tricks cannot achieve.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit small = m_previous;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
};
