/*
 * Stores a folder's images as member photos and prints what became of each entry. The size limit
 * is checked first; PhotoImport then goes through the folder and calls back for each entry while
 * the command waits, and the counts in its result give the summary and the exit status.
 */
#include "cli/cli_commands.h"

#include "services/photos/photo_import.h"

#include <QTextStream>

namespace {

const CliOption& maxSizeOption()
{
    static const CliOption option{{QStringLiteral("max-size")}, QStringLiteral("MB"),
        QStringLiteral("pass over files larger than this (default %1, at most %2)")
            .arg(PhotoImport::defaultLimitMb)
            .arg(PhotoImport::highestLimitMb)};
    return option;
}

void printEntry(QTextStream& out, const PhotoImportEntry& entry)
{
    if (entry.stored) {
        out << entry.fileName << ": stored for member " << entry.memberCode
            << (entry.replacedPhoto ? " (replaces the previous photo)" : "") << '\n';
    } else {
        out << entry.fileName << ": skipped, " << entry.reason << '\n';
    }
    // The stream is buffered; without the flush a long import would show its lines in blocks, long
    // after the entries were handled.
    out.flush();
}

int runPhotoImport(CliContext& context)
{
    qint64 limitMb = PhotoImport::defaultLimitMb;
    if (const std::optional<QString> given = maxSizeOption().valueIn(context)) {
        // toLongLong() clears `ok` for text such as "2.5" or "10MB" and for a number too large for
        // the type. The range is checked before the value is multiplied into bytes: 10 becomes 10
        // * 1024 * 1024 = 10485760.
        bool ok = false;
        limitMb = given->toLongLong(&ok);
        if (!ok || limitMb < 1 || limitMb > PhotoImport::highestLimitMb)
            throw CliUsageError{QStringLiteral("--max-size takes a whole number of megabytes from 1 to %1")
                                    .arg(PhotoImport::highestLimitMb)};
    }
    PhotoImport photos(context.database(), context.arguments.first(), limitMb * 1024 * 1024);
    // Each line is printed as soon as its entry is decided; this thread only waits meanwhile.
    QTextStream& out = context.out;
    // Set before start(), so that no entry goes by unreported.
    photos.setProgress([&out](const PhotoImportEntry& entry, int, int) { printEntry(out, entry); });
    const PhotoImportResult result = photos.start().result();
    const int stored = result.storedCount();
    const int skipped = result.skippedCount();
    out << stored << (stored == 1 ? " photo" : " photos") << " stored, " << skipped
        << (skipped == 1 ? " file" : " files") << " skipped\n";
    // One skipped entry is enough for a partial run; an empty folder skips nothing and counts as
    // ok.
    return skipped == 0 ? ExitCode::ok : ExitCode::partial;
}

} // namespace

CliCommand photoImportCommand()
{
    return {QStringLiteral("photo-import"),
        QStringLiteral("Store each image file named after a member code (12.jpg) as that member's photo."),
        {maxSizeOption()}, {{QStringLiteral("DIR"), QStringLiteral("the folder that holds the photos")}},
        runPhotoImport,
        QStringLiteral("Photos are resized to at most 500 pixels. Every entry of the folder gets one line: stored, "
                       "or skipped and why (not an image, no such member, the name is not a member code, a "
                       "directory, not a regular file, a symbolic link loop or to a missing file, too large). "
                       "Exit status 3 when any entry was skipped.")};
}
