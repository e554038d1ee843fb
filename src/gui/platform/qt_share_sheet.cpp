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
#include <QPointer>
#include <QUrl>

QtShareSheet::QtShareSheet(FileDialogs& dialogs)
    : m_dialogs(dialogs)
    , m_open([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
}

QCoro::Task<void> QtShareSheet::writeFile(QByteArray bytes, QString path)
{
    QFuture<void> writing = runOffThread([bytes, path]() { AtomicWrite::write(path, bytes); });
    co_await writing;
}

namespace {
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
QString closeLabel()
{
    return QStringLiteral("Close");
}
QString noViewerTitle()
{
    return QStringLiteral("Cannot Open");
}
QString noViewerText(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("No application on this computer could open %1. The file is saved in %2.")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}
QString okLabel()
{
    return QStringLiteral("OK");
}

/// Says that nothing could open the file, with one button.
QCoro::Task<void> tellNoViewer(QWidget* anchor, QString path)
{
    auto* dialog = new ConfirmDialog(anchor, noViewerTitle(), noViewerText(path), okLabel(), false);
    dialog->setObjectName(QStringLiteral("noViewerDialog"));
    if (auto* cancel = dialog->findChild<QWidget*>(QStringLiteral("dialogCancel")))
        cancel->hide();
    QPointer<ModalDialog> guard(dialog);
    co_await dialog->run();
    if (guard)
        guard->deleteLater();
}
} // namespace

QCoro::Task<void> QtShareSheet::share(QByteArray bytes, QString fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QStringList extensions = suffix.isEmpty() ? QStringList() : QStringList{suffix};
    const QString title = saveTitle(suffix);
    const auto path = co_await m_dialogs.saveFile(title, fileName, extensions);
    if (!path)
        co_return;
    co_await writeFile(bytes, *path);
    const QString saved = *path;
    co_await offerToOpen(saved);
}

QCoro::Task<void> QtShareSheet::offerToOpen(QString path)
{
    QWidget* anchor = dialogAnchor();
    if (!anchor)
        co_return;
    QPointer<QWidget> anchorGuard(anchor);
    const QString question = savedTitle();
    const QString text = savedText(path);
    const QString confirm = openLabel();
    const QString close = closeLabel();
    const bool open = co_await ConfirmDialog::ask(anchor, question, text, confirm, false, close);
    if (!open || m_open(path) || !anchorGuard)
        co_return;
    co_await tellNoViewer(anchor, path);
}
