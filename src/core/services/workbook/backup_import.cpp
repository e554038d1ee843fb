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

/// The letters of a 0-based column: A … Z, AA, AB, …
QString columnLetters(int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

/// The spreadsheet's own number of a row: the header is row 1.
int rowNumber(const SheetRow& row)
{
    return row.index() + 1;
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
                .arg(columnLetters(column))
                .arg(QLocale(QLocale::English).toString(length))
                .arg(QLocale(QLocale::English).toString(BackupLimits::maxTextLength)));
    return text;
}

/// A code of column `column`: 0 for a blank cell (a blank key passes the row over); anything else
/// that is not a code from 1 to the largest a backup holds is the row's error, never truncated.
qint64 codeField(const SheetRow& row, int column, const QString& what)
{
    const ExcelService::CodeField field = ExcelService::_safeCode(row, column);
    if (!field.problem.isEmpty())
        throw WorkbookError(what + u' ' + field.problem);
    return field.code.value_or(0);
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

    /// Runs `handle` on each row but the header row; it returns false for a row it passes over
    /// (blank keys).
    template <typename Handle> void forEachRow(const BackupTable& table, Handle handle)
    {
        const Sheet& sheet = table.sheet;
        int dataRows = 0;
        int passedOver = 0;
        for (const SheetRow& row : sheet.rows()) {
            if (row.index() == table.header.rowIndex())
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
                m_result.errors.append(sheet.name() + QStringLiteral(" row ") + QString::number(rowNumber(row))
                    + QStringLiteral(": ") + errorText(std::current_exception()));
                // SQLite ends the whole transaction on some failures (a full disk, an I/O error). Going
                // on would commit the later rows one by one, for a restore on top of the old data:
                // stop instead, so that a restore rolls back as a whole.
                if (!m_session.inTransaction())
                    throw DatabaseError(
                        QStringLiteral("The %1 was stopped at %2 row %3: %4")
                            .arg(m_mode == Mode::Restore ? QStringLiteral("restore") : QStringLiteral("append"),
                                sheet.name())
                            .arg(rowNumber(row))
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
        return QStringLiteral("a region_name and a region_code");
    if (sheet == relationshipsSheet)
        return QStringLiteral("a relation_code and a relation");
    if (sheet == membersSheet)
        return QStringLiteral("a member_code and a member_name");
    return QStringLiteral("a family_member_code and a family_member_name");
}

ImportResult importSheets(DbSession& s, const BackupSheets& sheets, Mode mode, AppendBatches* batches)
{
    ImportResult result;
    RowRunner runner(s, mode, result, batches);
    const QString memberCodeName = QStringLiteral("member code");
    const QString familyCodeName = QStringLiteral("family member code");
    const bool append = mode == Mode::Append;

    BulkWriter writer(s);
    // Each sheet's columns in the order of columnsOf().
    const auto columns = [](const BackupTable& table) {
        std::array<int, 7> c{};
        for (qsizetype i = 0; i < BackupSheets::columnsOf(table.sheet.name()).size(); ++i)
            c[size_t(i)] = table.header.column(int(i));
        return c;
    };

    const auto region = columns(sheets.regions);
    runner.forEachRow(sheets.regions, [&](const SheetRow& row) {
        const QString name = textField(row, region[0]);
        const QString code = textField(row, region[1]);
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

    const auto relationship = columns(sheets.relationships);
    runner.forEachRow(sheets.relationships, [&](const SheetRow& row) {
        const QString code = textField(row, relationship[0]);
        const QString relation = textField(row, relationship[1]);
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

    const auto member = columns(sheets.members);
    runner.forEachRow(sheets.members, [&](const SheetRow& row) {
        const QString name = textField(row, member[1]);
        const qint64 code = codeField(row, member[0], memberCodeName);
        if (code == 0 || name.isEmpty())
            return false;
        if (append && writer.memberExists(code)) {
            ++result.skipped;
            return true;
        }
        // Every value is read (and checked) before anything is written.
        std::array<QString, 5> optional;
        for (size_t i = 0; i < optional.size(); ++i)
            optional[i] = textField(row, member[i + 2]);
        writer.insertMember(code, name, optional[0], optional[1], optional[2], optional[3], optional[4]);
        ++result.imported;
        return true;
    });

    const QHash<qint64, qint64> memberIds = s.memberIdsByCode();

    const auto family = columns(sheets.memberFamilies);
    runner.forEachRow(sheets.memberFamilies, [&](const SheetRow& row) {
        const QString name = textField(row, family[2]);
        const qint64 familyCode = codeField(row, family[1], familyCodeName);
        if (familyCode == 0 || name.isEmpty())
            return false;
        // The existence check comes before the member lookup: a known person counts as skipped even
        // when the member code of the row matches nobody.
        if (append && writer.familyMemberExists(familyCode)) {
            ++result.skipped;
            return true;
        }
        // A member code that names no member (0, as a backup writes for a person whose member is
        // gone) is "not found"; one that is no number at all is the row's error.
        const CellValue ownerCell = row.at(family[0]).cached();
        const qint64 memberCode = ownerCell.kind() == CellValue::Kind::Integer && ownerCell.integerValue() <= 0
            ? ownerCell.integerValue()
            : codeField(row, family[0], memberCodeName);
        const auto owner = memberIds.constFind(memberCode);
        if (owner == memberIds.constEnd()) {
            result.errors.append(
                QStringLiteral("MemberFamilies row %1: Member code %2 not found.").arg(rowNumber(row)).arg(memberCode));
            return true;
        }
        const QString phone = textField(row, family[4]);
        const QString relationCode = textField(row, family[5]);
        const ExcelService::DateField dateOfBirth = ExcelService::_safeDate(row, family[3]);
        writer.insertFamilyMember(*owner, familyCode, name, dateOfBirth.date, phone, relationCode);
        ++result.imported;
        // The person goes in without the date: a day that is not a real one is never made up.
        if (!dateOfBirth.unreadable.isEmpty())
            result.errors.append(QStringLiteral("MemberFamilies row %1: date of birth '%2' is not a date; left empty.")
                                     .arg(rowNumber(row))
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

const QStringList& BackupSheets::columnsOf(const QString& sheet)
{
    static const QStringList regions{QStringLiteral("region_name"), QStringLiteral("region_code")};
    static const QStringList relationships{QStringLiteral("relation_code"), QStringLiteral("relation")};
    static const QStringList members{QStringLiteral("member_code"), QStringLiteral("member_name"),
        QStringLiteral("member_family_name"), QStringLiteral("phone_number"), QStringLiteral("email"),
        QStringLiteral("address"), QStringLiteral("region_code")};
    static const QStringList families{QStringLiteral("member_code"), QStringLiteral("family_member_code"),
        QStringLiteral("family_member_name"), QStringLiteral("date_of_birth"), QStringLiteral("phone_number"),
        QStringLiteral("relation_code")};
    if (sheet == regionsSheet)
        return regions;
    if (sheet == relationshipsSheet)
        return relationships;
    if (sheet == membersSheet)
        return members;
    return families;
}

BackupSheets BackupSheets::readFile(const QString& path)
{
    const QByteArray bytes = WorkbookReader::readFileBytes(path);
    WorkbookReader reader(bytes);
    BackupSheets sheets;
    sheets.missing = ExcelService::_missingSheets(reader.sheetNames());
    if (!sheets.missing.isEmpty())
        return sheets;

    // The family sheet is as large as the other three together: a second reader of the same file
    // parses it on its own thread meanwhile, sharing the texts the first one has read.
    std::unique_ptr<WorkbookReader> twin = reader.twin();
    std::exception_ptr familiesError;
    std::thread families([&]() {
        try {
            sheets.memberFamilies.sheet = twin->readSheet(familiesSheet);
        } catch (...) {
            familiesError = std::current_exception();
        }
    });
    std::exception_ptr othersError;
    try {
        sheets.regions.sheet = reader.readSheet(regionsSheet);
        sheets.relationships.sheet = reader.readSheet(relationshipsSheet);
        sheets.members.sheet = reader.readSheet(membersSheet);
    } catch (...) {
        othersError = std::current_exception();
    }
    families.join();
    if (othersError)
        std::rethrow_exception(othersError);
    if (familiesError)
        std::rethrow_exception(familiesError);

    // Columns are found by their names, wherever a spreadsheet program has moved them; a sheet that
    // lacks one is refused before anything changes.
    for (BackupTable* table : {&sheets.regions, &sheets.relationships, &sheets.members, &sheets.memberFamilies}) {
        table->header = SheetHeader::locate(table->sheet, columnsOf(table->sheet.name()));
        if (!table->header.found())
            throw WorkbookError(table->header.missingText(table->sheet.name())
                + QStringLiteral(" Its first row names the columns (as a backup writes them). Nothing was changed."));
    }
    return sheets;
}

ImportResult BackupImport::append(DbSession& session, const BackupSheets& sheets)
{
    const HistoryBatch change(session, QStringLiteral("append"));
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
        const HistoryBatch change(session, QStringLiteral("restore"));
        // Photos are the hardest thing to gather again: a member whose code the workbook holds
        // keeps the one it had.
        const int photos = session.setPhotosAside();
        deleteAll(session);
        ImportResult result = importSheets(session, sheets, Mode::Restore, nullptr);
        const int kept = session.restorePhotosSetAside();
        if (photos > 0) {
            result.photosKept = kept;
            result.photosDropped = photos - kept;
        }
        return result;
    } catch (const StorageError& e) {
        throw StorageError(e.cause(),
            QStringLiteral("The restore was stopped. %1 Nothing was changed.").arg(e.message()), e.sqliteCode());
    }
}

void BackupImport::deleteAll(DbSession& session)
{
    const HistoryBatch change(session, QStringLiteral("delete all"));
    session.remove<MemberFamily>();
    session.remove<Member>();
    session.remove<Relationship>();
    session.remove<Region>();
}
