#include "cli/cli_file_dialogs.h"

// The answer is copied into a local before co_return: GCC 12 may move from a member named in a
// co_return statement.

QCoro::Task<std::optional<QString>> CliFileDialogs::saveFile(QString, QString, QStringList extensions)
{
    std::optional<QString> answer = m_answer;
    if (answer && !answer->isEmpty())
        answer = withSuffix(*answer, extensions);
    co_return answer;
}

QCoro::Task<std::optional<QString>> CliFileDialogs::openFile(QString, QStringList)
{
    std::optional<QString> answer = m_answer;
    co_return answer;
}

QCoro::Task<std::optional<QString>> CliFileDialogs::openFolder(QString)
{
    std::optional<QString> answer = m_answer;
    co_return answer;
}

QString CliFileDialogs::withSuffix(const QString& path, const QStringList& extensions)
{
    if (extensions.isEmpty())
        return path;
    for (const QString& extension : extensions)
        if (path.endsWith(u'.' + extension, Qt::CaseSensitive))
            return path;
    return path + u'.' + extensions.first();
}
