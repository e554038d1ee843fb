#include "cli/cli_commands.h"

#include "database/app_database.h"
#include "utils/image_utils.h"
#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The largest file read by default, and the most a user may allow.
constexpr qint64 s_defaultLimitMb = 100;
constexpr qint64 s_highestLimitMb = 1000;

/// What the conversions in flight may hold at once: the file bytes and the decoded pixels. A file
/// costing more than this is converted alone.
constexpr qint64 s_memoryBudget = 512LL * 1024 * 1024;

/// A file's base name read as a member code: an optional minus and decimal digits within 64 bits
/// ("12", "0012"); nothing for anything else ("12a", "+3", "1 2", "1.5", "photo").
std::optional<qint64> memberCodeOf(const QString& baseName)
{
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+$"));
    if (!form.match(baseName).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 code = baseName.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(code) : std::nullopt;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString tooLarge(qint64 limit)
{
    return QStringLiteral("too large (over the limit of %1 MB)").arg(limit / (1024 * 1024));
}

/// Why a directory entry cannot be a photo file, judged by what it is (a symbolic link by what it
/// leads to); nothing for a regular file, whose size is then in `size`.
std::optional<QString> notAPhotoFile(const QString& path, qint64& size)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        if (error == ELOOP)
            return QStringLiteral("a symbolic link loop");
        if (error == ENOENT)
            return QStringLiteral("a symbolic link to a missing file");
        return QStringLiteral("cannot be read: ") + systemError(error);
    }
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a directory");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    size = info.st_size;
    return std::nullopt;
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
    // Opened without waiting (a FIFO put in the file's place since the folder was read would block)
    // and judged again by the open file itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, QStringLiteral("cannot be read: ") + systemError(errno)};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {std::nullopt, QStringLiteral("not a regular file")};
    if (info.st_size > limit)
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
    const auto lease = budget.acquire(info.st_size + 4 * pixels);

    // Read up to one byte beyond the limit: a file that grew since it was judged is still caught.
    QByteArray bytes(std::min<qint64>(info.st_size, limit) + 1, Qt::Uninitialized);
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

/// One file of the folder: either already decided (a skip line) or a photo to convert for a member.
struct Entry
{
    QString name;
    QString path;
    qint64 code = 0;
    bool hadPhoto = false;
    QString skipReason; ///< set when the file is skipped without converting it
};

/// While it lives, Qt's debug, info and warning messages are dropped. The image readers warn about
/// every file that is not their format (each reader is tried in turn); the file's own line already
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

int runPhotoImport(CliContext& context)
{
    qint64 limitMb = s_defaultLimitMb;
    if (context.isSet(QStringLiteral("max-size"))) {
        bool ok = false;
        limitMb = context.value(QStringLiteral("max-size")).toLongLong(&ok);
        if (!ok || limitMb < 1 || limitMb > s_highestLimitMb)
            throw CliUsageError{
                QStringLiteral("--max-size takes a whole number of megabytes from 1 to %1").arg(s_highestLimitMb)};
    }
    const qint64 limit = limitMb * 1024 * 1024;
    const QString folder = context.arguments.first();
    const QDir dir(folder);
    if (!dir.exists())
        throw KinfolioError(QStringLiteral("%1 is not a folder").arg(folder));

    // Codes and whether each member has a photo; the photos themselves are not loaded.
    const QHash<qint64, bool> members = context.database()->photoPresenceByMemberCode().result();

    QList<Entry> entries;
    QHash<qint64, QString> claimedBy;
    // Every entry gets its line: hidden files, folders, links and special files too.
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& file : dir.entryInfoList(everything, QDir::Name)) {
        Entry entry;
        entry.name = file.fileName();
        entry.path = file.filePath();
        qint64 size = 0;
        const std::optional<QString> notAFile = notAPhotoFile(entry.path, size);
        const std::optional<qint64> code = memberCodeOf(file.completeBaseName());
        if (notAFile) {
            entry.skipReason = *notAFile;
        } else if (!code) {
            entry.skipReason = QStringLiteral("the name is not a member code");
        } else if (!members.contains(*code)) {
            entry.skipReason = QStringLiteral("no such member (code %1)").arg(*code);
        } else if (size > limit) {
            entry.skipReason = tooLarge(limit);
        } else if (claimedBy.contains(*code)) {
            // Two files for one member ("12.jpg", "0012.png"): the first by name wins, so the
            // outcome never depends on the order the files happen to be listed in.
            entry.skipReason = QStringLiteral("member %1 already gets %2").arg(*code).arg(claimedBy.value(*code));
        } else {
            entry.code = *code;
            entry.hadPhoto = members.value(*code);
            claimedBy.insert(*code, entry.name);
        }
        entries.append(entry);
    }

    // Converting is the slow part: a few files at a time run on all cores while the results are
    // written in folder order. A small batch and the memory budget keep what is in memory bounded:
    // large pictures wait for each other, small ones run side by side.
    MemoryBudget budget(s_memoryBudget);
    const int batchSize = std::max(1, QThread::idealThreadCount()) * 2;
    const QuietImageReaders quiet;
    int stored = 0;
    int skipped = 0;
    for (qsizetype start = 0; start < entries.size(); start += batchSize) {
        const qsizetype end = std::min(entries.size(), start + batchSize);
        std::vector<std::future<Converted>> conversions;
        for (qsizetype i = start; i < end; ++i)
            conversions.push_back(entries[i].skipReason.isEmpty()
                    ? std::async(std::launch::async, convert, entries[i].path, limit, std::ref(budget))
                    : std::future<Converted>());
        for (qsizetype i = start; i < end; ++i) {
            const Entry& entry = entries[i];
            QString problem = entry.skipReason;
            if (problem.isEmpty()) {
                Converted result = conversions[static_cast<size_t>(i - start)].get();
                if (result.photo) {
                    MembersCompanion row;
                    row.familyPhotoBase64 = OptionalText(std::move(*result.photo));
                    const int changed = context.database()
                                            ->update(row, Filter::equals(QStringLiteral("member_code"), entry.code))
                                            .result();
                    if (changed == 0)
                        problem = QStringLiteral("no such member (code %1)").arg(entry.code);
                } else {
                    problem = result.problem;
                }
            }
            if (problem.isEmpty()) {
                ++stored;
                context.out << entry.name << ": stored for member " << entry.code
                            << (entry.hadPhoto ? " (replaces the previous photo)" : "") << '\n';
            } else {
                ++skipped;
                context.out << entry.name << ": skipped, " << problem << '\n';
            }
            context.out.flush();
        }
    }
    context.out << stored << (stored == 1 ? " photo" : " photos") << " stored, " << skipped
                << (skipped == 1 ? " file" : " files") << " skipped\n";
    return skipped == 0 ? ExitCode::ok : ExitCode::partial;
}

} // namespace

CliCommand photoImportCommand()
{
    return {QStringLiteral("photo-import"),
        QStringLiteral("Store each image file named after a member code (12.jpg) as that member's photo."),
        {{{QStringLiteral("max-size")}, QStringLiteral("MB"),
            QStringLiteral("pass over files larger than this (default %1, at most %2)")
                .arg(s_defaultLimitMb)
                .arg(s_highestLimitMb)}},
        {{QStringLiteral("DIR"), QStringLiteral("the folder that holds the photos")}}, runPhotoImport,
        QStringLiteral("Photos are resized to at most 500 pixels. Every entry of the folder gets one line: stored, "
                       "or skipped and why (not an image, no such member, the name is not a member code, a "
                       "directory, not a regular file, a symbolic link loop or to a missing file, too large). "
                       "Exit status 3 when any entry was skipped.")};
}
