#include "cli/cli_file_dialogs.h"

// The answer is copied into a local before co_return: GCC 12 may move from a member named in a
// co_return statement.

QCoro::Task<std::optional<QString>> CliFileDialogs::saveFile(QString, QString, QStringList)
{
    std::optional<QString> answer = m_answer;
    co_return answer;
}

QCoro::Task<std::optional<QString>> CliFileDialogs::openFile(QString, QStringList)
{
    std::optional<QString> answer = m_answer;
    co_return answer;
}
