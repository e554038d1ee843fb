#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

class AppDatabase;

/// The photos that travel with a backup workbook: `NAME-photos/CODE.jpg` beside `NAME.xlsx`, one
/// file per member that has a photo, named after the member's code. Append and restore take them
/// back through PhotoImport.
namespace PhotoFolder {

/// ".../NAME-photos" for the workbook ".../NAME.xlsx" (any other name keeps its whole file name).
QString besideWorkbook(const QString& workbookPath);

/// The folder beside the workbook, when there is one.
std::optional<QString> existingBeside(const QString& workbookPath);

/// Writes the photo of every member that has one to the folder beside the workbook (made when
/// missing), each file through the one atomic write; a CODE.jpg left there by an earlier backup for
/// a member that has no photo now is removed, so that the folder holds this backup's photos only.
/// Runs off the calling thread; gives the number of photos written. Fails with KinfolioError naming
/// the file that could not be written.
QFuture<int> write(std::shared_ptr<AppDatabase> database, QString workbookPath);

} // namespace PhotoFolder
