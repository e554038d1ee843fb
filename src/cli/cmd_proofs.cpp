/*
 * Makes the sheets on which families check their entries: one PDF with all the chosen families
 * and, on request, a file for each of them. --changed-since narrows the families to the member
 * codes that the database's history gives for that moment, and the removed families are printed as
 * text. Options are read before the directory is loaded, and the common PDF is saved before the
 * single files. Missing glyphs of all these documents are gathered in one report, which is printed
 * as a single warning at the end.
 */
#include "cli/cli_commands.h"
#include "cli/cli_file_dialogs.h"
#include "cli/cli_share_sheet.h"
#include "cli/directory_options.h"

#include "database/app_database.h"
#include "services/directory/pdf_fonts.h"
#include "services/directory/proof_sheet_service.h"
#include "state/proof_preferences.h"
#include "state/settings_file_store.h"
#include "utils/atomic_write.h"
#include "utils/dob_format.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"

#include <QDir>

namespace {

const CliOption& onePerFamilyOption()
{
    static const CliOption option{{QStringLiteral("one-per-family")}, QStringLiteral("DIR"),
        QStringLiteral("also write each family's sheet to a file of its own in DIR (created when missing), named "
                       "after the family, for e-mailing")};
    return option;
}

const CliOption& changedSinceOption()
{
    static const CliOption option{{QStringLiteral("changed-since")}, QStringLiteral("DATE"),
        QStringLiteral("only the families added or changed since that day (from its start, local time) or that "
                       "moment (yyyy-MM-ddTHH:mm); the families removed since then are listed")};
    return option;
}

// The moment given with --changed-since: a day from its start, or a date and time, in local time
// unless it names its zone.
std::optional<QDateTime> readChangedSince(const CliContext& context)
{
    const std::optional<QString> value = changedSinceOption().valueIn(context);
    if (!value)
        return std::nullopt;
    const QString text = value->trimmed();
    // The letter T decides how the text is read: "2024-05-01" is a day, "2024-05-01T14:30" a
    // moment. Text with a T that is no valid moment is not tried as a day but goes to the error
    // below.
    if (text.contains(u'T')) {
        const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
        if (moment.isValid())
            return moment;
    } else if (const std::optional<QDate> day = readDate(text)) {
        // startOfDay() gives the first moment that exists on that day, also where a clock change
        // skips midnight.
        return day->startOfDay();
    }
    throw CliUsageError{QStringLiteral("--changed-since: %1 is no date (yyyy-MM-dd, or yyyy-MM-ddTHH:mm)").arg(*value)};
}

// Each family's sheet as a file of its own, named after the family; returns how many were written.
int writeOnePerFamily(const QString& folder, const PdfDirectoryInput& input, const QList<Member>& families,
    const ProofSheetRequest& request, PdfGlyphReport& glyphs)
{
    // mkpath() also creates missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw KinfolioError(QStringLiteral("Could not create the folder %1.").arg(folder));
    const QDir dir(folder);
    // One set for the whole loop: familyFileName() gets it for every family, so names given
    // earlier in this run can be taken into account.
    QSet<QString> taken;
    int written = 0;
    for (const Member& member : families) {
        // Each document is built, written and released within one turn, so only one of them is
        // held at a time. When a write throws, the files of the families before it stay.
        PdfDocument document = ProofSheetService::build(input, {member}, request);
        AtomicWrite::write(dir.filePath(ProofSheetService::familyFileName(member, taken)),
            [&document](QIODevice& out) { document.write(out); });
        // Added to the caller's report, which already holds the glyphs of the common document.
        glyphs.missingGlyphs += document.glyphReport().missingGlyphs;
        glyphs.texts += document.glyphReport().texts;
        ++written;
    }
    return written;
}

int runProofs(CliContext& context)
{
    SettingsFileStore store;
    ProofSheetRequest request{
        orgNameIn(context), ProofPreferences::load(store), std::nullopt, std::nullopt, paperIn(context)};
    const QString output = outputIn(context);
    const std::optional<QString> folder = onePerFamilyOption().valueIn(context);
    const std::optional<QDateTime> since = readChangedSince(context);
    std::optional<FamilyChanges> changes;
    if (since) {
        // As far as the history reaches back: it is bounded, and a file of an older version has none.
        changes = context.database()->familiesChangedSince(since->toUTC()).result();
        // When nothing has changed this is an empty set, which is not the same as std::nullopt:
        // the first asks for no family, the second sets no restriction.
        request.onlyMemberCodes
            = QSet<qint64>(changes->changedMemberCodes.cbegin(), changes->changedMemberCodes.cend());
        // The request keeps only the day, while the query above used the exact moment.
        request.changedSince = since->date();
    }

    PdfFonts::loadFonts();
    const PdfDirectoryInput input = DirectoryPdfService::load(context.database()).result();
    const QList<Member> families = ProofSheetService::families(input.data.members, request.onlyMemberCodes);

    // Saved as the application saves it: handed to a share sheet under the application's file name,
    // which the command line's dialogs answer with the file from -o; the document streams into it.
    ProofSheetService::expectPhotos(input, families);
    PdfDocument document = ProofSheetService::build(input, families, request);
    CliFileDialogs dialogs(output);
    CliShareSheet sheet(dialogs);
    // `document` is captured by reference and has to live until waitFor() returns.
    Kinfolio::waitFor(sheet.shareWritten(
        [&document](QIODevice& out) { document.write(out); }, ProofSheetService::fileName(DirectoryClock::now())));
    reportSaved(context, sheet.savedPath().value(),
        counted(families.size(), QStringLiteral("family"), QStringLiteral("families")) + QStringLiteral(", ")
            + counted(document.pageCount(), QStringLiteral("page")));
    PdfGlyphReport glyphs = document.glyphReport();
    // Removed families have no entry left to print a sheet from, so their codes and names go to
    // the output as text.
    if (changes && !changes->removedMembers.isEmpty()) {
        context.out << "Removed since " << since->toString(Qt::ISODate) << ":\n";
        for (const auto& [code, name] : std::as_const(changes->removedMembers))
            context.out << "  " << code << " " << name << "\n";
    }

    // The common PDF is already saved here, so an error while writing the single files does not
    // undo it.
    if (folder) {
        // The photos are gone through a second time for the single files, so they are announced
        // again; the earlier call was for the common document.
        ProofSheetService::expectPhotos(input, families);
        const int written = writeOnePerFamily(*folder, input, families, request, glyphs);
        context.out << "Saved " << written << " family sheets in " << QDir(*folder).absolutePath() << "\n";
    }
    // Covers the common document and the single files together. It is only a warning: the exit
    // status stays ok.
    if (!glyphs.isEmpty())
        context.err << "warning: " << glyphs.message(20) << "\n";
    return ExitCode::ok;
}

} // namespace

CliCommand proofsCommand()
{
    return {QStringLiteral("proofs"), QStringLiteral("Write proof sheets for the families to check their entries."),
        {orgOption(), paperOption(), changedSinceOption(), onePerFamilyOption(),
            outputOption(QStringLiteral("FILE.pdf"))},
        {}, runProofs,
        QStringLiteral("One sheet per family, in directory order, with everything stored for it and a ruled space "
                       "beside each field for corrections, under the message set in the application (with the "
                       "organisation name and the return-by day). A family too large for one page continues on the "
                       "next. With --changed-since only the families added or changed since then (as far as the "
                       "history of changes "
                       "reaches back), and the families removed since then are listed. With --one-per-family each "
                       "family's sheet is also written to a file of its own, named "
                       "after the family. A failed run leaves existing files as they were.")};
}
