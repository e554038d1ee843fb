#include "backup_workbook_writer.h"

#include "utils/kinfolio_error.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace {

/// One sheet being written; rows go in strictly in order, which constant-memory mode requires.
class SheetWriter
{
public:
    SheetWriter(
        lxw_workbook* workbook, const char* name, std::initializer_list<const char*> headers, lxw_format* textFormat)
        : m_sheet(workbook_add_worksheet(workbook, name))
        , m_textFormat(textFormat)
    {
        if (!m_sheet)
            throw KinfolioError(QStringLiteral("The workbook writer could not add sheet %1.").arg(QLatin1String(name)));
        lxw_col_t column = 0;
        for (const char* header : headers)
            check(worksheet_write_string(m_sheet, 0, column++, header, nullptr));
    }

    void startRow()
    {
        ++m_row;
        m_column = 0;
    }

    void number(qint64 value) { check(worksheet_write_number(m_sheet, m_row, m_column++, double(value), nullptr)); }

    void text(const QString& value)
    {
        if (value.isEmpty()) {
            // The writer stores no cell for an empty string; a blank cell formatted as text is the
            // closest an .xlsx file comes to an empty text cell, and every reader sees it as blank.
            check(worksheet_write_blank(m_sheet, m_row, m_column++, m_textFormat));
            return;
        }
        const QByteArray utf8 = value.toUtf8();
        check(worksheet_write_string(m_sheet, m_row, m_column++, utf8.constData(), nullptr));
    }

    void text(const OptionalText& value) { text(value.value_or(QString())); }

private:
    static void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw KinfolioError(
                QStringLiteral("The workbook writer failed: %1.").arg(QString::fromUtf8(lxw_strerror(error))));
    }

    lxw_worksheet* m_sheet;
    lxw_format* m_textFormat;
    lxw_row_t m_row = 0;
    lxw_col_t m_column = 0;
};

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

        SheetWriter regions(workbook, "Regions", {"id", "region_name", "region_code"}, textFormat);
        for (const Region& r : content.regions) {
            regions.startRow();
            regions.number(r.id);
            regions.text(r.regionName);
            regions.text(r.regionCode);
        }

        SheetWriter relationships(workbook, "Relationships", {"id", "relation_code", "relation"}, textFormat);
        for (const Relationship& r : content.relationships) {
            relationships.startRow();
            relationships.number(r.id);
            relationships.text(r.relationCode);
            relationships.text(r.relation);
        }

        SheetWriter members(workbook, "Members",
            {"id", "member_code", "member_name", "member_family_name", "phone_number", "email", "address",
                "region_code"},
            textFormat);
        for (const Member& m : content.members) {
            members.startRow();
            members.number(m.id);
            members.number(m.memberCode);
            members.text(m.memberName);
            members.text(m.memberFamilyName);
            members.text(m.phoneNumber);
            members.text(m.email);
            members.text(m.address);
            members.text(m.regionCode);
        }

        SheetWriter families(workbook, "MemberFamilies",
            {"id", "member_code", "family_member_code", "family_member_name", "date_of_birth", "phone_number",
                "relation_code"},
            textFormat);
        for (const MemberFamily& f : content.memberFamilies) {
            families.startRow();
            families.number(f.id);
            families.number(content.memberCodeById.value(f.memberId, 0));
            families.number(f.familyMemberCode);
            families.text(f.familyMemberName);
            families.text(f.dateOfBirth);
            families.text(f.phoneNumber);
            families.text(f.relationCode);
        }
    } catch (...) {
        workbook_close(workbook);
        throw;
    }

    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR)
        throw KinfolioError(
            QStringLiteral("The workbook writer failed: %1.").arg(QString::fromUtf8(lxw_strerror(closed))));

    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        throw KinfolioError(QStringLiteral("Cannot read back the encoded workbook: %1").arg(file.errorString()));
    return file.readAll();
}
