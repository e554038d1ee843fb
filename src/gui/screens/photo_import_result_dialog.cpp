/*
 * Shows how a photo import went: one summary sentence above a list with a row for each entry, in
 * the order of the result. The constructor turns everything into text at once and keeps no
 * reference to the result, so the result need not outlive the call and later changes to it do not
 * show. itemFor() words the rows, while summaryLine() takes its counts from the result and not
 * from the list.
 */
#include "screens/photo_import_result_dialog.h"

#include "services/photos/photo_import.h"
#include "theme/theme.h"
#include "widgets/record_list.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int cardWidth = 480;
constexpr int listHeight = 320;

RecordListItem itemFor(const PhotoImportEntry& entry)
{
    RecordListItem item;
    // The file name serves as the row's key, so rows can be told apart only while each name occurs
    // once in the result.
    item.key = entry.fileName;
    item.title = entry.fileName;
    // The member code and the replaced flag are read only for a stored file, the reason only for a
    // skipped one.
    if (entry.stored) {
        item.badge = QStringLiteral("✓");
        item.subtitle = QStringLiteral("Stored for member %1").arg(entry.memberCode)
            + (entry.replacedPhoto ? QStringLiteral(" (replaces the previous photo)") : QString());
    } else {
        item.badge = QStringLiteral("–");
        item.subtitle = QStringLiteral("Skipped: ") + entry.reason;
    }
    return item;
}

} // namespace

PhotoImportResultDialog::PhotoImportResultDialog(QWidget* anchor, const PhotoImportResult& result)
    : ModalDialog(anchor)
{
    setObjectName(QStringLiteral("photoImportResultDialog"));
    setCardWidth(cardWidth);
    setTitle(QStringLiteral("Import Photos"));

    auto* summary = new QLabel(summaryLine(result), card());
    summary->setObjectName(QStringLiteral("photoImportSummary"));
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    summary->setFont(Theme::font(FontSize::bodyMedium));
    contentLayout()->addWidget(summary);

    // File names come from the folder as they are: the list draws them as plain text.
    m_list = new RecordListView(card());
    m_list->setObjectName(QStringLiteral("photoImportEntries"));
    m_list->setEmptyText(QStringLiteral("The folder is empty."));
    QList<RecordListItem> items;
    items.reserve(result.entries.size());
    for (const PhotoImportEntry& entry : result.entries)
        items.append(itemFor(entry));
    m_list->setItems(std::move(items));
    // The height is the same for two entries as for two hundred, so the card does not grow with
    // the folder.
    m_list->setFixedHeight(listHeight);
    contentLayout()->addWidget(m_list);

    setDefaultButton(addButton(QStringLiteral("OK"), ButtonRole::Confirm));
}

QString PhotoImportResultDialog::summaryLine(const PhotoImportResult& result)
{
    const int stored = result.storedCount();
    const int skipped = result.skippedCount();
    // One stored and three skipped give "1 photo stored, 3 files skipped."; a count of 0 takes the
    // plural. The full stop is added last, so that the note about a cancelled import can still
    // join the sentence.
    QString line = QStringLiteral("%1 %2 stored, %3 %4 skipped")
                       .arg(stored)
                       .arg(stored == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
                       .arg(skipped)
                       .arg(skipped == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (result.cancelled)
        line += QStringLiteral("; stopped before the end of the folder");
    return line + u'.';
}
