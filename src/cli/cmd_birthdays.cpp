/*
 * Lists birthdays in a PDF: the options and the saved publishing preferences become one request,
 * the directory data is loaded without its photos, and the document built from both is streamed to
 * the output file. The request is complete, and a bad month has thrown, before any font or data is
 * loaded. The count in the closing report comes from the same data and request as the document.
 */
#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"
#include "cli/cli_share_sheet.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/birthday_list_service.h"
#include "services/directory/directory_source.h"
#include "services/directory/pdf_fonts.h"
#include "state/publish_preferences.h"
#include "state/settings_file_store.h"
#include "utils/wait_for.h"

namespace {

const CliOption& monthOption()
{
    // One object serves both the declaration in birthdaysCommand() and the reading in readMonth(),
    // so the option's name stands in one place.
    static const CliOption option{{QStringLiteral("month")}, QStringLiteral("M"),
        QStringLiteral("only the birthdays of that month (1 to 12, or its English name)")};
    return option;
}

const CliOption& withAgeOption()
{
    static const CliOption option{{QStringLiteral("with-age")}, {},
        QStringLiteral("add the year of birth and the age each person turns this year")};
    return option;
}

std::optional<int> readMonth(const CliContext& context)
{
    // A number is tried first, then the beginning of an English name in any case: "3", "mar" and
    // "March" all give 3. No option at all gives no value, while a value that fits no month
    // throws.
    const std::optional<QString> value = monthOption().valueIn(context);
    if (!value)
        return std::nullopt;
    bool number = false;
    const int month = value->trimmed().toInt(&number);
    if (number && month >= 1 && month <= 12)
        return month;
    for (int m = 1; m <= 12; ++m) {
        const QString name = BirthdayListService::monthName(m);
        // Three letters tell all twelve months apart; with two, "ju" would silently take January's
        // neighbours in order and return June for July.
        if (!number && value->trimmed().size() >= 3 && name.startsWith(value->trimmed(), Qt::CaseInsensitive))
            return m;
    }
    throw CliUsageError{QStringLiteral("--month: %1 is no month (1 to 12, or January to December)").arg(*value)};
}

int runBirthdays(CliContext& context)
{
    SettingsFileStore store;
    // The list leaves out what the published directory leaves out, as the application saved it.
    const BirthdayListRequest request{orgNameIn(context), readMonth(context), withAgeOption().isSetIn(context),
        PublishPreferences::load(store), paperIn(context), largePrintOption().isSetIn(context)};
    const QString output = outputIn(context);

    PdfFonts::loadFonts();
    const DirectoryData data = DirectorySource::loadWithoutPhotos(*context.database()).result();
    PdfDocument document = BirthdayListService::build(data, request);
    CliFileDialogs dialogs(output);
    CliShareSheet sheet(dialogs);
    // The lambda holds `document` by reference, so the document has to live until waitFor()
    // returns.
    Kinfolio::waitFor(sheet.shareWritten(
        [&document](QIODevice& out) { document.write(out); }, BirthdayListService::fileName(DirectoryClock::now())));
    // value() throws when no path was saved, so success cannot be reported without a file.
    reportSaved(context, sheet.savedPath().value(),
        counted(BirthdayListService::birthdays(data, request).size(), QStringLiteral("birthday")) + QStringLiteral(", ")
            + counted(document.pageCount(), QStringLiteral("page")));
    // Both notes go to the error stream and leave the exit status at ok, since the file has been
    // written by then.
    if (BirthdayListService::leavesOutDates(request.publish))
        context.err << "note: the published directory leaves the dates of birth out; none are listed\n";
    if (!document.glyphReport().isEmpty())
        context.err << "warning: " << document.glyphReport().message(20) << "\n";
    return ExitCode::ok;
}

} // namespace

CliCommand birthdaysCommand()
{
    return {QStringLiteral("birthdays"), QStringLiteral("Write the birthdays of the family members by month and day."),
        {orgOption(), monthOption(), withAgeOption(), paperOption(), largePrintOption(),
            outputOption(QStringLiteral("FILE.pdf"))},
        {}, runBirthdays,
        QStringLiteral("Each person with a date of birth, with the family's name, without the year unless "
                       "--with-age is given. What the published directory leaves out (the dates of birth, or "
                       "the family tables) is left out here too, as set in the application. A failed run "
                       "leaves an existing file as it was.")};
}
