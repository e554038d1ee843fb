#include "platform/qt_file_dialogs.h"

#include "platform/dialog_anchor.h"

#include <QApplication>
#include <QCompleter>
#include <QCoroSignal>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>

namespace {

QString describe(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("pdf"))
        return QStringLiteral("PDF document");
    if (e == QLatin1String("xlsx"))
        return QStringLiteral("Excel workbook");
    if (e == QLatin1String("html") || e == QLatin1String("htm"))
        return QStringLiteral("Web page");
    return e.toUpper() + QStringLiteral(" file");
}

void closePopupsOf(QFileDialog* dialog)
{
    // Its completer must not open its list again once the folder it reads has loaded.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
        completer->setModel(nullptr);
    // Only the dialog's own can be open: nothing of the main window opens a list under it.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

/// Wide enough to read the name, size, type and date columns of the file list side by side, and
/// never larger than the screen it opens on.
QSize firstSize(const QFileDialog* dialog)
{
    const QWidget* over = dialog->parentWidget();
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    QSize wanted(860, 560);
    if (over)
        wanted = wanted.expandedTo(over->size() * 0.8);
    // Room for the window frame.
    return wanted.boundedTo(available - QSize(40, 60));
}

QCoro::Task<std::optional<QString>> runDialog(QFileDialog* dialog)
{
    // Over the main window and centred on it, whatever window happens to be active.
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QFileDialog> guard(dialog);
    // A popup of the dialog (the file-name completer) that is still open when the window manager
    // hands the focus back to the main window makes Qt drop that activation: the main window then
    // gets the keys but never counts as active again, and its shortcuts (Escape, Alt+Left) stay
    // dead for the rest of the run. Close the dialog's popups the moment it closes, before the
    // window system's focus change is delivered.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] { closePopupsOf(dialog); });
    dialog->resize(firstSize(dialog));
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    std::optional<QString> path;
    if (guard && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    if (guard)
        dialog->deleteLater();
    co_return path;
}

QString startFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QString QtFileDialogs::nameFilter(const QStringList& extensions)
{
    static const QStringList images = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    if (extensions.size() > 2 && extensions.mid(0, 3) == images) {
        QStringList patterns;
        for (const QString& ext : extensions)
            patterns.append(QStringLiteral("*.") + ext.toLower());
        return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
    }
    QStringList filters;
    for (const QString& ext : extensions)
        filters.append(QStringLiteral("%1 (*.%2)").arg(describe(ext), ext.toLower()));
    return filters.join(QStringLiteral(";;"));
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString proposedName, QStringList extensions)
{
    auto* dialog = new QFileDialog(dialogAnchor(), title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!extensions.isEmpty()) {
        dialog->setNameFilter(nameFilter(extensions));
        dialog->setDefaultSuffix(extensions.constFirst());
    }
    dialog->selectFile(proposedName);
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title, QStringList extensions)
{
    auto* dialog = new QFileDialog(dialogAnchor(), title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!extensions.isEmpty())
        dialog->setNameFilter(nameFilter(extensions));
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFolder(QString title)
{
    auto* dialog = new QFileDialog(dialogAnchor(), title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    co_return co_await runDialog(dialog);
}
