#include "backup_import.h"

#include "database/bulk_writer.h"
#include "database/db_session.h"
#include "database/storage_error.h"
#include "excel_service.h"
#include "workbook_reader.h"

#include <QHash>

#include <optional>
#include <thread>

namespace {

const QString regionsSheet = QStringLiteral("Regions");
const QString relationshipsSheet = QStringLiteral("Relationships");
const QString membersSheet = QStringLiteral("Members");
const QString familiesSheet = QStringLiteral("MemberFamilies");

enum class Mode { Append, Restore };

/// The commits of an append. Committing every row on its own costs a disk flush per row (minutes
/// for a few thousand families); committing every few hundred rows keeps what each row did — a row
/// that fails changes nothing, the rows around it stay — at a fraction of the cost.
class AppendBatches
{
public:
    static constexpr int rowsPerCommit = 1000;

    explicit AppendBatches(DbSession& session)
        : m_session(session)
    {
        m_session.begin();
    }

    ~AppendBatches()
    {
        // Leaving early on an error: keep what went in, as row-by-row commits would have.
        if (m_session.inTransaction()) {
            try {
                m_session.commit();
            } catch (...) {
                m_session.rollback();
            }
        }
    }

    void rowHandled(const ImportResult& sofar)
    {
        if (++m_rows % rowsPerCommit == 0) {
            commit(sofar);
            m_session.begin();
        }
    }

    void finish(const ImportResult& result) { commit(result); }

    /// Drops the rows since the last commit: the storage failed, and trying more would fail again.
    void abandon() { m_session.rollback(); }

    /// What the commits so far have kept.
    const ImportResult& committed() const { return m_committed; }

private:
    void commit(const ImportResult& sofar)
    {
        m_session.commit();
        m_committed = sofar;
    }

    DbSession& m_session;
    int m_rows = 0;
    ImportResult m_committed;
};

/// Walks one sheet's data rows (row 0 is the header, whatever it holds). Rows that hold no value are
/// not stored by the reader; they are blank and would be passed over anyway.
class RowRunner
{
public:
    RowRunner(DbSession& session, Mode mode, ImportResult& result, AppendBatches* batches)
        : m_session(session)
        , m_mode(mode)
        , m_result(result)
        , m_batches(batches)
    {
    }

    template <typename Handle> void forEachRow(const Sheet& sheet, Handle handle)
    {
        for (const SheetRow& row : sheet.rows()) {
            if (row.index() == 0)
                continue;
            try {
                handle(row);
            } catch (const StorageError&) {
                // A locked database, a full disk, a read-only file: not the row's fault, and every
                // later row would fail alike. The whole operation stops at once.
                throw;
            } catch (...) {
                m_result.errors.append(sheet.name() + QStringLiteral(" row ") + QString::number(row.index())
                    + QStringLiteral(": ") + errorText(std::current_exception()));
                // SQLite ends the whole transaction on some failures (a full disk, an I/O error). Going
                // on would commit the later rows one by one, for a restore on top of the old data:
                // stop instead, so that a restore rolls back as a whole.
                if (!m_session.inTransaction())
                    throw DatabaseError(
                        QStringLiteral("The %1 was stopped at %2 row %3: %4")
                            .arg(m_mode == Mode::Restore ? QStringLiteral("restore") : QStringLiteral("append"),
                                sheet.name())
                            .arg(row.index())
                            .arg(errorText(std::current_exception())));
            }
            if (m_batches)
                m_batches->rowHandled(m_result);
        }
    }

private:
    DbSession& m_session;
    Mode m_mode;
    ImportResult& m_result;
    AppendBatches* m_batches;
};

ImportResult importSheets(DbSession& s, const BackupSheets& sheets, Mode mode, AppendBatches* batches)
{
    ImportResult result;
    RowRunner runner(s, mode, result, batches);
    const bool append = mode == Mode::Append;

    BulkWriter writer(s);
    runner.forEachRow(sheets.regions, [&](const SheetRow& row) {
        const QString name = ExcelService::_safeStr(row, 1);
        const QString code = ExcelService::_safeStr(row, 2);
        if (name.isEmpty() || code.isEmpty())
            return;
        if (append && writer.regionExists(code)) {
            ++result.skipped;
            return;
        }
        writer.insertRegion(name, code);
        ++result.imported;
    });

    runner.forEachRow(sheets.relationships, [&](const SheetRow& row) {
        const QString code = ExcelService::_safeStr(row, 1);
        const QString relation = ExcelService::_safeStr(row, 2);
        if (code.isEmpty() || relation.isEmpty())
            return;
        if (append && writer.relationshipExists(code)) {
            ++result.skipped;
            return;
        }
        writer.insertRelationship(code, relation);
        ++result.imported;
    });

    runner.forEachRow(sheets.members, [&](const SheetRow& row) {
        const qint64 code = ExcelService::_safeInt(row, 1);
        const QString name = ExcelService::_safeStr(row, 2);
        if (code == 0 || name.isEmpty())
            return;
        if (append && writer.memberExists(code)) {
            ++result.skipped;
            return;
        }
        writer.insertMember(code, name, ExcelService::_safeStr(row, 3), ExcelService::_safeStr(row, 4),
            ExcelService::_safeStr(row, 5), ExcelService::_safeStr(row, 6), ExcelService::_safeStr(row, 7));
        ++result.imported;
    });

    const QHash<qint64, qint64> memberIds = s.memberIdsByCode();

    runner.forEachRow(sheets.memberFamilies, [&](const SheetRow& row) {
        const qint64 memberCode = ExcelService::_safeInt(row, 1);
        const qint64 familyCode = ExcelService::_safeInt(row, 2);
        const QString name = ExcelService::_safeStr(row, 3);
        if (familyCode == 0 || name.isEmpty())
            return;
        // The existence check comes before the member lookup: a known person counts as skipped even
        // when the member code of the row matches nobody.
        if (append && writer.familyMemberExists(familyCode)) {
            ++result.skipped;
            return;
        }
        const auto member = memberIds.constFind(memberCode);
        if (member == memberIds.constEnd()) {
            result.errors.append(
                QStringLiteral("MemberFamilies row %1: Member code %2 not found.").arg(row.index()).arg(memberCode));
            return;
        }
        writer.insertFamilyMember(*member, familyCode, name, ExcelService::_safeDateStr(row),
            ExcelService::_safeStr(row, 5), ExcelService::_safeStr(row, 6));
        ++result.imported;
    });
    return result;
}

} // namespace

BackupSheets BackupSheets::readFile(const QString& path)
{
    const QByteArray bytes = WorkbookReader::readFileBytes(path);
    WorkbookReader reader(bytes);
    BackupSheets sheets;
    sheets.missing = ExcelService::_missingSheets(reader.sheetNames());
    if (!sheets.missing.isEmpty())
        return sheets;

    // The family sheet is as large as the other three together: a second reader of the same bytes
    // parses it on its own thread meanwhile.
    std::exception_ptr familiesError;
    std::thread families([&]() {
        try {
            WorkbookReader own(bytes);
            sheets.memberFamilies = own.readSheet(familiesSheet);
        } catch (...) {
            familiesError = std::current_exception();
        }
    });
    std::exception_ptr othersError;
    try {
        sheets.regions = reader.readSheet(regionsSheet);
        sheets.relationships = reader.readSheet(relationshipsSheet);
        sheets.members = reader.readSheet(membersSheet);
    } catch (...) {
        othersError = std::current_exception();
    }
    families.join();
    if (othersError)
        std::rethrow_exception(othersError);
    if (familiesError)
        std::rethrow_exception(familiesError);
    return sheets;
}

ImportResult BackupImport::append(DbSession& session, const BackupSheets& sheets)
{
    std::optional<AppendBatches> batches;
    try {
        batches.emplace(session);
        ImportResult result = importSheets(session, sheets, Mode::Append, &*batches);
        batches->finish(result);
        return result;
    } catch (const StorageError& e) {
        if (batches)
            batches->abandon();
        const ImportResult kept = batches ? batches->committed() : ImportResult();
        throw StorageError(e.cause(),
            QStringLiteral("The append was stopped. %1 Kept from before it stopped: %2 records imported, %3 skipped, "
                           "%4 errors.")
                .arg(e.message())
                .arg(kept.imported)
                .arg(kept.skipped)
                .arg(kept.errors.size()),
            e.sqliteCode());
    }
}

ImportResult BackupImport::restore(DbSession& session, const BackupSheets& sheets)
{
    try {
        deleteAll(session);
        return importSheets(session, sheets, Mode::Restore, nullptr);
    } catch (const StorageError& e) {
        throw StorageError(e.cause(),
            QStringLiteral("The restore was stopped. %1 Nothing was changed.").arg(e.message()), e.sqliteCode());
    }
}

void BackupImport::deleteAll(DbSession& session)
{
    session.remove<MemberFamily>();
    session.remove<Member>();
    session.remove<Relationship>();
    session.remove<Region>();
}
