/*
 * Opens a zip archive held in memory through libzip and passes the uncompressed content of a named
 * entry to a callback, block by block. The constructor checks the archive as a whole, while stream
 * checks one entry's declared size and then counts what really comes out. m_totalRead carries over
 * between stream calls, so the total limit covers all reads made through one object, and reading a
 * part twice counts it twice.
 */
#include "zip_archive.h"

#include "workbook_error.h"

#include <zip.h>

#include <memory>

namespace {

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message belongs to the error object, so it is copied into a QString before
    // zip_error_fini releases it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace

ZipArchive::ZipArchive(const QByteArray& bytes, const WorkbookLimits& limits)
    : m_bytes(bytes)
    , m_limits(limits)
{
    // The shift by 20 turns bytes into whole megabytes, rounding down: 5.5 MB is shown as 5.
    if (m_bytes.size() > m_limits.maxFileBytes)
        throw WorkbookError(
            QStringLiteral("The file is too large to be a Kinfolio backup (%1 MB).").arg(m_bytes.size() >> 20));
    // An empty archive is a valid zip file; an empty .xlsx file is not a workbook of any kind.
    if (m_bytes.isEmpty())
        throw WorkbookError(QStringLiteral("This is an empty file, not an Excel workbook (.xlsx)."));
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from the buffer in place, so m_bytes
    // must stay unchanged while the archive is open.
    zip_source_t* source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw WorkbookError(QStringLiteral("The file could not be read as a workbook."));
    }
    // ZIP_CHECKCONS compares the central directory with the local headers, which catches most
    // truncated and spliced archives before any part is inflated.
    m_archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_archive) {
        const int code = zip_error_code_zip(&error);
        // A failed open leaves the source with the caller, so it is freed here; after a successful
        // open the archive owns it.
        zip_source_free(source);
        zip_error_fini(&error);
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw WorkbookError(QStringLiteral("The file is not an Excel workbook (.xlsx), or it is damaged."));
        throw WorkbookError(QStringLiteral("The workbook could not be opened: %1.").arg(zipErrorText(code)));
    }
    zip_error_fini(&error);
    if (zip_get_num_entries(m_archive, 0) > m_limits.maxEntries)
        throw WorkbookError(QStringLiteral("The workbook holds too many parts to be a Kinfolio backup."));
}

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

qint64 ZipArchive::indexOf(const QString& name) const
{
    QString path = name;
    // Entry names in a zip carry no leading slash, so "/xl/workbook.xml" is looked up as
    // "xl/workbook.xml". Case is ignored, and a missing name gives -1.
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return zip_name_locate(m_archive, path.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
}

bool ZipArchive::contains(const QString& name) const
{
    return indexOf(name) >= 0;
}

void ZipArchive::stream(const QString& name, const std::function<void(const char*, qsizetype)>& sink)
{
    const qint64 index = indexOf(name);
    if (index < 0)
        throw WorkbookError(QStringLiteral("The workbook is damaged: its part %1 is missing.").arg(name));

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw WorkbookError(QStringLiteral("The workbook is damaged: its part %1 cannot be read.").arg(name));
    const qint64 declared = qint64(stat.size);
    // A size beyond the signed 64-bit range turns negative in the cast, hence the first test. The
    // others refuse a part before inflating it: with a total limit of 100 MB and 80 MB read, a
    // part declaring 30 MB is rejected.
    if (declared < 0 || declared > m_limits.maxPartBytes || m_totalRead + declared > m_limits.maxTotalBytes)
        throw WorkbookError(QStringLiteral("The workbook's part %1 is too large to read (%2 MB uncompressed).")
                                .arg(name)
                                .arg(declared >> 20));

    // The deleter closes the entry on any exit, including an exception thrown by sink.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zip_fopen_index(m_archive, zip_uint64_t(index), 0), &zip_fclose);
    if (!file)
        throw WorkbookError(QStringLiteral("The workbook's part %1 cannot be read: %2.")
                                .arg(name, QString::fromUtf8(zip_strerror(m_archive))));

    // The declared size is only a claim: count what really comes out and stop at the first byte
    // beyond it, so an archive that lies about its sizes cannot inflate without bound.
    char buffer[64 * 1024];
    qint64 read = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0)
            throw WorkbookError(QStringLiteral("The workbook is damaged: its part %1 cannot be read (%2).")
                                    .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
        if (n == 0)
            break;
        read += n;
        m_totalRead += n;
        // Tested before the block is handed on, so sink does not receive more than the declared
        // size.
        if (read > declared)
            throw WorkbookError(
                QStringLiteral("The workbook is damaged: its part %1 is larger than its archive says.").arg(name));
        sink(buffer, qsizetype(n));
    }
    // A short part is noticed after sink has received its blocks, so callers must not treat the
    // content as complete until stream returns.
    if (read != declared)
        throw WorkbookError(QStringLiteral("The workbook is damaged: its part %1 is truncated.").arg(name));
}
