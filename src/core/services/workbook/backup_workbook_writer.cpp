#include "backup_workbook_writer.h"

#include "utils/kinfolio_error.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

BackupSheet::BackupSheet(QByteArray name, QList<QByteArray> headers)
    : m_name(std::move(name))
    , m_headers(std::move(headers))
{
}

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Whether `text[i]` starts an escape of the form _xHHHH_.
bool startsEscape(const char* text, int size, int i)
{
    return i + 6 < size && text[i] == '_' && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
        && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_';
}

} // namespace

void BackupSheet::addText(const char* utf8, int size)
{
    m_cells.push_back({qint64(m_text.size()), size});
    // Readers decode _xHHHH_ as an escaped character, and the writer passes such text through as it
    // is: a name that really holds "_x0041_" would come back as "A". Escaping its underscore
    // (_x005F_) keeps the text as typed.
    for (int i = 0; i < size; ++i) {
        if (utf8[i] == '_' && startsEscape(utf8, size, i)) {
            m_text.append("_x005F_");
            m_cells.back().length += 6;
        } else {
            m_text.push_back(utf8[i]);
        }
    }
    m_text.push_back('\0');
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
    for (qsizetype c = 0; c < sheet.columnCount(); ++c)
        check(worksheet_write_string(worksheet, 0, lxw_col_t(c), sheet.headers().at(c).constData(), nullptr));
    for (qsizetype r = 0; r < sheet.rowCount(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (qsizetype c = 0; c < sheet.columnCount(); ++c) {
            const lxw_col_t column = lxw_col_t(c);
            if (sheet.isNumber(r, c))
                check(worksheet_write_number(worksheet, row, column, double(sheet.number(r, c)), nullptr));
            else if (sheet.textLength(r, c) > 0)
                check(worksheet_write_string(worksheet, row, column, sheet.text(r, c), nullptr));
            else
                // The writer stores no cell for an empty string; a blank cell formatted as text is the
                // closest an .xlsx file comes to an empty text cell, and every reader sees it as blank.
                check(worksheet_write_blank(worksheet, row, column, textFormat));
        }
    }
}

} // namespace

QByteArray BackupWorkbookWriter::encode(const BackupContent& content)
{
    // The writer can only write to a file: it goes to a private temporary folder and is read back,
    // so that the caller decides where the bytes finally land (and can write them atomically).
    QTemporaryDir folder;
    if (!folder.isValid())
        throw KinfolioError(
            QStringLiteral("Cannot create a temporary folder for the workbook: %1").arg(folder.errorString()));
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("backup.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(folder.path());

    lxw_workbook_options options{};
    // Rows stream to disk as they are written and texts go inline: much less memory and time than
    // collecting a shared-string table for tens of thousands of rows.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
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

    check(workbook_close(workbook));

    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw KinfolioError(QStringLiteral("Cannot read back the encoded workbook: %1").arg(file.errorString()));
    return file.readAll();
}
