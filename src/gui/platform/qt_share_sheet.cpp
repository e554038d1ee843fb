/*
 * Saves a document where the person chooses and then offers to open it. share() asks for a path,
 * writes the bytes off the UI thread and passes the path to offerToOpen(), which can also be
 * called alone for a file already saved. A cancelled save ends quietly; a failed write leaves
 * share() as an exception, before the "Saved" dialog. The dialogs are held through guarded
 * pointers, because their windows can go away while a coroutine waits.
 */
#include "platform/qt_share_sheet.h"

#include "platform/dialog_anchor.h"
#include "platform/file_dialogs.h"
#include "theme/theme.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"
#include "widgets/modal_dialog.h"

#include <QCoroFuture>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

QtShareSheet::QtShareSheet(FileDialogs& dialogs)
    : m_dialogs(dialogs)
    , m_open([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
}

QCoro::Task<void> QtShareSheet::writeFile(QByteArray bytes, QString path)
{
    // The lambda holds its own copies, since it runs on another thread.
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
QString savedText()
{
    return QStringLiteral("The file was saved:");
}

/// One line of a name or path that may be longer than the dialog is wide: it gives up its middle
/// ("Directory_of_St…_20261215.pdf"), so both its start and its end stay readable, and never wraps
/// (a path broken after a "/" reads as two paths). The whole text is its tool tip.
class MiddleElidedLabel : public QLabel
{
public:
    MiddleElidedLabel(const QString& text, const QString& objectName, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
    {
        setObjectName(objectName);
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        setAccessibleName(text);
        // Together with the zero minimum width below, this lets the layout make the label narrower
        // than its text; otherwise a long path would force the dialog wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setText(text);
    }

    QString fullText() const { return m_full; }

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Shortens m_full, not the text on show, so a label that grows wider gets its middle back.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width());
        // Setting the text asks for a new layout, so it is skipped when nothing changed.
        if (shown != text())
            setText(shown);
    }

private:
    QString m_full;
};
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
    // The button is found by its object name; renaming it would make it show again here.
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
    // "Report.PDF" gives "pdf" and the title "Save PDF". A name without a suffix gives an empty
    // list, and the save dialog then sets neither a filter nor a default suffix.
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
    // The main window can be destroyed while the dialog is open, leaving `anchor` dangling; it is
    // used again below only if this guard is still set.
    QPointer<QWidget> anchorGuard(anchor);
    const QFileInfo info(path);
    auto* dialog = new ConfirmDialog(anchor, savedTitle(), savedText(), openLabel(), false, closeLabel());
    dialog->setObjectName(QStringLiteral("savedDialog"));
    QWidget* card = dialog->card();
    auto* name = new MiddleElidedLabel(info.fileName(), QStringLiteral("savedFileName"), card);
    name->setFont(Theme::font(FontSize::bodyMedium, QFont::DemiBold));
    dialog->contentLayout()->addWidget(name);
    auto* folder
        = new MiddleElidedLabel(QDir::toNativeSeparators(info.absolutePath()), QStringLiteral("savedFolder"), card);
    folder->setProperty("kfRole", QStringLiteral("secondary"));
    dialog->contentLayout()->addWidget(folder);
    QPointer<ModalDialog> guard(dialog);
    const bool open = co_await dialog->run() == ModalDialog::Accepted;
    if (guard)
        guard->deleteLater();
    // The order counts: the opener runs only after "Open" was chosen, and only its failure, with
    // the window still there, leads to the second dialog.
    if (!open || m_open(path) || !anchorGuard)
        co_return;
    co_await tellNoViewer(anchor, path);
}
