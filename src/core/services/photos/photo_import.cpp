#include "services/photos/photo_import.h"

#include "database/app_database.h"
#include "utils/image_utils.h"
#include "utils/kinfolio_error.h"
#include "utils/native_file.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

/// What the conversions in flight may hold at once: the file bytes and the decoded pixels. A file
/// costing more than this is converted alone.
constexpr qint64 s_memoryBudget = 512LL * 1024 * 1024;

QString tooLarge(qint64 limit)
{
    return QStringLiteral("too large (over the limit of %1 MB)").arg(limit / (1024 * 1024));
}

/// Why a directory entry cannot be a photo file, judged by what it is (a symbolic link by what it
/// leads to); nothing for a regular file, whose size is then in `size`.
std::optional<QString> notAPhotoFile(const QString& path, qint64& size)
{
    const NativeFile::Probe probe = NativeFile::probe(path);
    switch (probe.kind) {
    case NativeFile::Probe::Kind::Regular:
        size = probe.size;
        return std::nullopt;
    case NativeFile::Probe::Kind::Directory:
        return QStringLiteral("a directory");
    case NativeFile::Probe::Kind::Other:
        return QStringLiteral("not a regular file");
    case NativeFile::Probe::Kind::LinkLoop:
        return QStringLiteral("a symbolic link loop");
    case NativeFile::Probe::Kind::MissingTarget:
        return QStringLiteral("a symbolic link to a missing file");
    case NativeFile::Probe::Kind::Unreadable:
        break;
    }
    return QStringLiteral("cannot be read: ") + probe.error;
}

/// Lets conversions start while what they hold together stays within a budget.
class MemoryBudget
{
public:
    explicit MemoryBudget(qint64 capacity)
        : m_capacity(capacity)
    {
    }

    /// A share of the budget, given back when it ends.
    class Lease
    {
    public:
        Lease(MemoryBudget& budget, qint64 taken)
            : m_budget(budget)
            , m_taken(taken)
        {
        }
        ~Lease() { m_budget.release(m_taken); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        MemoryBudget& m_budget;
        qint64 m_taken;
    };

    /// Waits until `cost` fits beside what is in flight and takes it; a cost above the whole budget
    /// waits for the budget to be free.
    [[nodiscard]] std::unique_ptr<Lease> acquire(qint64 cost)
    {
        const qint64 taken = std::clamp<qint64>(cost, 0, m_capacity);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_inUse + taken <= m_capacity; });
        m_inUse += taken;
        return std::make_unique<Lease>(*this, taken);
    }

private:
    void release(qint64 taken)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_inUse -= taken;
        }
        m_changed.notify_all();
    }

    const qint64 m_capacity;
    qint64 m_inUse = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

/// What converting one file gave: the stored photo text, or why there is none.
struct Converted
{
    std::optional<QString> photo;
    QString problem;
};

Converted convert(const QString& path, qint64 limit, MemoryBudget& budget)
{
    // Opened without waiting and judged again by the open file itself: the folder may have changed
    // since it was read.
    QFile file;
    qint64 size = 0;
    if (std::optional<QString> problem = NativeFile::openRegularFile(path, file, size))
        return {std::nullopt, *problem};
    if (size > limit)
        return {std::nullopt, tooLarge(limit)};

    // The picture's size from its header, before anything is decoded: a decoded picture takes up to
    // four bytes a pixel beside the file's own bytes.
    qint64 pixels = 0;
    {
        QImageReader header(&file);
        const QSize declared = header.size();
        if (declared.isValid())
            pixels = qint64(declared.width()) * declared.height();
    }
    if (!file.seek(0))
        return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
    const auto lease = budget.acquire(size + 4 * pixels);

    // Read up to one byte beyond the limit: a file that grew since it was judged is still caught.
    QByteArray bytes(std::min<qint64>(size, limit) + 1, Qt::Uninitialized);
    qint64 length = 0;
    while (length < bytes.size()) {
        const qint64 got = file.read(bytes.data() + length, bytes.size() - length);
        if (got < 0)
            return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
        if (got == 0)
            break;
        length += got;
    }
    if (length > limit)
        return {std::nullopt, tooLarge(limit)};
    bytes.truncate(length);
    std::optional<QString> photo = ImageUtils::resizeAndEncode(bytes);
    if (!photo)
        return {std::nullopt, QStringLiteral("not an image")};
    return {std::move(photo), {}};
}

/// One entry of the folder: either already decided (skipped) or a photo to convert for a member.
struct Planned
{
    PhotoImportEntry entry;
    QString path;
    bool toConvert = false;
};

/// While it lives, Qt's debug, info and warning messages are dropped. The image readers warn about
/// every file that is not their format (each reader is tried in turn); the entry's own result already
/// says what became of it.
class QuietImageReaders
{
public:
    QuietImageReaders() { s_previous = qInstallMessageHandler(&QuietImageReaders::handle); }
    ~QuietImageReaders() { qInstallMessageHandler(s_previous); }
    QuietImageReaders(const QuietImageReaders&) = delete;
    QuietImageReaders& operator=(const QuietImageReaders&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if ((type == QtCriticalMsg || type == QtFatalMsg) && s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

QList<Planned> plan(const QString& folder, qint64 limit, const QHash<qint64, bool>& members)
{
    QList<Planned> planned;
    QHash<qint64, QString> claimedBy;
    // Every entry gets its result: hidden files, folders, links and special files too.
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& file : QDir(folder).entryInfoList(everything, QDir::Name)) {
        Planned p;
        p.entry.fileName = file.fileName();
        p.path = file.filePath();
        qint64 size = 0;
        const std::optional<QString> notAFile = notAPhotoFile(p.path, size);
        const std::optional<qint64> code = PhotoImport::memberCodeOf(file.completeBaseName());
        if (notAFile) {
            p.entry.reason = *notAFile;
        } else if (!code) {
            p.entry.reason = QStringLiteral("the name is not a member code");
        } else if (!members.contains(*code)) {
            p.entry.reason = QStringLiteral("no such member (code %1)").arg(*code);
        } else if (size > limit) {
            p.entry.reason = tooLarge(limit);
        } else if (claimedBy.contains(*code)) {
            // Two files for one member ("12.jpg", "0012.png"): the first by name wins, so the
            // outcome never depends on the order the files happen to be listed in.
            p.entry.reason = QStringLiteral("member %1 already gets %2").arg(*code).arg(claimedBy.value(*code));
        } else {
            p.entry.memberCode = *code;
            p.entry.replacedPhoto = members.value(*code);
            p.toConvert = true;
            claimedBy.insert(*code, p.entry.fileName);
        }
        planned.append(std::move(p));
    }
    return planned;
}

} // namespace

int PhotoImportResult::storedCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const PhotoImportEntry& e) { return e.stored; }));
}

int PhotoImportResult::skippedCount() const
{
    return int(entries.size()) - storedCount();
}

PhotoImport::PhotoImport(std::shared_ptr<AppDatabase> database, QString folder, qint64 limitBytes)
    : m_database(std::move(database))
    , m_folder(std::move(folder))
    , m_limit(limitBytes)
{
}

PhotoImport::FileResult PhotoImport::readFile(const QString& path, qint64 limitBytes)
{
    const QuietImageReaders quiet;
    qint64 size = 0;
    if (std::optional<QString> problem = notAPhotoFile(path, size))
        return {std::nullopt, *problem};
    MemoryBudget budget(s_memoryBudget);
    Converted converted = convert(path, limitBytes, budget);
    return {std::move(converted.photo), converted.problem};
}

std::optional<qint64> PhotoImport::memberCodeOf(const QString& baseName)
{
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+$"));
    if (!form.match(baseName).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 code = baseName.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(code) : std::nullopt;
}

QFuture<PhotoImportResult> PhotoImport::start()
{
    return runOffThread(
        [db = m_database, folder = m_folder, limit = m_limit, progress = m_progress, cancelled = m_cancelled] {
            if (!QDir(folder).exists())
                throw KinfolioError(QStringLiteral("%1 is not a folder").arg(folder));
            // Codes and whether each member has a photo; the photos themselves are not loaded.
            const QList<Planned> planned = plan(folder, limit, db->photoPresenceByMemberCode().result());
            const int total = int(planned.size());

            // Converting is the slow part: a few files at a time run side by side while the results are
            // written in folder order. A small batch and the memory budget keep what is in memory
            // bounded: large pictures wait for each other, small ones run together. The conversions have
            // a pool of their own, so that they never wait behind this loop's own thread.
            MemoryBudget budget(s_memoryBudget);
            const int batchSize = std::max(1, QThread::idealThreadCount()) * 2;
            QThreadPool converters;
            converters.setMaxThreadCount(batchSize);
            const QuietImageReaders quiet;
            PhotoImportResult result;
            for (qsizetype start = 0; start < planned.size() && !result.cancelled; start += batchSize) {
                const qsizetype end = std::min(planned.size(), start + batchSize);
                std::vector<QFuture<Converted>> conversions;
                for (qsizetype i = start; i < end; ++i)
                    conversions.push_back(planned[i].toConvert
                            ? QtConcurrent::run(&converters, convert, planned[i].path, limit, std::ref(budget))
                            : QFuture<Converted>());
                for (qsizetype i = start; i < end; ++i) {
                    if (cancelled->load()) {
                        result.cancelled = true;
                        break;
                    }
                    PhotoImportEntry entry = planned[i].entry;
                    if (planned[i].toConvert) {
                        Converted converted = conversions[size_t(i - start)].result();
                        if (!converted.photo)
                            entry.reason = converted.problem;
                        else if (!db->storeMemberPhoto(entry.memberCode, std::move(*converted.photo)).result())
                            entry.reason = QStringLiteral("no such member (code %1)").arg(entry.memberCode);
                        else
                            entry.stored = true;
                    }
                    result.entries.append(entry);
                    if (progress)
                        progress(entry, int(result.entries.size()), total);
                }
                // A batch left behind on cancelling finishes before its pool and budget go.
                converters.waitForDone();
            }
            return result;
        });
}
