#include "backup_workbook_writer.h"

#include "backup_limits.h"
#include "utils/atomic_write.h"
#include "utils/kinfolio_error.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <xlsxwriter.h>

#include <cerrno>

BackupSheet::BackupSheet(QByteArray name, QList<QByteArray> headers)
    : m_name(std::move(name))
    , m_headers(std::move(headers))
{
}

void BackupSheet::addText(const char* utf8, int size)
{
    m_cells.push_back({qint64(m_text.size()), size});
    // Readers decode _xHHHH_ as an escaped character, and the writer passes such text through as it
    // is: a name that really holds "_x0041_" would come back as "A". Escaping its underscore
    // (_x005F_) keeps the text as typed; so for _xHHHH before a control character, which the writer
    // escapes with an underscore of its own.
    for (int i = 0; i < size; ++i) {
        if (utf8[i] == '_' && BackupLimits::escapeAt(utf8, size, i)) {
            m_text.append("_x005F_");
            m_cells.back().length += 6;
        } else {
            m_text.push_back(utf8[i]);
        }
    }
    m_text.push_back('\0');
}

QString BackupSheet::whyUnwritable(const char* utf8, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    qint64 characters = 0;
    int i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        int length = 1;
        char32_t code = lead;
        if (lead >= 0x80) {
            if (lead >= 0xC2 && lead <= 0xDF)
                length = 2, code = lead & 0x1F;
            else if (lead >= 0xE0 && lead <= 0xEF)
                length = 3, code = lead & 0x0F;
            else if (lead >= 0xF0 && lead <= 0xF4)
                length = 4, code = lead & 0x07;
            else
                return QStringLiteral("holds bytes that are not UTF-8 text");
            if (i + length > size)
                return QStringLiteral("holds bytes that are not UTF-8 text");
            for (int k = 1; k < length; ++k) {
                if ((bytes[i + k] & 0xC0) != 0x80)
                    return QStringLiteral("holds bytes that are not UTF-8 text");
                code = (code << 6) | (bytes[i + k] & 0x3F);
            }
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (code < least[length] || code > 0x10FFFF)
                return QStringLiteral("holds bytes that are not UTF-8 text");
        }
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            return QStringLiteral("holds the character U+%1, which a workbook cannot carry")
                .arg(QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'));
        // An escape-like text is written with its underscore escaped, six characters more.
        characters += lead == '_' && BackupLimits::escapeAt(utf8, size, i) ? 7 : 1;
        i += length;
    }
    if (characters > BackupLimits::maxTextLength)
        return QStringLiteral("takes %1 characters, more than the %2 a workbook cell holds")
            .arg(QLocale(QLocale::English).toString(characters),
                QLocale(QLocale::English).toString(BackupLimits::maxTextLength));
    return QString();
}

namespace {

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw KinfolioError(
            QStringLiteral("The workbook writer failed: %1.").arg(QString::fromUtf8(lxw_strerror(error))));
}

void writeSheet(lxw_workbook* workbook, const BackupSheet& sheet, lxw_format* textFormat)
{
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name().constData());
    if (!worksheet)
        throw KinfolioError(
            QStringLiteral("The workbook writer could not add sheet %1.").arg(QString::fromUtf8(sheet.name())));
    // A text column is formatted as text as a whole, and so is each of its cells (a cell's own format
    // comes before its column's): a phone number typed as 05550100001 or an address of 1/2 stays
    // the text it is instead of becoming a number or a date.
    for (qsizetype c = 0; c < sheet.columnCount(); ++c) {
        if (!sheet.isNumberColumn(c))
            check(worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), LXW_DEF_COL_WIDTH, textFormat));
    }
    for (qsizetype c = 0; c < sheet.columnCount(); ++c)
        check(worksheet_write_string(worksheet, 0, lxw_col_t(c), sheet.headers().at(c).constData(), nullptr));
    for (qsizetype r = 0; r < sheet.rowCount(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (qsizetype c = 0; c < sheet.columnCount(); ++c) {
            const lxw_col_t column = lxw_col_t(c);
            if (sheet.isNumber(r, c))
                check(worksheet_write_number(worksheet, row, column, double(sheet.number(r, c)), nullptr));
            else if (sheet.textLength(r, c) > 0)
                check(worksheet_write_string(worksheet, row, column, sheet.text(r, c), textFormat));
            else
                // The writer stores no cell for an empty string; a blank cell formatted as text is the
                // closest an .xlsx file comes to an empty text cell, and every reader sees it as blank.
                check(worksheet_write_blank(worksheet, row, column, textFormat));
        }
    }
}

} // namespace

void BackupWorkbookWriter::write(const BackupContent& content, const QString& path)
{
    AtomicWrite::writeThroughPath(path, [&content, &path](const QString& temporaryPath) {
        const QByteArray file = QFile::encodeName(temporaryPath);
        // The writer's temporary files (one per sheet) go beside the workbook as well, on the disk it
        // is saved to; they are deleted as soon as they are opened, so a killed export leaves none.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

        lxw_workbook_options options{};
        // Rows stream to disk as they are written and texts go inline: much less memory and time than
        // collecting a shared-string table for tens of thousands of rows.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = const_cast<char*>(folder.constData());
        lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
        if (!workbook)
            throw KinfolioError(QStringLiteral("The workbook writer could not start a workbook."));

        try {
            lxw_format* textFormat = workbook_add_format(workbook);
            format_set_num_format_index(textFormat, 49); // "@", text
            for (const BackupSheet& sheet : content.sheets)
                writeSheet(workbook, sheet, textFormat);
        } catch (...) {
            workbook_close(workbook);
            throw;
        }

        // The sheets are packed into the file only now: a full disk shows here.
        errno = 0;
        const lxw_error closed = workbook_close(workbook);
        const int osError = errno;
        if (closed != LXW_NO_ERROR)
            throw KinfolioError(AtomicWrite::failureText(path, osError, QString::fromUtf8(lxw_strerror(closed))));
    });
}
