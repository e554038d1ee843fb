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

void BackupSheet::addText(const char* utf8, int size)
{
    m_cells.push_back({qint64(m_text.size()), size});
    if (size > 0)
        m_text.append(utf8, size_t(size));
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
