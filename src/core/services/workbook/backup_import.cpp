#include "backup_import.h"

#include "backup_limits.h"
#include "database/bulk_writer.h"
#include "database/db_session.h"
#include "database/storage_error.h"
#include "excel_service.h"
#include "workbook_error.h"
#include "workbook_reader.h"

#include <QHash>
#include <QLocale>

#include <array>

#include <optional>
#include <thread>

namespace {

const QString regionsSheet = QStringLiteral("Regions");
const QString relationshipsSheet = QStringLiteral("Relationships");
const QString membersSheet = QStringLiteral("Members");
const QString familiesSheet = QStringLiteral("MemberFamilies");

enum class Mode { Append, Restore };

/// The letter of a 0-based column, for the columns a backup sheet has (A to H).
QChar columnLetter(int column)
{
    return QChar(u'A' + column);
}

/// Text of column `column` as `_safeStr` reads it, refused when no workbook cell could hold it: a
/// database must never hold a text that its next backup cannot write.
QString textField(const SheetRow& row, int column)
{
    QString text = ExcelService::_safeStr(row, column);
    const qsizetype length = BackupLimits::cellLength(text);
    if (length > BackupLimits::maxTextLength)
        throw WorkbookError(
            QStringLiteral("the text in column %1 takes %2 characters, more than the %3 a workbook cell holds.")
                .arg(columnLetter(column))
                .arg(QLocale(QLocale::English).toString(length))
                .arg(QLocale(QLocale::English).toString(BackupLimits::maxTextLength)));
    return text;
}

/// A code as `_safeInt` reads it, refused beyond what a backup's number cells hold exactly.
qint64 codeField(const SheetRow& row, int column, const QString& what)
{
    const qint64 code = ExcelService::_safeInt(row, column);
    if (!BackupLimits::codeFits(code))
        throw WorkbookError(BackupLimits::codeTooLarge(what, code));
    return code;
}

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
                BulkWriter::commit(m_session);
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
        BulkWriter::commit(m_session);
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

    /// Runs `handle` on each data row; it returns false for a row it passes over (blank keys).
    template <typename Handle> void forEachRow(const Sheet& sheet, Handle handle)
    {
        int dataRows = 0;
        int passedOver = 0;
        for (const SheetRow& row : sheet.rows()) {
            if (row.index() == 0)
                continue;
            ++dataRows;
            try {
                if (!handle(row))
                    ++passedOver;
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
        m_result.passedOver += passedOver;
        if (dataRows > 0 && passedOver == dataRows && !m_passedOverSheet)
            m_passedOverSheet = &sheet;
    }

    /// The first sheet that has data rows but not one with its key fields, or null.
    const Sheet* passedOverSheet() const { return m_passedOverSheet; }

private:
    DbSession& m_session;
    Mode m_mode;
    ImportResult& m_result;
    AppendBatches* m_batches;
    const Sheet* m_passedOverSheet = nullptr;
};

/// What a sheet's rows must hold to be read, for the message of a file whose rows are all passed over.
QString keysOf(const QString& sheet)
{
    if (sheet == regionsSheet)
        return QStringLiteral("a region name in column B and a region code in column C");
    if (sheet == relationshipsSheet)
        return QStringLiteral("a relation code in column B and a relation in column C");
    if (sheet == membersSheet)
        return QStringLiteral("a member code in column B and a member name in column C");
    return QStringLiteral("a family member code in column C and a name in column D");
}

ImportResult importSheets(DbSession& s, const BackupSheets& sheets, Mode mode, AppendBatches* batches)
{
    ImportResult result;
    RowRunner runner(s, mode, result, batches);
    const QString memberCodeName = QStringLiteral("member code");
    const QString familyCodeName = QStringLiteral("family member code");
    const bool append = mode == Mode::Append;

    BulkWriter writer(s);
    runner.forEachRow(sheets.regions, [&](const SheetRow& row) {
        const QString name = textField(row, 1);
        const QString code = textField(row, 2);
        if (name.isEmpty() || code.isEmpty())
            return false;
        if (append && writer.regionExists(code)) {
            ++result.skipped;
            return true;
        }
        writer.insertRegion(name, code);
        ++result.imported;
        return true;
    });

    runner.forEachRow(sheets.relationships, [&](const SheetRow& row) {
        const QString code = textField(row, 1);
        const QString relation = textField(row, 2);
        if (code.isEmpty() || relation.isEmpty())
            return false;
        if (append && writer.relationshipExists(code)) {
            ++result.skipped;
            return true;
        }
        writer.insertRelationship(code, relation);
        ++result.imported;
        return true;
    });

    runner.forEachRow(sheets.members, [&](const SheetRow& row) {
        const qint64 code = codeField(row, 1, memberCodeName);
        const QString name = textField(row, 2);
        if (code == 0 || name.isEmpty())
            return false;
        if (append && writer.memberExists(code)) {
            ++result.skipped;
            return true;
        }
        // Every value is read (and checked) before anything is written.
        std::array<QString, 5> optional;
        for (int column = 3; column <= 7; ++column)
            optional[size_t(column - 3)] = textField(row, column);
        writer.insertMember(code, name, optional[0], optional[1], optional[2], optional[3], optional[4]);
        ++result.imported;
        return true;
    });

    const QHash<qint64, qint64> memberIds = s.memberIdsByCode();

    runner.forEachRow(sheets.memberFamilies, [&](const SheetRow& row) {
        const qint64 memberCode = ExcelService::_safeInt(row, 1);
        const qint64 familyCode = codeField(row, 2, familyCodeName);
        const QString name = textField(row, 3);
        if (familyCode == 0 || name.isEmpty())
            return false;
        // The existence check comes before the member lookup: a known person counts as skipped even
        // when the member code of the row matches nobody.
        if (append && writer.familyMemberExists(familyCode)) {
            ++result.skipped;
            return true;
        }
        const auto member = memberIds.constFind(memberCode);
        if (member == memberIds.constEnd()) {
            result.errors.append(
                QStringLiteral("MemberFamilies row %1: Member code %2 not found.").arg(row.index()).arg(memberCode));
            return true;
        }
        const QString phone = textField(row, 5);
        const QString relationCode = textField(row, 6);
        const ExcelService::DateField dateOfBirth = ExcelService::_safeDate(row, 4);
        writer.insertFamilyMember(*member, familyCode, name, dateOfBirth.date, phone, relationCode);
        ++result.imported;
        // The person goes in without the date: a day that is not a real one is never made up.
        if (!dateOfBirth.unreadable.isEmpty())
            result.errors.append(QStringLiteral("MemberFamilies row %1: date of birth '%2' is not a date; left empty.")
                                     .arg(row.index())
                                     .arg(dateOfBirth.unreadable.left(60)));
        return true;
    });

    // A sheet with rows of which not one could be read is not a backup of this program (or one
    // whose columns were moved): restoring it would delete everything and import nothing from it.
    if (mode == Mode::Restore) {
        if (const Sheet* sheet = runner.passedOverSheet())
            throw WorkbookError(QStringLiteral("The file cannot be restored: not one row of sheet %1 holds %2, so "
                                               "its columns are not those of a Kinfolio backup. Nothing was changed.")
                                    .arg(sheet->name(), keysOf(sheet->name())));
    }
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
