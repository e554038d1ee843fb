/*
 * Gathers the declarations of the commands into the one list that the help prints, and holds what
 * commands share: declaring and reading the output option, wording counts and reporting a saved
 * file.
 */
#include "cli/cli_commands.h"

#include <QFileInfo>

const QList<CliCommand>& cliCommands()
{
    // Built on the first call and kept, so references into the list stay valid until the program
    // ends.
    static const QList<CliCommand> commands = {
        statsCommand(),
        pdfCommand(),
        htmlCommand(),
        proofsCommand(),
        birthdaysCommand(),
        photoImportCommand(),
        importCommand(),
        backupCommand(),
        appendCommand(),
        restoreCommand(),
        resetCommand(),
    };
    return commands;
}

CliOption outputOption(const QString& example)
{
    const QString suffix = QFileInfo(example).suffix();
    return {{QStringLiteral("o"), QStringLiteral("output")}, example,
        QStringLiteral("write to that file (replaced only once the new one is complete); \".%1\" is added "
                       "unless the name ends in it")
            .arg(suffix),
        QStringLiteral("no output file given (-o %1)").arg(example)};
}

QString outputIn(const CliContext& context)
{
    // Reading needs only the option's names, which don't depend on the example, so an empty one
    // will do.
    return outputOption(QString()).valueIn(context).value_or(QString());
}

QString counted(qsizetype count, const QString& singular, const QString& plural)
{
    // Zero takes the plural too: "0 pages".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular
            : plural.isEmpty()                               ? singular + QStringLiteral("s")
                                                             : plural);
}

void reportSaved(CliContext& context, const QString& path, const QString& details)
{
    const QFileInfo file(path);
    context.out << "Saved " << file.absoluteFilePath() << " ("
                << (details.isEmpty() ? QString() : details + QStringLiteral(", ")) << file.size() << " bytes)\n";
}
