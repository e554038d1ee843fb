#pragma once

#include "widgets/modal_dialog.h"

struct ImportResult;
class QLabel;

/// The outcome of an append or a restore from a backup workbook: a heading with a green check (no
/// errors) or an orange warning, the counts, and the first errors of the list, with one "OK" button.
class SettingsResultDialog : public ModalDialog
{
    Q_OBJECT
public:
    /// How many errors the dialog lists; the rest are summed up in one line.
    static constexpr int maxListedErrors = 20;

    /// `label` names the operation ("Append", "Restore").
    SettingsResultDialog(QWidget* anchor, const QString& label, const ImportResult& result);

    /// "<label> Completed" or "<label> Completed with Warnings".
    QString heading() const;
    /// "N records imported, N skipped, N errors", and ", N passed over" when rows were passed over.
    static QString summaryLine(const ImportResult& result);

private:
    QLabel* m_heading = nullptr;
};
