#pragma once

#include "platform/file_dialogs.h"

/// The file dialogs of the command line: every question is answered with the file named on the
/// command line (or "cancelled" when none was given).
class CliFileDialogs : public FileDialogs
{
public:
    explicit CliFileDialogs(std::optional<QString> answer)
        : m_answer(std::move(answer))
    {
    }

    /// The named file, with the first of `extensions` added unless its name already ends in one of
    /// them (the rule of every output: "-o list" saves "list.pdf").
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QStringList extensions) override;
    /// The named file as given.
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override;
    /// The named folder as given.
    QCoro::Task<std::optional<QString>> openFolder(QString title) override;

    /// `path` with ".EXT" for the first of `extensions` added unless it ends in ".EXT" for one of them
    /// (exactly, case included); `path` itself when `extensions` is empty.
    static QString withSuffix(const QString& path, const QStringList& extensions);

private:
    std::optional<QString> m_answer;
};
