#include "cli/cli_commands.h"

#include "database/app_database.h"
#include "utils/image_utils.h"
#include "utils/kinfolio_error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <future>
#include <optional>
#include <vector>

namespace {

/// A file's base name read as a member code: an optional sign and decimal digits within 64 bits
/// ("12", "0012"); nothing for anything else ("12a", "1 2", "1.5", "photo").
std::optional<qint64> memberCodeOf(const QString& baseName)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(baseName).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 code = baseName.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(code) : std::nullopt;
}

/// What converting one file gave: the stored photo text, or why there is none.
struct Converted
{
    std::optional<QString> photo;
    QString problem;
};

Converted convert(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("cannot be read: ") + file.errorString()};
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

} // namespace

int runPhotoImport(CliContext& context)
{
    if (context.args.size() != 1)
        throw CliUsageError{QStringLiteral("photo-import takes one folder")};
    const QDir dir(context.args.first());
    if (!dir.exists())
        throw KinfolioError(QStringLiteral("%1 is not a folder").arg(context.args.first()));

    // Codes and whether each member has a photo; the photos themselves are not loaded.
    const QHash<qint64, bool> members = context.database()->photoPresenceByMemberCode().result();

    QList<Entry> entries;
    QHash<qint64, QString> claimedBy;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        Entry entry;
        entry.name = file.fileName();
        entry.path = file.filePath();
        const std::optional<qint64> code = memberCodeOf(file.completeBaseName());
        if (!code) {
            entry.skipReason = QStringLiteral("the name is not a member code");
        } else if (!members.contains(*code)) {
            entry.skipReason = QStringLiteral("no such member (code %1)").arg(*code);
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
    // written in folder order. A small batch keeps at most a few photos in memory.
    const int batchSize = std::max(1, QThread::idealThreadCount()) * 2;
    const QuietImageReaders quiet;
    int stored = 0;
    int skipped = 0;
    for (qsizetype start = 0; start < entries.size(); start += batchSize) {
        const qsizetype end = std::min(entries.size(), start + batchSize);
        std::vector<std::future<Converted>> conversions;
        for (qsizetype i = start; i < end; ++i)
            conversions.push_back(entries[i].skipReason.isEmpty()
                    ? std::async(std::launch::async, convert, entries[i].path)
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
