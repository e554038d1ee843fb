#include "backup_import.h"

#include "database/db_session.h"
#include "excel_service.h"
#include "workbook_reader.h"

#include <QHash>

#include <sqlite3.h>

namespace {

const QString regionsSheet = QStringLiteral("Regions");
const QString relationshipsSheet = QStringLiteral("Relationships");
const QString membersSheet = QStringLiteral("Members");
const QString familiesSheet = QStringLiteral("MemberFamilies");

/// An optional column: the empty text is stored as null.
QVariant optional(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Fixed statements, prepared once by the connection and reused for every row: tens of thousands of
// rows go in without building any SQL per row.
const QString insertRegion = QStringLiteral(R"(INSERT INTO "regions" ("region_name", "region_code") VALUES (?, ?))");
const QString insertRelationship
    = QStringLiteral(R"(INSERT INTO "relationships" ("relation_code", "relation") VALUES (?, ?))");
const QString insertMember = QStringLiteral(
    R"(INSERT INTO "members" ("member_code", "member_name", "member_family_name", "phone_number", "email", )"
    R"("address", "region_code") VALUES (?, ?, ?, ?, ?, ?, ?))");
const QString insertFamily = QStringLiteral(
    R"(INSERT INTO "member_families" ("member_id", "family_member_code", "family_member_name", "date_of_birth", )"
    R"("phone_number", "relation_code") VALUES (?, ?, ?, ?, ?, ?))");

bool exists(DbSession& session, const QString& sql, const QVariant& key)
{
    return !session.connection().query(sql, {key}).isEmpty();
}

/// Member id by member code: the first member of that code in the table's natural order.
QHash<qint64, qint64> memberIdsByCode(DbSession& session)
{
    QHash<qint64, qint64> ids;
    session.connection().forEachRow(
        QStringLiteral(R"(SELECT "id", "member_code" FROM "members")"), {}, [&ids](const SqlRow& row) {
            const qint64 code = row.requiredInt(QStringLiteral("member_code"));
            if (!ids.contains(code))
                ids.insert(code, row.requiredInt(QStringLiteral("id")));
        });
    return ids;
}

enum class Mode { Append, Restore };

/// Walks one sheet's data rows (row 0 is the header, whatever it holds). Rows that hold no value are
/// not stored by the reader; they are blank and would be passed over anyway.
class RowRunner
{
public:
    RowRunner(DbSession& session, Mode mode, ImportResult& result)
        : m_session(session)
        , m_mode(mode)
        , m_result(result)
    {
    }

    template <typename Handle> void forEachRow(const Sheet& sheet, Handle handle)
    {
        for (const SheetRow& row : sheet.rows()) {
            if (row.index() == 0)
                continue;
            try {
                handle(row);
            } catch (...) {
                m_result.errors.append(sheet.name() + QStringLiteral(" row ") + QString::number(row.index())
                    + QStringLiteral(": ") + errorText(std::current_exception()));
                // SQLite ends the whole transaction on some failures (a full disk, an I/O error). Going
                // on would commit the later rows one by one on top of the old data: stop the restore
                // instead, so that it rolls back as a whole.
                if (m_mode == Mode::Restore && sqlite3_get_autocommit(m_session.connection().handle()))
                    throw DatabaseError(QStringLiteral("The restore was stopped at %1 row %2: %3")
                                            .arg(sheet.name())
                                            .arg(row.index())
                                            .arg(errorText(std::current_exception())));
            }
        }
    }

private:
    DbSession& m_session;
    Mode m_mode;
    ImportResult& m_result;
};

ImportResult importSheets(DbSession& s, const BackupSheets& sheets, Mode mode)
{
    ImportResult result;
    RowRunner runner(s, mode, result);
    const bool append = mode == Mode::Append;

    runner.forEachRow(sheets.regions, [&](const SheetRow& row) {
        const QString name = ExcelService::_safeStr(row, 1);
        const QString code = ExcelService::_safeStr(row, 2);
        if (name.isEmpty() || code.isEmpty())
            return;
        if (append && exists(s, QStringLiteral(R"(SELECT 1 FROM "regions" WHERE "region_code" = ? LIMIT 1)"), code)) {
            ++result.skipped;
            return;
        }
        s.connection().execute(insertRegion, {name, code});
        ++result.imported;
    });

    runner.forEachRow(sheets.relationships, [&](const SheetRow& row) {
        const QString code = ExcelService::_safeStr(row, 1);
        const QString relation = ExcelService::_safeStr(row, 2);
        if (code.isEmpty() || relation.isEmpty())
            return;
        if (append
            && exists(s, QStringLiteral(R"(SELECT 1 FROM "relationships" WHERE "relation_code" = ? LIMIT 1)"), code)) {
            ++result.skipped;
            return;
        }
        s.connection().execute(insertRelationship, {code, relation});
        ++result.imported;
    });

    runner.forEachRow(sheets.members, [&](const SheetRow& row) {
        const qint64 code = ExcelService::_safeInt(row, 1);
        const QString name = ExcelService::_safeStr(row, 2);
        if (code == 0 || name.isEmpty())
            return;
        if (append && exists(s, QStringLiteral(R"(SELECT 1 FROM "members" WHERE "member_code" = ? LIMIT 1)"), code)) {
            ++result.skipped;
            return;
        }
        s.connection().execute(insertMember,
            {code, name, optional(ExcelService::_safeStr(row, 3)), optional(ExcelService::_safeStr(row, 4)),
                optional(ExcelService::_safeStr(row, 5)), optional(ExcelService::_safeStr(row, 6)),
                optional(ExcelService::_safeStr(row, 7))});
        ++result.imported;
    });

    const QHash<qint64, qint64> memberIds = memberIdsByCode(s);

    runner.forEachRow(sheets.memberFamilies, [&](const SheetRow& row) {
        const qint64 memberCode = ExcelService::_safeInt(row, 1);
        const qint64 familyCode = ExcelService::_safeInt(row, 2);
        const QString name = ExcelService::_safeStr(row, 3);
        if (familyCode == 0 || name.isEmpty())
            return;
        // The existence check comes before the member lookup: a known person counts as skipped even
        // when the member code of the row matches nobody.
        if (append
            && exists(s, QStringLiteral(R"(SELECT 1 FROM "member_families" WHERE "family_member_code" = ? LIMIT 1)"),
                familyCode)) {
            ++result.skipped;
            return;
        }
        const auto member = memberIds.constFind(memberCode);
        if (member == memberIds.constEnd()) {
            result.errors.append(
                QStringLiteral("MemberFamilies row %1: Member code %2 not found.").arg(row.index()).arg(memberCode));
            return;
        }
        const OptionalText dateOfBirth = ExcelService::_safeDateStr(row);
        s.connection().execute(insertFamily,
            {*member, familyCode, name, dateOfBirth ? QVariant(*dateOfBirth) : QVariant(),
                optional(ExcelService::_safeStr(row, 5)), optional(ExcelService::_safeStr(row, 6))});
        ++result.imported;
    });
    return result;
}

} // namespace

BackupSheets BackupSheets::readFile(const QString& path)
{
    const auto reader = WorkbookReader::openFile(path);
    BackupSheets sheets;
    sheets.missing = ExcelService::_missingSheets(reader->sheetNames());
    if (!sheets.missing.isEmpty())
        return sheets;
    sheets.regions = reader->readSheet(regionsSheet);
    sheets.relationships = reader->readSheet(relationshipsSheet);
    sheets.members = reader->readSheet(membersSheet);
    sheets.memberFamilies = reader->readSheet(familiesSheet);
    return sheets;
}

ImportResult BackupImport::append(DbSession& session, const BackupSheets& sheets)
{
    return importSheets(session, sheets, Mode::Append);
}

ImportResult BackupImport::restore(DbSession& session, const BackupSheets& sheets)
{
    deleteAll(session);
    return importSheets(session, sheets, Mode::Restore);
}

void BackupImport::deleteAll(DbSession& session)
{
    session.remove<MemberFamily>();
    session.remove<Member>();
    session.remove<Relationship>();
    session.remove<Region>();
}
