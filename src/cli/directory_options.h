#pragma once

#include <QString>
#include <QStringList>

/// The arguments that `pdf` and `html` share: [--regionwise] [--org NAME] -o FILE.
struct DirectoryOptions
{
    bool regionwise = false;
    QString orgName; ///< from --org, else the saved organisation name, else the default
    QString output;
};

/// Reads the shared arguments; throws CliUsageError for anything else or a missing -o.
/// `example` names the output in the usage message ("FILE.pdf").
DirectoryOptions parseDirectoryOptions(QStringList args, const QString& example);
