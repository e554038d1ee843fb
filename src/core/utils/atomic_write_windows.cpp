#include "utils/atomic_write_system.h"

#include "utils/kinfolio_error.h"

#include <QDir>

#include <windows.h>

namespace AtomicWrite::Detail {

namespace {

/// How long a replace waits for a program that holds the target only briefly (a virus scanner, the
/// search indexer) before it tells the user that another program has the file open.
constexpr int ReplaceAttempts = 20;
constexpr DWORD ReplacePauseMs = 50;

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString windowsMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    LocalFree(text);
    while (message.endsWith(u'.'))
        message.chop(1);
    return message.isEmpty() ? QStringLiteral("Windows error %1").arg(error) : message;
}

/// Throws KinfolioError for a failure that Windows reported with GetLastError().
[[noreturn]] void failWindows(const QString& path, DWORD error)
{
    QString cause;
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        cause = QStringLiteral("the disk is full");
        break;
    case ERROR_WRITE_PROTECT:
        cause = QStringLiteral("the disk or folder is read-only");
        break;
    case ERROR_ACCESS_DENIED:
        cause = QStringLiteral("there is no permission to write in that folder");
        break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        cause = QStringLiteral("the folder does not exist");
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        cause = QStringLiteral("the name is too long");
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        cause = QStringLiteral("another program has the file open; close it there and try again");
        break;
    default:
        cause = windowsMessage(error);
        break;
    }
    throw KinfolioError(QStringLiteral("Could not save %1: %2.").arg(QDir::toNativeSeparators(path), cause));
}

class FileWrites final : public WholeWrites
{
public:
    explicit FileWrites(HANDLE file)
        : m_file(file)
    {
    }

protected:
    qint64 writeSome(const char* data, qint64 size, int& osError) override
    {
        const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
        DWORD written = 0;
        const BOOL ok = WriteFile(m_file, data, chunk, &written, nullptr);
        if (ok && written > 0)
            return written;
        // A write that succeeds and takes nothing has met the end of the disk.
        osError = int(ok ? ERROR_DISK_FULL : GetLastError());
        return 0;
    }

private:
    HANDLE m_file;
};

} // namespace

QString systemCause(int)
{
    return QString();
}

/// The content is written to a hidden temporary name beside the target (Windows has no nameless
/// files); MoveFileEx then replaces the target in one step, written through to the disk.
struct PendingFile::Private
{
    QString path;
    QString target;
    QString named;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::unique_ptr<FileWrites> out;
};

PendingFile::PendingFile(const QString& path, const QString& target)
    : d(std::make_unique<Private>())
{
    d->path = path;
    d->target = target;
    d->named = uniqueTemporaryName(target);
    // Others may open it by name: writers that take only a file name write to it while it is ours.
    d->file = CreateFileW(wide(d->named).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (d->file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        d->named.clear();
        failWindows(path, error);
    }
    d->out = std::make_unique<FileWrites>(d->file);
}

PendingFile::~PendingFile()
{
    if (d->file != INVALID_HANDLE_VALUE)
        CloseHandle(d->file);
    if (!d->named.isEmpty())
        DeleteFileW(wide(d->named).c_str());
}

QIODevice& PendingFile::device()
{
    return *d->out;
}

QString PendingFile::reopenablePath() const
{
    return d->named;
}

void PendingFile::commit()
{
    if (d->out->failed())
        failWindows(d->path, DWORD(d->out->osError()));
    if (!FlushFileBuffers(d->file))
        failWindows(d->path, GetLastError());
    CloseHandle(d->file);
    d->file = INVALID_HANDLE_VALUE;
    const std::wstring from = wide(d->named);
    const std::wstring to = wide(d->target);
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            d->named.clear();
            return;
        }
        error = GetLastError();
        // A target held open without sharing shows as a sharing violation or as access denied.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION)
            break;
        Sleep(ReplacePauseMs);
    }
    if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES)
        error = ERROR_SHARING_VIOLATION; // the folder took our temporary file, so the target is held
    failWindows(d->path, error);
}

} // namespace AtomicWrite::Detail
