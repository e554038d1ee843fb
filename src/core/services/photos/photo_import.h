#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

/// What became of one entry of the folder.
struct PhotoImportEntry
{
    QString fileName;
    bool stored = false;
    qint64 memberCode = 0; ///< the member it was stored for
    bool replacedPhoto = false; ///< the member had a photo before
    QString reason; ///< why it was skipped ("not an image", "a directory", …)
};

/// Every entry of the folder, in the order of their names.
struct PhotoImportResult
{
    QList<PhotoImportEntry> entries;
    /// Stopped before every entry was decided; `entries` holds those that were.
    bool cancelled = false;

    int storedCount() const;
    int skippedCount() const;
};

/// Stores each image file of a folder named after a member code ("12.jpg", "0012.png") as that
/// member's photo, resized as every photo is. Only regular files (a symbolic link is followed) up to
/// the size limit are read; every other entry gets a reason. Large pictures are converted one after
/// another and small ones side by side, so that memory stays bounded whatever the folder holds.
class PhotoImport
{
public:
    static constexpr qint64 defaultLimitMb = 100;
    static constexpr qint64 highestLimitMb = 1000;

    /// Called on a worker thread for each entry once it is decided, in folder order, with the number
    /// decided so far and the number of entries.
    using Progress = std::function<void(const PhotoImportEntry& entry, int done, int total)>;

    PhotoImport(
        std::shared_ptr<AppDatabase> database, QString folder, qint64 limitBytes = defaultLimitMb * 1024 * 1024);

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    /// Runs off the calling thread. Fails with KinfolioError when the folder does not exist, and with
    /// the database's error when a write fails (photos stored before it stay stored).
    QFuture<PhotoImportResult> start();

    /// Asks a running import to stop after the entry in hand; safe from any thread.
    void cancel() { m_cancelled->store(true); }

    /// One image file read as the folder's files are (regular files only, up to `limitBytes`, the
    /// picture's declared size bounded) and turned into a stored photo; on the calling thread. The
    /// stored photo text, or why there is none ("not an image", "too large (over the limit of 100 MB)").
    struct FileResult
    {
        std::optional<QString> photo;
        QString problem;
    };
    static FileResult readFile(const QString& path, qint64 limitBytes = defaultLimitMb * 1024 * 1024);

    /// A file's base name read as a member code: an optional minus and decimal digits within 64 bits
    /// ("12", "0012"); nothing for anything else ("12a", "+3", "1 2", "1.5", "photo").
    static std::optional<qint64> memberCodeOf(const QString& baseName);

private:
    std::shared_ptr<AppDatabase> m_database;
    QString m_folder;
    qint64 m_limit;
    Progress m_progress;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};
