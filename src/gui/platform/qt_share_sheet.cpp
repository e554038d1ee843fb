#include "platform/qt_share_sheet.h"

#include "platform/dialog_anchor.h"
#include "platform/file_dialogs.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"
#include "widgets/modal_dialog.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QtShareSheet::QtShareSheet(FileDialogs& dialogs)
    : m_dialogs(dialogs)
    , m_open([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
}

QCoro::Task<void> QtShareSheet::writeFile(QByteArray bytes, QString path)
{
    QFuture<void> writing = runOffThread([bytes, path]() { AtomicWrite::write(path, bytes); });
    co_await writing;
}

namespace {
// Texts are made outside the coroutines: GCC 12 rejects string literals inside co_await expressions.
QString saveTitle(const QString& suffix)
{
    return suffix == QLatin1String("pdf") ? QStringLiteral("Save PDF") : QStringLiteral("Save file");
}
QString savedTitle()
{
    return QStringLiteral("Saved");
}
QString savedText(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1 was saved to %2.").arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}
QString openLabel()
{
    return QStringLiteral("Open");
}
} // namespace

QCoro::Task<void> QtShareSheet::share(QByteArray bytes, QString fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QStringList extensions = suffix.isEmpty() ? QStringList() : QStringList{suffix};
    // Arguments of awaited coroutines are named values, never temporaries: GCC 12 may destroy a
    // temporary argument of a coroutine call inside co_await twice.
    const QString title = saveTitle(suffix);
    const auto path = co_await m_dialogs.saveFile(title, fileName, extensions);
    if (!path)
        co_return;
    co_await writeFile(bytes, *path);

    QWidget* anchor = dialogAnchor();
    if (!anchor)
        co_return;
    const QString question = savedTitle();
    const QString text = savedText(*path);
    const QString confirm = openLabel();
    const bool open = co_await ConfirmDialog::ask(anchor, question, text, confirm);
    if (open)
        m_open(*path);
}
