// import: brings an office's own spreadsheet in, with a preview of every family.
#include "cli/cli_commands.h"

#include "services/import/spreadsheet_import.h"
#include "state/settings_file_store.h"
#include "state/settings_notifier.h"
#include "utils/wait_for.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const CliOption& sheetOption()
{
    static const CliOption option{
        {QStringLiteral("sheet")}, QStringLiteral("NAME"), QStringLiteral("the sheet to read (default: the first)")};
    return option;
}

const CliOption& mapOption()
{
    // chooseMapping() reads this option with valuesIn(), which gives every occurrence; the other
    // options here are read for a single value.
    static const CliOption option{{QStringLiteral("map")}, QStringLiteral("FIELD=COLUMN"),
        QStringLiteral("read FIELD from the column with that header (or letter); may be repeated")};
    return option;
}

const CliOption& keyOption()
{
    static const CliOption option{{QStringLiteral("key")}, QStringLiteral("COLUMN"),
        QStringLiteral("rows with the same value in this column are one family")};
    return option;
}

const CliOption& dryRunOption()
{
    static const CliOption option{
        {QStringLiteral("dry-run")}, {}, QStringLiteral("print the preview and change nothing")};
    return option;
}

/// "A" for column 0, "AB" for column 27.
QString columnLetters(int column)
{
    QString letters;
    // Column letters have no digit for zero, so one is subtracted before each division. Column 27
    // starts with n = 28: 27 % 26 = 1 gives B, n becomes 27 / 26 = 1, then 0 gives A in front,
    // "AB". Column 25 starts with n = 26, gives Z and ends there.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

/// The column a person names on the command line: its header (compared folded) or its letters.
int columnNamed(const QStringList& headers, const QString& name)
{
    // Headers are searched before letters, so a column headed "B" wins over the second column. Of
    // several headers that fold to the same text, the leftmost is taken.
    const QString folded = ImportFields::fold(name);
    for (int c = 0; c < headers.size(); ++c)
        if (ImportFields::fold(headers.at(c)) == folded)
            return c;
    // Letters also reach a column that its header cannot name, such as the second of two with the
    // same header.
    for (int c = 0; c < headers.size(); ++c)
        if (columnLetters(c).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return c;
    throw CliUsageError{QStringLiteral("the file has no column \"%1\" (its columns: %2)")
                            .arg(name, headers.join(QStringLiteral(", ")))};
}

/// The remembered or suggested mapping with the command line's choices on top: a field given with
/// --map (or --key) is taken off the columns it was only suggested for.
ImportMapping chooseMapping(CliContext& context, PreferenceStore& store, const QStringList& headers)
{
    // The choices are collected first and applied afterwards, so an error in any of them throws
    // before the mapping is touched.
    ImportMapping mapping = ImportMappingMemory::recall(store, headers);
    QList<std::pair<int, ColumnMapping>> chosen;
    for (const QString& given : mapOption().valuesIn(context)) {
        const qsizetype equals = given.indexOf(u'=');
        // `equals > 0` turns away text without '=' (-1) as well as an empty field name (0). The
        // split is at the first '=', so a header may contain one itself: "phone=Tel=Home" looks
        // for the column "Tel=Home".
        const std::optional<ImportField> field
            = equals > 0 ? ImportFields::fromKey(given.left(equals).trimmed()) : std::nullopt;
        if (!field) {
            QStringList keys;
            for (const ImportField f : ImportFields::all())
                keys.append(ImportFields::key(f));
            throw CliUsageError{QStringLiteral("--map takes FIELD=COLUMN, FIELD one of %1 (not \"%2\")")
                                    .arg(keys.join(QStringLiteral(", ")), given)};
        }
        const int column = columnNamed(headers, given.mid(equals + 1));
        // A person field also takes the group that its column's header belongs to; other fields
        // get an empty group. The comparison below is made on this whole mapping, not on the field
        // alone.
        chosen.append({column,
            {*field, ImportFields::isPersonField(*field) ? ImportFields::groupOf(headers.at(column)) : QString()}});
    }
    // Appended last, so --key wins when --map names the same column: the last assignment to a
    // column stays.
    if (const std::optional<QString> key = keyOption().valueIn(context))
        chosen.append({columnNamed(headers, *key), {ImportField::FamilyKey, {}}});
    // Every clearing comes before the first assignment. In a single loop a later choice could wipe
    // an earlier one: with "phone=A" and "phone=B", setting B would take the field off column A
    // again, although the user asked for both.
    for (const auto& [column, choice] : std::as_const(chosen)) {
        for (ColumnMapping& other : mapping.columns)
            if (other == choice)
                other = {};
    }
    for (const auto& [column, choice] : std::as_const(chosen))
        mapping.columns[column] = choice;
    return mapping;
}

QString statusWord(PlannedFamily::Status status)
{
    // printPreview() pads these words to ten characters; the longest have nine, which leaves a
    // space before the family's label.
    switch (status) {
    case PlannedFamily::Status::New:
        return QStringLiteral("new");
    case PlannedFamily::Status::Updated:
        return QStringLiteral("updated");
    case PlannedFamily::Status::Unchanged:
        return QStringLiteral("unchanged");
    case PlannedFamily::Status::NeedsAttention:
        return QStringLiteral("attention");
    }
    // The switch has no default, so that a compiler can warn when a new status has no word here;
    // this line only serves a value outside the enumeration.
    return {};
}

QString lookupList(const QList<CreatedLookup>& lookups)
{
    QStringList items;
    for (const CreatedLookup& lookup : lookups)
        items.append(QStringLiteral("%1 (%2)").arg(lookup.name, lookup.code));
    return items.join(QStringLiteral(", "));
}

void printPreview(CliContext& context, const ImportPlan& plan)
{
    // Problems of the mapping come first, since they can explain the counts that follow.
    for (const QString& problem : plan.mappingProblems)
        context.out << problem << '\n';
    context.out << "Preview: " << plan.families.size() << " families: " << plan.count(PlannedFamily::Status::New)
                << " new, " << plan.count(PlannedFamily::Status::Updated) << " updated, "
                << plan.count(PlannedFamily::Status::Unchanged) << " unchanged, "
                << plan.count(PlannedFamily::Status::NeedsAttention) << " needing attention; " << plan.newPersons()
                << " persons new, " << plan.updatedPersons() << " changed\n";
    if (!plan.newRegions.isEmpty())
        context.out << "New regions: " << lookupList(plan.newRegions) << '\n';
    if (!plan.newRelationships.isEmpty())
        context.out << "New relationships: " << lookupList(plan.newRelationships) << '\n';
    for (const PlannedFamily& family : plan.families) {
        // Unchanged families appear only in the counts above; each other family gets one line.
        if (family.status == PlannedFamily::Status::Unchanged)
            continue;
        context.out << statusWord(family.status).leftJustified(10) << family.label();
        if (family.status == PlannedFamily::Status::NeedsAttention) {
            context.out << ": " << family.attention.join(QStringLiteral("; ")) << '\n';
            continue;
        }
        // A new family has no stored values to compare with, so its line gives the number of
        // persons instead of changes.
        if (family.status == PlannedFamily::Status::New) {
            context.out << ", " << family.persons.size() << (family.persons.size() == 1 ? " person" : " persons")
                        << '\n';
            continue;
        }
        // Only updated families get this far. Each change shows the field with its old and new
        // value, as in "phone: 123 → 456".
        QStringList changes;
        for (const FieldChange& change : family.changes)
            changes.append(QStringLiteral("%1: %2 → %3").arg(change.field, change.oldValue, change.newValue));
        context.out << ": " << changes.join(QStringLiteral("; ")) << '\n';
    }
}

// Reads the sheet, settles the mapping, prints the preview and then, unless it is a dry run,
// commits. commit() is not given the plan but the same table, mapping and options as preview();
// changing one of them between the two calls would make the printed preview untrue.
int runImport(CliContext& context)
{
    // first() needs a list that is not empty; this relies on the FILE argument declared in
    // importCommand().
    const QString path = context.arguments.first();
    const QString sheet = sheetOption().valueIn(context).value_or(QString());
    // Shared and constant, because preview() and commit() both take this table and must work on
    // the same rows.
    const auto table = std::make_shared<const SourceTable>(SpreadsheetSource::read(path, sheet));
    // Row 0 is the header, so a table with something to import has at least two rows. The row
    // count printed below leaves the header out for the same reason.
    if (table->rows.size() < 2) {
        context.err << "Nothing to import: " << QFileInfo(path).fileName() << " has no rows below its header.\n";
        return ExitCode::failed;
    }
    SettingsFileStore store;
    SettingsNotifier settings(store);
    settings.build();
    const QStringList headers = table->headers();
    const ImportMapping mapping = chooseMapping(context, store, headers);
    ImportOptions options;
    // Dates are read by the date format set in the application. Photos are looked for relative to
    // the spreadsheet's own folder, whatever directory the command is run from.
    options.datePattern = settings.current().dateFormat;
    options.photoFolder = QFileInfo(path).absolutePath();

    context.out << "Sheet " << table->sheet << ": " << table->rows.size() - 1 << " rows\n";
    // Every column is listed with the letters that --map and --key accept, so a wrong mapping can
    // be corrected from this output.
    for (int c = 0; c < headers.size(); ++c) {
        const ColumnMapping column = mapping.at(c);
        context.out << "  " << columnLetters(c).leftJustified(3) << (u'"' + headers.at(c) + u'"').leftJustified(24)
                    << " → " << ImportFields::label(column.field)
                    << (column.group.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(column.group)) << '\n';
    }

    const ImportPlan plan = Kinfolio::waitFor(SpreadsheetImport::preview(context.database(), table, mapping, options));
    printPreview(context, plan);
    const bool attention = plan.count(PlannedFamily::Status::NeedsAttention) > 0;
    // A dry run ends before the backup, the commit and the remembering of the mapping. Its exit
    // status still tells whether families need attention, so a script can check a spreadsheet
    // beforehand.
    if (dryRunOption().isSetIn(context)) {
        context.out << "Dry run: nothing was changed.\n";
        return attention ? ExitCode::partial : ExitCode::ok;
    }

    // The backup goes into the folder of the database file. Without a database path there is no
    // such folder, and commit() gets an empty backup path.
    const QString databasePath = context.databasePath();
    const QString backupPath = databasePath.isEmpty()
        ? QString()
        : QFileInfo(databasePath)
              .absoluteDir()
              .filePath(SpreadsheetImport::backupFileName(QDateTime::currentDateTime()));
    const ImportOutcome outcome
        = Kinfolio::waitFor(SpreadsheetImport::commit(context.database(), table, mapping, options, backupPath));
    if (!outcome.backupPath.isEmpty())
        context.out << "Backup of the data before the import: " << QFileInfo(outcome.backupPath).absoluteFilePath()
                    << outcome.photosLine() << '\n';
    context.out << "Imported: " << outcome.summaryLine() << '\n';
    for (const QString& problem : outcome.photoProblems)
        context.err << problem << '\n';
    // Comes after the commit, so a mapping whose import threw is not remembered for the next
    // spreadsheet with these headers.
    Kinfolio::waitFor(ImportMappingMemory::remember(store, headers, mapping));
    // Families left out or photos with problems make the run partial, although the rest has been
    // imported.
    return outcome.leftOut > 0 || !outcome.photoProblems.isEmpty() ? ExitCode::partial : ExitCode::ok;
}

} // namespace

CliCommand importCommand()
{
    return {QStringLiteral("import"),
        QStringLiteral("Bring in an office's own spreadsheet (.xlsx, .ods, .csv), matching instead of duplicating."),
        {sheetOption(), mapOption(), keyOption(), dryRunOption()},
        {{QStringLiteral("FILE"), QStringLiteral("the spreadsheet: .xlsx, .ods, .csv or .txt")}}, runImport,
        QStringLiteral(
            "The first non-empty row is the header. Columns are mapped from their header's words, or as the same "
            "headers were mapped before; --map and --key override. FIELD is one of member_code, member_name, "
            "family_name, phone, email, address, region, family_key, person_name, relation, date_of_birth, "
            "person_phone, photo, ignore.\n\n"
            "Families are matched by member code, else by family name and phone, e-mail, name and phone, or name "
            "and address; a blank cell never erases a stored value. The preview lists every new, updated and "
            "attention-needing family; families that need attention (an unreadable date, a phone that lost its "
            "leading zero or was rounded, a possible duplicate) are left out. Before writing, a backup workbook of "
            "the data as it was is saved beside the database, and everything is written in one transaction.\n\n"
            "Exit status 3 when families were left out, 1 when the file cannot be read.")};
}
