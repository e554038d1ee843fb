#pragma once

#include "widgets/modal_dialog.h"

struct PhotoImportResult;
class RecordListView;

/// The outcome of importing a folder of photos: the counts, and every entry of the folder with what
/// became of it (stored for which member, or skipped and why), with one "OK" button.
class PhotoImportResultDialog : public ModalDialog
{
    Q_OBJECT
public:
    PhotoImportResultDialog(QWidget* anchor, const PhotoImportResult& result);

    /// "N photos stored, M files skipped", and that the import was stopped when it was.
    static QString summaryLine(const PhotoImportResult& result);

    RecordListView* entryList() const { return m_list; }

private:
    RecordListView* m_list = nullptr;
};
