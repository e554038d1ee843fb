/*
 * Names, finds and fills the photo folder that belongs to a backup workbook. Every path comes from
 * the same naming rule, so the writer and later lookups agree on the place. Writing goes through
 * the members in code order, in portions, and notes each file name it wrote; only after the last
 * portion are files of earlier backups cleared, by comparing the folder with those names.
 */
#include "services/photos/photo_folder.h"

#include "database/app_database.h"
#include "services/photos/photo_import.h"
#include "utils/atomic_write.h"
#include "utils/image_utils.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

/// Photos read from the database at once: enough to keep the reads few, few enough that a large
/// organisation's photos never sit in memory together.
constexpr qsizetype s_photosPerRead = 200;

QString fileNameFor(qint64 code)
{
    return QString::number(code) + QStringLiteral(".jpg");
}

} // namespace

namespace PhotoFolder {

QString besideWorkbook(const QString& workbookPath)
{
    const QFileInfo workbook(workbookPath);
    QString name = workbook.fileName();
    // The 5 characters cut are ".xlsx" in any case: "Book.XLSX" gives "Book-photos", while
    // "Book.ods" gives "Book.ods-photos".
    if (name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        name.chop(5);
    return workbook.dir().filePath(name + QStringLiteral("-photos"));
}

std::optional<QString> existingBeside(const QString& workbookPath)
{
    const QString folder = besideWorkbook(workbookPath);
    return QFileInfo(folder).isDir() ? std::optional<QString>(folder) : std::nullopt;
}

QFuture<int> write(std::shared_ptr<AppDatabase> database, QString workbookPath)
{
    return runOffThread([db = std::move(database), workbookPath = std::move(workbookPath)] {
        const QString folder = besideWorkbook(workbookPath);
        if (!QDir().mkpath(folder))
            throw KinfolioError(AtomicWrite::failureText(folder, 0, QStringLiteral("the folder cannot be made")));
        // Waiting on result() blocks this worker thread, not the caller. It must not run on the
        // database's own thread, which has to do the work being waited for.
        const QHash<qint64, qint64> idsByCode = db->run([](DbSession& s) { return s.memberIdsByCode(); }).result();
        QList<qint64> codes = idsByCode.keys();
        std::sort(codes.begin(), codes.end());

        QSet<QString> written;
        // With 450 members the portions start at 0, 200 and 400; mid stops at the end of the list,
        // so the last holds 50.
        for (qsizetype start = 0; start < codes.size(); start += s_photosPerRead) {
            const QList<qint64> chunk = codes.mid(start, s_photosPerRead);
            QList<qint64> ids;
            for (const qint64 code : chunk)
                ids.append(idsByCode.value(code));
            const QHash<qint64, QString> photos = db->photosOf(ids).result();
            for (const qint64 code : chunk) {
                // A member whose photo text does not decode gets no file and no entry in
                // `written`, so an older CODE.jpg of theirs is cleared below.
                const std::optional<QByteArray> jpeg = ImageUtils::decode(photos.value(idsByCode.value(code)));
                if (!jpeg)
                    continue;
                const QString name = fileNameFor(code);
                AtomicWrite::write(QDir(folder).filePath(name), *jpeg);
                written.insert(name);
            }
        }
        // Only files this folder's own backups write are ever removed: CODE.jpg, nothing else.
        const QStringList present = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden);
        // Building the name again from the parsed code keeps near matches: "0012.jpg" parses to
        // 12, but "12.jpg" is a different name, so the file stays. An error while writing skips
        // this loop, leaving older files in place.
        for (const QString& name : present) {
            if (!written.contains(name) && PhotoImport::memberCodeOf(QFileInfo(name).completeBaseName())
                && name == fileNameFor(*PhotoImport::memberCodeOf(QFileInfo(name).completeBaseName())))
                QFile::remove(QDir(folder).filePath(name));
        }
        return int(written.size());
    });
}

} // namespace PhotoFolder
