/*
 * Asks the file dialogs for one image and reads the chosen file on a worker thread, so pickImage()
 * waits twice. A cancelled dialog and a file that cannot be opened both come back as nothing.
 */
#include "platform/qt_image_picker.h"

#include "platform/file_dialogs.h"
#include "utils/off_thread.h"

#include <QCoroFuture>
#include <QFile>

QtImagePicker::QtImagePicker(FileDialogs& dialogs)
    : m_dialogs(dialogs)
{
}

namespace {
QStringList imageExtensions()
{
    // The order matters: QtFileDialogs::nameFilter() makes a single "Images" entry only for a list
    // that begins with jpg, jpeg, png.
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
        QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("tif"), QStringLiteral("tiff")};
}
QString pickTitle()
{
    return QStringLiteral("Choose a photo");
}
} // namespace

QCoro::Task<std::optional<QByteArray>> QtImagePicker::pickImage()
{
    const QString title = pickTitle();
    const QStringList extensions = imageExtensions();
    const auto path = co_await m_dialogs.openFile(title, extensions);
    if (!path)
        co_return std::nullopt;
    co_return co_await readFile(*path);
}

QCoro::Task<std::optional<QByteArray>> QtImagePicker::readFile(QString path)
{
    // Photos from cameras run to many megabytes; reading them must not freeze the window.
    QFuture<std::optional<QByteArray>> reading = runOffThread([path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // An empty file yields an empty array, which is distinct from nothing.
        return file.readAll();
    });
    std::optional<QByteArray> bytes = co_await reading;
    co_return bytes;
}
