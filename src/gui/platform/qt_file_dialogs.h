#pragma once

#include "platform/file_dialogs.h"

/// File dialogs of the desktop, opened over the active window without a nested event loop.
class QtFileDialogs : public FileDialogs
{
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> openFolder(QString title) override;

    /// The dialog's filter for `extensions` ("pdf" → "PDF document (*.pdf)").
    static QString nameFilter(const QStringList& extensions);
};
