#include "excel_service.h"

#include "atomic_file.h"
#include "backup_import.h"
#include "backup_workbook_writer.h"
#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "utils/kinfolio_error.h"

#include "off_thread.h"
#include <QCoroFuture>
#include <QFileInfo>

namespace {

const QStringList xlsxOnly{QStringLiteral("xlsx")};

// Every column but the photo: a workbook never carries photos, and reading them would cost memory
// in proportion to the photos of every family.
const QString membersWithoutPhotos = QStringLiteral(
    R"(SELECT "id", "member_code", "member_name", "member_family_name", "phone_number", "email", "address", )"
    R"("region_code", NULL AS "family_photo_base64" FROM "members")");

BackupContent readAll(DbSession& s)
{
    BackupContent content;
    content.regions = s.select<Region>();
    content.relationships = s.select<Relationship>();
    s.connection().forEachRow(
        membersWithoutPhotos, {}, [&content](const SqlRow& row) { content.members.append(Member::fromRow(row)); });
    // The family rows find their member in a second read of the members, made just before them.
    s.connection().forEachRow(
        QStringLiteral(R"(SELECT "id", "member_code" FROM "members")"), {}, [&content](const SqlRow& row) {
            const qint64 id = row.requiredInt(QStringLiteral("id"));
            if (!content.memberCodeById.contains(id))
                content.memberCodeById.insert(id, row.requiredInt(QStringLiteral("member_code")));
        });
    content.memberFamilies = s.select<MemberFamily>();
    return content;
}

// GCC 12 mishandles temporaries with destructors inside a co_await expression (they can be
// destroyed twice), so every awaited call below takes named locals only.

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

    // Encoding and writing both run on the thread pool; the path is only known after the dialog.
    const QString path = withXlsxExtension(*chosen);
    QFuture<bool> writing = runOffThread([&content, path]() {
        const QByteArray bytes = BackupWorkbookWriter::encode(content);
        if (bytes.isEmpty())
            return false;
        AtomicFile::write(path, bytes);
        return true;
    });
    const bool written = co_await writing;
    if (!written)
        co_return std::nullopt;
    co_return path;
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
    // One job on the database's thread, without a transaction: each insert commits by itself.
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
