#include "cli/cli_share_sheet.h"

#include "platform/file_dialogs.h"
#include "utils/kinfolio_error.h"

#include <QFileInfo>
#include <QSaveFile>

QCoro::Task<void> CliShareSheet::share(QByteArray bytes, QString fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    const QStringList extensions = suffix.isEmpty() ? QStringList() : QStringList{suffix};
    const QString title = QStringLiteral("Save file");
    QCoro::Task<std::optional<QString>> asking = m_dialogs.saveFile(title, fileName, extensions);
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return;
    // The command line has no screen to keep responsive: the file is written on this thread.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw KinfolioError(QStringLiteral("Could not save %1: %2").arg(*path, file.errorString()));
    m_savedPath = *path;
}
