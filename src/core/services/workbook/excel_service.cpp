#include "excel_service.h"

#include "backup_import.h"
#include "backup_limits.h"
#include "backup_workbook_writer.h"
#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"
#include "workbook_limits.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <memory>

namespace {

const QStringList xlsxOnly{QStringLiteral("xlsx")};

/// How messages name a record of a sheet: "the member with code 12", the code from column `keyColumn`.
struct RecordName
{
    const char* noun;
    int keyColumn;
};

/// The record of the statement's current row, for a message about a value the backup cannot write.
QString recordName(const Statement& row, const RecordName& name)
{
    QString code = row.text(name.keyColumn);
    if (code.size() > 40)
        code = code.left(40) + QStringLiteral("…");
    return QStringLiteral("the %1 with code %2").arg(QLatin1String(name.noun), code);
}

/// "member family name" for the column header "member_family_name".
QString fieldName(const BackupSheet& sheet, int column)
{
    return QString::fromLatin1(sheet.headers().at(column)).replace(u'_', u' ');
}

/// Appends every row of `Record`'s table to `sheet`: the columns flagged in `numbers` as number
/// cells, the others as text cells (NULL as empty text). With `codeById`, column 1 holds a member id
/// and is written as that member's code (0 when there is none). The cells go to the writer as the
/// UTF-8 the database already holds: a backup has hundreds of thousands of them. A value the
/// workbook cannot carry exactly (written by another program) stops the backup with a message that
/// names its record and field: a backup that cannot be restored as it was is no backup.
template <typename Record>
void readInto(DbSession& session, const std::vector<bool>& numbers, BackupSheet& sheet, const RecordName& name,
    const QHash<qint64, qint64>* codeById = nullptr)
{
    sheet.setNumberColumns(numbers);
    session.forEachStoredRow<Record>([&](const Statement& row) {
        int column = 0;
        for (const bool number : numbers) {
            if (number) {
                qint64 value = row.integer(column);
                // A family row whose member is gone gets 0, which a restore reports as not found.
                const bool mapped = codeById && column == 1;
                const bool orphan = mapped && !codeById->contains(value);
                if (mapped)
                    value = codeById->value(value, 0);
                // Column A, the record's key, is written for reference only and never read back.
                if (column > 0 && !orphan && !BackupLimits::codeFits(value))
                    throw KinfolioError(
                        QStringLiteral("Cannot back up %1: its %2")
                            .arg(recordName(row, name), BackupLimits::codeProblem(fieldName(sheet, column), value)));
                if (column > 0 && value > BackupLimits::maxNumberCellCode) {
                    // Spreadsheet programs keep 15 digits of a number: a longer code goes as text.
                    const QByteArray digits = QByteArray::number(value);
                    sheet.addText(digits.constData(), int(digits.size()));
                    ++column;
                    continue;
                }
                sheet.addNumber(value);
            } else {
                const QByteArrayView text = row.utf8(column);
                const QString why = BackupSheet::whyUnwritable(text.data(), int(text.size()));
                if (!why.isEmpty())
                    throw KinfolioError(QStringLiteral("Cannot back up %1: its %2 %3.")
                                            .arg(recordName(row, name), fieldName(sheet, column), why));
                sheet.addText(text.data(), int(text.size()));
            }
            ++column;
        }
    });
}

BackupContent readAll(DbSession& s)
{
    BackupContent content;
    auto& [regions, relationships, members, families] = content.sheets;
    const TableCounts counts = s.tableCounts();
    regions = BackupSheet("Regions", {"id", "region_name", "region_code"});
    regions.reserve(counts.regions);
    readInto<Region>(s, {true, false, false}, regions, {"region", 2});

    relationships = BackupSheet("Relationships", {"id", "relation_code", "relation"});
    relationships.reserve(counts.relationships);
    readInto<Relationship>(s, {true, false, false}, relationships, {"relationship", 1});

    // Every column but the photo: a workbook never carries photos.
    members = BackupSheet("Members",
        {"id", "member_code", "member_name", "member_family_name", "phone_number", "email", "address", "region_code"});
    members.reserve(counts.members);
    readInto<Member>(s, {true, true, false, false, false, false, false, false}, members, {"member", 1});

    // The family rows name their member by code: read the members once more, just before them.
    const QHash<qint64, qint64> codeById = s.memberCodesById();
    families = BackupSheet("MemberFamilies",
        {"id", "member_code", "family_member_code", "family_member_name", "date_of_birth", "phone_number",
            "relation_code"});
    families.reserve(counts.memberFamilies);
    readInto<MemberFamily>(
        s, {true, true, true, false, false, false, false}, families, {"family member", 2}, &codeById);

    // Whatever a backup writes, a restore reads: a backup beyond the reader's bounds is refused now,
    // not found out when it is needed.
    qint64 cells = 0;
    for (const BackupSheet& sheet : content.sheets)
        cells += (sheet.rowCount() + 1) * sheet.columnCount();
    if (cells > WorkbookLimits().maxCells)
        throw KinfolioError(QStringLiteral("Cannot back up: the data would fill %1 workbook cells, more than the %2 "
                                           "a restore reads.")
                                .arg(QLocale(QLocale::English).toString(cells),
                                    QLocale(QLocale::English).toString(WorkbookLimits().maxCells)));
    return content;
}

QCoro::Task<std::optional<std::shared_ptr<const BackupSheets>>> chooseAndRead(FileDialogs& dialogs, QString title)
{
    QStringList extensions = xlsxOnly;
    QCoro::Task<std::optional<QString>> dialog = dialogs.openFile(title, extensions);
    const std::optional<QString> path = co_await dialog;
    if (!path || path->isEmpty())
        co_return std::nullopt;
    QFuture<std::shared_ptr<const BackupSheets>> reading = runOffThread([file = *path]() {
        return std::shared_ptr<const BackupSheets>(new BackupSheets(BackupSheets::readFile(file)));
    });
    std::shared_ptr<const BackupSheets> sheets = co_await reading;
    co_return sheets;
}

ImportResult missingSheetsResult(const QString& prefix, const QStringList& missing)
{
    return ImportResult{0, 0, {prefix + missing.join(QStringLiteral(", "))}};
}

const QString appendMissingPrefix = QStringLiteral("Invalid file. Missing sheets: ");
const QString restoreMissingPrefix = QStringLiteral("Invalid backup file. Missing sheets: ");

} // namespace

QCoro::Task<std::optional<QString>> ExcelService::exportAll(std::shared_ptr<AppDatabase> db, FileDialogs& dialogs)
{
    QFuture<BackupContent> reading = db->run(&readAll);
    const BackupContent content = co_await reading;

    QString title = QStringLiteral("Save Kinfolio Backup");
    QString proposed = proposedFileName(QDateTime::currentDateTime());
    QStringList extensions = xlsxOnly;
    QCoro::Task<std::optional<QString>> dialog = dialogs.saveFile(title, proposed, extensions);
    const std::optional<QString> chosen = co_await dialog;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;

    // Encoding and writing run on the thread pool; the path is only known after the dialog.
    const QString path = withXlsxExtension(*chosen);
    QFuture<void> writing = runOffThread([&content, path]() { BackupWorkbookWriter::write(content, path); });
    co_await writing;
    co_return path;
}

QCoro::Task<void> ExcelService::backupTo(std::shared_ptr<AppDatabase> db, QString path)
{
    QFuture<BackupContent> reading = db->run(&readAll);
    const BackupContent content = co_await reading;
    QFuture<void> writing = runOffThread([&content, path]() { BackupWorkbookWriter::write(content, path); });
    co_await writing;
}

QCoro::Task<std::optional<ImportResult>> ExcelService::appendFromExcel(
    std::shared_ptr<AppDatabase> db, FileDialogs& dialogs)
{
    QCoro::Task<std::optional<std::shared_ptr<const BackupSheets>>> opening
        = chooseAndRead(dialogs, QStringLiteral("Select Excel File to Append From"));
    const std::optional<std::shared_ptr<const BackupSheets>> sheets = co_await opening;
    if (!sheets)
        co_return std::nullopt;
    if (!(*sheets)->missing.isEmpty())
        co_return missingSheetsResult(appendMissingPrefix, (*sheets)->missing);
    // One job on the database's thread, committed in batches as it goes (no all-or-nothing transaction).
    QFuture<ImportResult> appending
        = db->run([sheets = *sheets](DbSession& s) { return BackupImport::append(s, *sheets); });
    ImportResult result = co_await appending;
    co_return result;
}

QCoro::Task<std::optional<ImportResult>> ExcelService::resetAndRestore(
    std::shared_ptr<AppDatabase> db, FileDialogs& dialogs)
{
    QCoro::Task<std::optional<std::shared_ptr<const BackupSheets>>> opening
        = chooseAndRead(dialogs, QStringLiteral("Select Backup File to Restore"));
    const std::optional<std::shared_ptr<const BackupSheets>> sheets = co_await opening;
    if (!sheets)
        co_return std::nullopt;
    if (!(*sheets)->missing.isEmpty())
        co_return missingSheetsResult(restoreMissingPrefix, (*sheets)->missing);
    QFuture<ImportResult> restoring
        = db->transaction([sheets = *sheets](DbSession& s) { return BackupImport::restore(s, *sheets); });
    ImportResult result = co_await restoring;
    co_return result;
}

QCoro::Task<void> ExcelService::resetAllData(std::shared_ptr<AppDatabase> db)
{
    QFuture<void> deleting = db->transaction([](DbSession& s) { BackupImport::deleteAll(s); });
    co_await deleting;
}

bool ExcelService::isMissingSheetsResult(const ImportResult& result)
{
    return result.imported == 0 && result.skipped == 0 && result.errors.size() == 1
        && (result.errors.first().startsWith(appendMissingPrefix)
            || result.errors.first().startsWith(restoreMissingPrefix));
}

QString ExcelService::proposedFileName(const QDateTime& now)
{
    return QStringLiteral("Kinfolio_Backup_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".xlsx");
}

QString ExcelService::withXlsxExtension(const QString& path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseSensitive) ? path : path + QStringLiteral(".xlsx");
}
