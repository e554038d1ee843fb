#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

/// File open and save dialogs. The GUI asks a person, the command line answers from its arguments,
/// tests answer from a script. No value means the person cancelled.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    /// Asks where to save. `extensions` are without dots ("pdf", "xlsx").
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QStringList extensions)
        = 0;

    /// Asks for an existing file to read.
    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) = 0;

    /// Asks for an existing folder to read. Without an implementation of its own, a dialog set
    /// answers "cancelled".
    virtual QCoro::Task<std::optional<QString>> openFolder(QString title)
    {
        Q_UNUSED(title)
        co_return std::nullopt;
    }
};
