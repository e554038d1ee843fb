#include "backup_import.h"

#include "backup_limits.h"
#include "database/db_session.h"
#include "excel_service.h"
#include "workbook_error.h"
#include "workbook_reader.h"

#include <QHash>
#include <QLocale>

#include <array>

#include <thread>

#include <sqlite3.h>

namespace {

const QString regionsSheet = QStringLiteral("Regions");
const QString relationshipsSheet = QStringLiteral("Relationships");
const QString membersSheet = QStringLiteral("Members");
const QString familiesSheet = QStringLiteral("MemberFamilies");

/// One statement prepared once for a whole import. Tens of thousands of rows go through it with
/// their values bound straight from Qt's UTF-16 text, without building SQL or variants per row.
class Statement
{
public:
    Statement(DbSession& session, const char* sql)
        : m_db(session.connection().handle())
    {
        const int rc = sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr);
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(qint64 value)
    {
        check(sqlite3_bind_int64(m_statement, ++m_index, value));
        return *this;
    }
    Statement& bind(const QString& text)
    {
        check(sqlite3_bind_text16(m_statement, ++m_index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT));
        return *this;
    }
    /// An optional column: the empty text is stored as null.
    Statement& bindOptional(const QString& text)
    {
        if (text.isEmpty()) {
            check(sqlite3_bind_null(m_statement, ++m_index));
            return *this;
        }
        return bind(text);
    }
    Statement& bindOptional(const OptionalText& text) { return bindOptional(text.value_or(QString())); }

    /// Runs the statement with the values bound so far; true when it produced a row.
    bool run()
    {
        m_index = 0;
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            sqlite3_reset(m_statement);
            return rc == SQLITE_ROW;
        }
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_statement);
        throw DatabaseError(message, rc);
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    int m_index = 0;
};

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
        : m_connection(session.connection())
    {
        m_connection.execute(QStringLiteral("BEGIN"));
    }

    ~AppendBatches()
    {
        // Leaving early on an error: keep what went in, as row-by-row commits would have.
        if (!sqlite3_get_autocommit(m_connection.handle())) {
            try {
                m_connection.execute(QStringLiteral("COMMIT"));
            } catch (...) {
                try {
                    m_connection.execute(QStringLiteral("ROLLBACK"));
                } catch (...) {
                }
            }
        }
    }

    void rowHandled()
    {
        if (++m_rows % rowsPerCommit == 0) {
            m_connection.execute(QStringLiteral("COMMIT"));
            m_connection.execute(QStringLiteral("BEGIN"));
        }
    }

    void finish() { m_connection.execute(QStringLiteral("COMMIT")); }

private:
    SqliteConnection& m_connection;
    int m_rows = 0;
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
            } catch (...) {
                m_result.errors.append(sheet.name() + QStringLiteral(" row ") + QString::number(row.index())
                    + QStringLiteral(": ") + errorText(std::current_exception()));
                // SQLite ends the whole transaction on some failures (a full disk, an I/O error). Going
                // on would commit the later rows one by one, for a restore on top of the old data:
                // stop instead, so that a restore rolls back as a whole.
                if (sqlite3_get_autocommit(m_session.connection().handle()))
                    throw DatabaseError(
                        QStringLiteral("The %1 was stopped at %2 row %3: %4")
                            .arg(m_mode == Mode::Restore ? QStringLiteral("restore") : QStringLiteral("append"),
                                sheet.name())
                            .arg(row.index())
                            .arg(errorText(std::current_exception())));
            }
            if (m_batches)
                m_batches->rowHandled();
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

    Statement regionExists(s, R"(SELECT 1 FROM "regions" WHERE "region_code" = ? LIMIT 1)");
    Statement insertRegion(s, R"(INSERT INTO "regions" ("region_name", "region_code") VALUES (?, ?))");
    runner.forEachRow(sheets.regions, [&](const SheetRow& row) {
        const QString name = textField(row, 1);
        const QString code = textField(row, 2);
        if (name.isEmpty() || code.isEmpty())
            return false;
        if (append && regionExists.bind(code).run()) {
            ++result.skipped;
            return true;
        }
        insertRegion.bind(name).bind(code).run();
        ++result.imported;
        return true;
    });

    Statement relationshipExists(s, R"(SELECT 1 FROM "relationships" WHERE "relation_code" = ? LIMIT 1)");
    Statement insertRelationship(s, R"(INSERT INTO "relationships" ("relation_code", "relation") VALUES (?, ?))");
    runner.forEachRow(sheets.relationships, [&](const SheetRow& row) {
        const QString code = textField(row, 1);
        const QString relation = textField(row, 2);
        if (code.isEmpty() || relation.isEmpty())
            return false;
        if (append && relationshipExists.bind(code).run()) {
            ++result.skipped;
            return true;
        }
        insertRelationship.bind(code).bind(relation).run();
        ++result.imported;
        return true;
    });

    Statement memberExists(s, R"(SELECT 1 FROM "members" WHERE "member_code" = ? LIMIT 1)");
    Statement insertMember(s,
        R"(INSERT INTO "members" ("member_code", "member_name", "member_family_name", "phone_number", "email", )"
        R"("address", "region_code") VALUES (?, ?, ?, ?, ?, ?, ?))");
    runner.forEachRow(sheets.members, [&](const SheetRow& row) {
        const qint64 code = codeField(row, 1, memberCodeName);
        const QString name = textField(row, 2);
        if (code == 0 || name.isEmpty())
            return false;
        if (append && memberExists.bind(code).run()) {
            ++result.skipped;
            return true;
        }
        std::array<QString, 5> optional;
        for (int column = 3; column <= 7; ++column)
            optional[size_t(column - 3)] = textField(row, column);
        insertMember.bind(code).bind(name);
        for (const QString& text : optional)
            insertMember.bindOptional(text);
        insertMember.run();
        ++result.imported;
        return true;
    });

    const QHash<qint64, qint64> memberIds = memberIdsByCode(s);

    Statement familyExists(s, R"(SELECT 1 FROM "member_families" WHERE "family_member_code" = ? LIMIT 1)");
    Statement insertFamily(s,
        R"(INSERT INTO "member_families" ("member_id", "family_member_code", "family_member_name", )"
        R"("date_of_birth", "phone_number", "relation_code") VALUES (?, ?, ?, ?, ?, ?))");
    runner.forEachRow(sheets.memberFamilies, [&](const SheetRow& row) {
        const qint64 memberCode = ExcelService::_safeInt(row, 1);
        const qint64 familyCode = codeField(row, 2, familyCodeName);
        const QString name = textField(row, 3);
        if (familyCode == 0 || name.isEmpty())
            return false;
        // The existence check comes before the member lookup: a known person counts as skipped even
        // when the member code of the row matches nobody.
        if (append && familyExists.bind(familyCode).run()) {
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
        insertFamily.bind(*member).bind(familyCode).bind(name);
        insertFamily.bindOptional(ExcelService::_safeDateStr(row));
        insertFamily.bindOptional(phone).bindOptional(relationCode);
        insertFamily.run();
        ++result.imported;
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
    AppendBatches batches(session);
    ImportResult result = importSheets(session, sheets, Mode::Append, &batches);
    batches.finish();
    return result;
}

ImportResult BackupImport::restore(DbSession& session, const BackupSheets& sheets)
{
    deleteAll(session);
    return importSheets(session, sheets, Mode::Restore, nullptr);
}

void BackupImport::deleteAll(DbSession& session)
{
    session.remove<MemberFamily>();
    session.remove<Member>();
    session.remove<Relationship>();
    session.remove<Region>();
}
