#pragma once

#include "platform/share_sheet.h"

#include <functional>
#include <optional>

class FileDialogs;
class QIODevice;

/// Sharing on the command line: the document is saved where the file dialogs answer (the file named
/// on the command line), under the suffix of the proposed name, atomically. Nothing is opened.
class CliShareSheet : public ShareSheet
{
public:
    explicit CliShareSheet(FileDialogs& dialogs)
        : m_dialogs(dialogs)
    {
    }

    /// Saves `bytes`; throws KinfolioError when the file cannot be written (an existing file stays as
    /// it was). Nothing is saved when the dialogs give no file.
    QCoro::Task<void> share(QByteArray bytes, QString fileName) override;

    /// The same for a document that `write` streams out, so that it never has to be held in memory
    /// whole (a directory with photos runs to hundreds of megabytes). An exception from `write`
    /// leaves an existing file as it was and reaches the caller.
    QCoro::Task<void> shareWritten(std::function<void(QIODevice& out)> write, QString fileName);

    /// Where the last document was saved; nothing before then.
    std::optional<QString> savedPath() const { return m_savedPath; }

private:
    QCoro::Task<std::optional<QString>> destination(const QString& fileName);

    FileDialogs& m_dialogs;
    std::optional<QString> m_savedPath;
};
