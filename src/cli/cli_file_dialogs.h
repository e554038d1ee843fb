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

    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override;

private:
    std::optional<QString> m_answer;
};
