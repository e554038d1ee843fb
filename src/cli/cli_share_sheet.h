#pragma once

#include "platform/share_sheet.h"

#include <optional>

class FileDialogs;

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

    /// Where the last document was saved; nothing before then.
    std::optional<QString> savedPath() const { return m_savedPath; }

private:
    FileDialogs& m_dialogs;
    std::optional<QString> m_savedPath;
};
