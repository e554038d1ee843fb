/*
 * Holds the options that belong to no single command and builds the help texts from the same
 * declarations that the parser gets, so the two can't drift apart. mainHelp() and commandHelp()
 * turn options, arguments and commands into rows of term and description, which table() sets in
 * two columns, while paragraph() wraps the running text between them. Both rely on wrapped() for
 * the line breaks. The layout follows what help2man can read, so changes to spacing or headings
 * also affect the manual page.
 */
#include "cli/cli_help.h"

namespace {

constexpr qsizetype s_width = 79; // help2man and terminals both read 80 columns
constexpr qsizetype s_maxTerm = 26; // a longer option form puts its description on the next line

/// `text` broken into lines of at most `width` characters at spaces.
QStringList wrapped(const QString& text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. A word longer than the width is never split: it gets
        // a line of its own that sticks out.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines.append(line);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Text without words gives an empty list, not one empty line.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

/// A paragraph wrapped to the page.
QString paragraph(const QString& text)
{
    return wrapped(text, s_width).join(u'\n') + u'\n';
}

/// Two columns, as help2man expects them: the term indented by two spaces, its description at least
/// two spaces further, continuation lines aligned with the description.
QString table(const QList<std::pair<QString, QString>>& rows)
{
    // Long terms don't widen the column. With terms of 10 and 30 characters the width is 10,
    // descriptions start after 14 columns and have 65 left, and the longer term stands on a line
    // of its own.
    qsizetype termWidth = 0;
    for (const auto& [term, description] : rows)
        if (term.size() <= s_maxTerm)
            termWidth = std::max(termWidth, term.size());
    const qsizetype indent = 2 + termWidth + 2;
    QString text;
    for (const auto& [term, description] : rows) {
        const QStringList lines = wrapped(description, s_width - indent);
        QString head = QStringLiteral("  ") + term;
        // True just for the terms left out above, as the width is the longest of the others.
        // Clearing the head makes the first description line start with blanks.
        if (term.size() > termWidth) {
            text += head + u'\n';
            head.clear();
        }
        // A short term is printed together with the first line of its description, so every row
        // needs a description that isn't empty.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            text += (i == 0 && !head.isEmpty() ? head.leftJustified(indent) : QString(indent, u' ')) + lines[i] + u'\n';
        }
    }
    return text;
}

// Gives all names and the value, such as "-o, --output FILE"; a switch ends after its names.
QString optionTerm(const CliOption& option)
{
    QStringList names;
    for (const QString& name : option.names)
        names.append(CliHelp::dashed(name));
    return names.join(QStringLiteral(", ")) + (option.valueName.isEmpty() ? QString() : u' ' + option.valueName);
}

QList<std::pair<QString, QString>> optionRows(const QList<CliOption>& options)
{
    QList<std::pair<QString, QString>> rows;
    for (const CliOption& option : options)
        rows.append({optionTerm(option), option.description});
    return rows;
}

} // namespace

namespace CliHelp {

const CliOption& dbOption()
{
    // A single shared object, so the code that declares the option and the code that reads it use
    // the same names.
    static const CliOption option{{QStringLiteral("db")}, QStringLiteral("FILE"),
        QStringLiteral("work on that database file (created with empty tables when missing)")};
    return option;
}

const CliOption& sampleOption()
{
    static const CliOption option{{QStringLiteral("sample")}, {},
        QStringLiteral("work on a fresh sample organisation in memory; nothing is saved")};
    return option;
}

QList<CliOption> databaseOptions()
{
    return {dbOption(), sampleOption()};
}

const CliOption& versionOption()
{
    static const CliOption option{
        {QStringLiteral("v"), QStringLiteral("version")}, {}, QStringLiteral("show the version")};
    return option;
}

// Returned by value, unlike its neighbours, because the main help and a command's help describe it
// differently.
CliOption helpOption(const QString& description)
{
    return {{QStringLiteral("h"), QStringLiteral("help")}, {}, description};
}

QList<CliOption> globalOptions()
{
    return databaseOptions()
        + QList<CliOption>{
            helpOption(QStringLiteral("show this help; after a command, that command's help")),
            versionOption(),
        };
}

QCommandLineOption toParserOption(const CliOption& option)
{
    // An empty value name makes this a switch for Qt, so it takes no value. Qt isn't told about
    // whenMissing; a required option has to be checked after parsing.
    QCommandLineOption parsed(option.names, option.description, option.valueName);
    return parsed;
}

QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Shows each option by its first name only and puts brackets around those the command can do
// without: a required output option reads "-o FILE", an optional switch "[--name]". Arguments have
// no brackets, since all are required.
QString synopsis(const CliCommand& command)
{
    QStringList parts{QStringLiteral("kinfolio-cli"), command.name};
    for (const CliOption& option : command.options) {
        QString part = dashed(option.names.first());
        if (!option.valueName.isEmpty())
            part += u' ' + option.valueName;
        parts.append(option.whenMissing.isEmpty() ? u'[' + part + u']' : part);
    }
    for (const CliArgument& argument : command.arguments)
        parts.append(argument.name);
    return parts.join(u' ');
}

// Commands and global options come from their declarations, but the usage line and the exit
// statuses are written out here and must be kept in step with the parser and with ExitCode.
QString mainHelp()
{
    QList<std::pair<QString, QString>> commands;
    for (const CliCommand& command : cliCommands())
        commands.append({command.name, command.summary});
    return QStringLiteral("Usage: kinfolio-cli [--db FILE | --sample] COMMAND [OPTIONS] [ARGUMENTS]\n\n")
        + paragraph(
            QStringLiteral("Kinfolio's command-line companion: publish and back up a member directory from scripts."))
        + QStringLiteral("\nOptions:\n") + table(optionRows(globalOptions())) + u'\n'
        + paragraph(QStringLiteral("Without --db or --sample, kinfolio-cli works on kinfolio.db in your documents "
                                   "folder, as the application does. --db and --sample may also follow the "
                                   "command."))
        + QStringLiteral("\nCommands:\n") + table(commands) + u'\n'
        + paragraph(QStringLiteral("Options and arguments of a command may come in any order after its name; "
                                   "'kinfolio-cli COMMAND --help' lists them."))
        + QStringLiteral("\nExit status:\n")
        + table({{QStringLiteral("0"), QStringLiteral("done")}, {QStringLiteral("1"), QStringLiteral("failed")},
            {QStringLiteral("2"), QStringLiteral("wrong usage")},
            {QStringLiteral("3"), QStringLiteral("done with some items skipped")}});
}

QString commandHelp(const CliCommand& command)
{
    QString text = QStringLiteral("Usage: ") + synopsis(command) + QStringLiteral("\n\n") + paragraph(command.summary);
    // Each part is wrapped by itself, so the blank lines between paragraphs survive.
    if (!command.details.isEmpty())
        for (const QString& part : command.details.split(QStringLiteral("\n\n")))
            text += u'\n' + paragraph(part);
    if (!command.arguments.isEmpty()) {
        QList<std::pair<QString, QString>> rows;
        for (const CliArgument& argument : command.arguments)
            rows.append({argument.name, argument.description});
        text += QStringLiteral("\nArguments:\n") + table(rows);
    }
    // The help option is added here, so a command doesn't declare it and the table is never empty.
    // The database options are left to the closing paragraph.
    text += QStringLiteral("\nOptions:\n")
        + table(optionRows(command.options + QList<CliOption>{CliHelp::helpOption(QStringLiteral("show this help"))}));
    text += u'\n'
        + paragraph(QStringLiteral("--db FILE or --sample chooses the database, before or after the command "
                                   "(see 'kinfolio-cli --help')."));
    return text;
}

} // namespace CliHelp
