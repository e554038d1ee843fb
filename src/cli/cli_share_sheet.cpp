/*
 * Saves a document in two steps that share() and shareWritten() have in common: destination() asks
 * the file dialogs for a path, then AtomicWrite puts the bytes or the stream there.
 */
#include "cli/cli_share_sheet.h"

#include "platform/file_dialogs.h"
#include "utils/atomic_write.h"

#include <QFileInfo>

// The command line has no screen to keep responsive: files are written on the calling thread.

QCoro::Task<std::optional<QString>> CliShareSheet::destination(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // A name without a suffix passes an empty list, not a list holding one empty extension.
    const QStringList extensions = suffix.isEmpty() ? QStringList() : QStringList{suffix};
    const QString title = QStringLiteral("Save file");
    QCoro::Task<std::optional<QString>> asking = m_dialogs.saveFile(title, fileName, extensions);
    std::optional<QString> path = co_await asking;
    co_return path;
}

QCoro::Task<void> CliShareSheet::share(QByteArray bytes, QString fileName)
{
    QCoro::Task<std::optional<QString>> asking = destination(fileName);
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return;
    AtomicWrite::write(*path, bytes);
    // Set only once the write has returned, so a save that throws does not show up in savedPath().
    m_savedPath = *path;
}

QCoro::Task<void> CliShareSheet::shareWritten(std::function<void(QIODevice& out)> write, QString fileName)
{
    QCoro::Task<std::optional<QString>> asking = destination(fileName);
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return;
    AtomicWrite::write(*path, write);
    m_savedPath = *path;
}
