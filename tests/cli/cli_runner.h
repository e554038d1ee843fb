#pragma once

#include "fakes/test_files.h"

#include <QProcess>
#include <QString>
#include <QStringList>

/// What one run of kinfolio-cli gave back.
struct CliRun
{
    int code;
    QString out;
    QString err;
};

/// Runs kinfolio-cli with `home` as the user's home, so a test never touches the real user's
/// documents folder or settings.
inline CliRun runCli(const QStringList& args, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DOCUMENTS_DIR", home + "/Documents");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    p.setProcessEnvironment(env);
    p.start(KINFOLIO_CLI_PATH, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
