#include "cli/cli_commands.h"

const QList<CliCommand>& cliCommands()
{
    static const QList<CliCommand> commands = {
        {"stats", "", "Print the number of regions, relationships, members and member families.", runStats},
        {"pdf", "[--regionwise] [--org NAME] -o FILE.pdf", "Write the printed directory (A4 PDF).", runPdf},
        {"html",
            "[--regionwise] [--org NAME] [--omit dob,phone,address,email,photo,family] [--noindex] "
            "[--passphrase-file FILE|-] -o FILE.html",
            "Write the directory as one self-contained web page with live search.", runHtml},
        {"backup", "-o FILE.xlsx", "Save all data except photos to a backup workbook.", runBackup},
        {"append", "FILE.xlsx", "Add the records of a backup workbook whose codes are new.", runAppend},
        {"restore", "FILE.xlsx", "Replace all data with the content of a backup workbook.", runRestore},
        {"reset", "--yes", "Delete all data.", runReset},
        {"photo-import", "DIR", "Store each image file named after a member code (12.jpg) as that member's photo.",
            runPhotoImport},
    };
    return commands;
}
