/*
 * Exercises the spreadsheet import from raw bytes to stored rows: a file becomes a SourceTable,
 * its headers become an ImportMapping, the two are planned against the stored data, and the plan
 * is committed. The helpers build tables from plain text, block until a preview or commit has
 * finished, and print a whole database as sorted lines so that complete states can be compared.
 * Tests of the planner alone pass it no stored data and need no database. Tests that do need one
 * create it in memory themselves, so nothing carries over from one test to the next.
 */
#include "database/app_database.h"
#include "database/filter.h"
#include "fakes/memory_preference_store.h"
#include "import_fixtures.h"
#include "sample_data/sample_data.h"
#include "services/import/spreadsheet_import.h"
#include "services/photos/photo_folder.h"
#include "services/workbook/workbook_reader.h"
#include "utils/image_utils.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ImportFixtures;

namespace {

// Drops the row numbers and cell kinds, so a comparison through this helper proves the texts only.
// Tests that care about Number or Date compare SourceCell values directly.
QList<QStringList> textsOf(const SourceTable& table)
{
    QList<QStringList> rows;
    for (const SourceRow& row : table.rows) {
        QStringList texts;
        for (const SourceCell& cell : row.cells)
            texts.append(cell.text);
        rows.append(texts);
    }
    return rows;
}

// Numbers the rows from 1 as a spreadsheet does, so the header is row 1 and the first data row is
// row 2. The "(row 2)" in the expected reasons and the arguments of familyAtRow count this way,
// while table.rows counts from 0. Every cell starts as Text; a test that needs a Number changes
// the kind afterwards.
SourceTable tableOf(const QList<QStringList>& rows)
{
    SourceTable table;
    for (int r = 0; r < rows.size(); ++r) {
        SourceRow row{r + 1, {}};
        for (const QString& text : rows.at(r))
            row.cells.append(SourceCell{text, SourceCell::Kind::Text});
        table.rows.append(row);
    }
    return table;
}

// Waits for the seeding transaction before handing out the database, so a snapshot taken at once
// already holds the sample families.
std::shared_ptr<AppDatabase> sampleDatabase()
{
    auto db = AppDatabase::inMemory();
    db->transaction([](DbSession& s) { SampleData::seed(s); }).waitForFinished();
    return db;
}

// Hands the import its own shared copy of the table, so the caller's table need not outlive the
// background work. The options are the defaults, so no photo folder is set here.
ImportPlan preview(const std::shared_ptr<AppDatabase>& db, const SourceTable& table, const ImportMapping& mapping)
{
    return Kinfolio::waitFor(
        SpreadsheetImport::preview(db, std::make_shared<const SourceTable>(table), mapping, ImportOptions{}));
}

// Takes no mapping: the fields come from suggestAll on the table's own headers. The header words a
// test chooses therefore decide what is imported, and a change to the suggestions can break tests
// that look unrelated.
ImportOutcome commit(const std::shared_ptr<AppDatabase>& db, const SourceTable& table, const QString& backup = {},
    const QString& photoFolder = {})
{
    ImportOptions options;
    options.photoFolder = photoFolder;
    return Kinfolio::waitFor(SpreadsheetImport::commit(
        db, std::make_shared<const SourceTable>(table), ImportFields::suggestAll(table.headers()), options, backup));
}

/// The stored photo texts of the members, by code ("" for none).
QHash<qint64, QString> photosByCode(const std::shared_ptr<AppDatabase>& db)
{
    return db
        ->run([](DbSession& s) {
            // A member without a photo is entered with an empty text instead of being skipped, so
            // counting the empty values later gives the number of members without a photo.
            QHash<qint64, QString> photos;
            for (const Member& m : s.select<Member>())
                photos.insert(m.memberCode, m.familyPhotoBase64.value_or(QString()));
            return photos;
        })
        .result();
}

/// Every member with its persons, in code order, as one line each, for comparing whole databases.
QStringList contentOf(const std::shared_ptr<AppDatabase>& db)
{
    // Reads through the same function the import offers for loading stored data, then joins
    // persons to members by id, not by code.
    const ExistingData data = db->run([](DbSession& s) { return SpreadsheetImport::readExisting(s); }).result();
    QStringList lines;
    for (const Member& m : data.members) {
        QString line = m.toString();
        // Absent values print as "-", as in "103 Anna Kurian 1990-01-05 - DA" for a person without
        // a phone. The four texts go in with a single arg call, so a percent sign inside a name is
        // not taken for a placeholder.
        for (const MemberFamily& p : data.persons)
            if (p.memberId == m.id)
                line += QStringLiteral(" | %1 %2 %3 %4 %5")
                            .arg(p.familyMemberCode)
                            .arg(p.familyMemberName, p.dateOfBirth.value_or("-"), p.phoneNumber.value_or("-"),
                                p.relationCode.value_or("-"));
        lines.append(line);
    }
    // Regions and relationships are part of the picture too, so a lookup value that an import
    // creates by mistake shows up as a difference.
    for (const Region& r : data.regions)
        lines.append(r.toString());
    for (const Relationship& r : data.relationships)
        lines.append(r.toString());
    // Sorting as text makes the result independent of the order the rows were read in. Persons
    // stay inside their member's line in the order they came.
    lines.sort();
    return lines;
}

// A family can span several rows, and any one of them finds it. The pointer leads into the plan
// passed in, so that plan must stay alive while the result is used; null means that no family
// holds the row.
const PlannedFamily* familyAtRow(const ImportPlan& plan, int row)
{
    for (const PlannedFamily& family : plan.families)
        if (family.rows.contains(row))
            return &family;
    return nullptr;
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data first fills the table for
// the slot of the same name, which then runs once per row. The class has no fields, so the order
// of the tests does not matter.
class TestSpreadsheetImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsCsvInEveryEncodingAndDelimiter_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        // The characters are chosen to tell encodings apart: ë and ö differ between UTF-8 and
        // Windows-1252, and the euro sign exists in Windows-1252 but not in Latin-1, so decoding
        // as Latin-1 would fail here.
        const QList<QStringList> names{{"Name", "Town", "Fee"}, {"Zoë", "Köln", "€ 5"}};
        QTest::newRow("UTF-8") << csvText(names).toUtf8() << names;
        // The byte order mark must be consumed. If it stayed, the first header would no longer
        // equal "Name".
        QTest::newRow("UTF-8 with BOM, semicolons") << "\xEF\xBB\xBF" + csvText(names, u';').toUtf8() << names;
        QTest::newRow("UTF-16 with BOM, tabs") << utf16WithBom(csvText(names, u'\t')) << names;
        QTest::newRow("Windows-1252, semicolons") << windows1252(csvText(names, u';')) << names;
        // Inside quotes the comma and the line break belong to the text, so three physical lines
        // after the header's start give two rows of two cells.
        QTest::newRow("quoted delimiter and line break")
            << QByteArray("Name,Address\n\"Kurian, Joseph\",\"12 Church Road\nKottayam\"\n")
            << QList<QStringList>{{"Name", "Address"}, {"Kurian, Joseph", "12 Church Road\nKottayam"}};
        // Six lines come down to two rows: the empty lines go, and so does the line ";", which
        // would otherwise be a row of two empty cells.
        QTest::newRow("blank lines and empty rows passed over")
            << QByteArray("\n\nName;Town\n;\n\nAnna;Pala\n") << QList<QStringList>{{"Name", "Town"}, {"Anna", "Pala"}};
        // The delimiter must be found although a comma also occurs. Splitting at commas would
        // leave "Name;Address" as a single header.
        QTest::newRow("semicolon file whose texts hold commas") << QByteArray(
            "Name;Address\nAnna;\"1, Main St\"\n") << QList<QStringList>{{"Name", "Address"}, {"Anna", "1, Main St"}};
    }

    void readsCsvInEveryEncodingAndDelimiter()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(textsOf(SpreadsheetSource::readCsv(bytes)), rows);
    }

    void readsOdsSheetByNameWithTypedCells()
    {
        const QByteArray ods = rosterOds();
        // Notes comes first in the file, so reading Roster proves that the sheet is chosen by name
        // and not by position.
        QCOMPARE(SpreadsheetSource::odsSheetNames(ods), (QStringList{"Notes", "Roster"}));
        const SourceTable table = SpreadsheetSource::readOds(ods, QStringLiteral("Roster"));
        QCOMPARE(table.rows.size(), roster().size()); // the million declared empty rows cost nothing
        QCOMPARE(table.headers(), roster().first());
        // A date cell arrives as ISO text with the kind Date, whatever way the sheet displays it,
        // so later steps need not guess the order of day and month.
        QCOMPARE(table.rows.at(1).at(4), (SourceCell{"1960-01-15", SourceCell::Kind::Date}));
        QCOMPARE(table.rows.at(4).at(5), (SourceCell{"9847012345", SourceCell::Kind::Number}));
        QCOMPARE(table.rows.at(6).at(1).text, QStringLiteral("Zoë"));
        // Without a sheet name the first sheet is read, here Notes with its single line.
        QCOMPARE(textsOf(SpreadsheetSource::readOds(ods)), (QList<QStringList>{{"Updated by the office"}}));

        // Repeated cells, spaces, tabs, paragraphs; notes attached to a cell are not its text.
        const QByteArray cells = odsOf(odsTable(QStringLiteral("S"),
            {"<table:table-cell table:number-columns-repeated=\"2\"/>"
             "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>note</text:p>"
             "</office:annotation><text:p>a<text:s text:c=\"2\"/>b<text:tab/>c</text:p><text:p>d</text:p>"
             "</table:table-cell><table:table-cell table:number-columns-repeated=\"2\" "
             "office:value-type=\"float\" office:value=\"12.5\"><text:p>12,5</text:p></table:table-cell>"}));
        // The first element repeats an empty cell twice. In the text cell, the space element with
        // count 2 gives two blanks, the tab element a tab, and the second paragraph follows after
        // a line break. The number is taken from its value attribute, "12.5", not from the
        // displayed "12,5", and is repeated twice, which makes five cells in all.
        QCOMPARE(
            textsOf(SpreadsheetSource::readOds(cells)), (QList<QStringList>{{"", "", "a  b\tc\nd", "12.5", "12.5"}}));
        // A sheet name that does not exist is an error; falling back to another sheet would import
        // the wrong data unnoticed.
        QVERIFY_THROWS_EXCEPTION(KinfolioError, SpreadsheetSource::readOds(ods, QStringLiteral("Missing")));
    }

    void readsXlsxSheetByNameWithNumbers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("families.xlsx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(familiesXlsx());
        // Closing flushes the written bytes to disk, which has to happen before the reader opens
        // the same path.
        file.close();
        QCOMPARE(SpreadsheetSource::sheetNames(path), QStringList{"Families"});
        const SourceTable table = SpreadsheetSource::read(path, QStringLiteral("Families"));
        // One header row and two families, each family on a single row with its children in
        // columns of their own.
        QCOMPARE(table.rows.size(), 3);
        QCOMPARE(table.rows.at(1).at(2), (SourceCell{"9847000001", SourceCell::Kind::Number}));
        QCOMPARE(table.rows.at(2).at(12).text, QStringLiteral("2002-04-04"));
        QVERIFY_THROWS_EXCEPTION(KinfolioError, SpreadsheetSource::read(path, QStringLiteral("Sheet1")));
        QVERIFY_THROWS_EXCEPTION(KinfolioError, SpreadsheetSource::read(dir.filePath(QStringLiteral("x.pdf"))));
    }

    // The flag perPerson says whether a row of the sheet stands for one person or for a whole
    // family, and it settles words that could mean either. The group ties together the columns
    // that describe the same relative: "Child 2" and "Child 2 DOB" must both yield "child 2" for
    // the date to reach the right child.
    void suggestsFieldsFromHeaderWords_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("perPerson");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("group");
        // The added "ID" makes this the key that gathers rows into a family, whereas "Household"
        // alone, in the next row, is the family's name.
        QTest::newRow("household id") << "Household ID" << true << "family_key"
                                      << "";
        QTest::newRow("household") << "Household" << false << "family_name"
                                   << "";
        QTest::newRow("house name") << "House name" << false << "family_name"
                                    << "";
        // First name and surname lead to the same field, so a person's name can be spread over two
        // columns, as in the roster row with "Jacob" and "Kurian" that is stored as "Jacob
        // Kurian".
        QTest::newRow("first name of a person") << "First Name" << true << "person_name"
                                                << "";
        QTest::newRow("surname of a person") << "Surname" << true << "person_name"
                                             << "";
        QTest::newRow("name of a family") << "Name" << false << "member_name"
                                          << "";
        // Names the member even in a sheet with one row per person, unlike "First Name" and
        // "Surname" above.
        QTest::newRow("head of family") << "Head of family" << true << "member_name"
                                        << "";
        QTest::newRow("member no") << "Member No." << false << "member_code"
                                   << "";
        QTest::newRow("mobile") << "Mobile" << false << "phone"
                                << "";
        QTest::newRow("cell") << "Cell" << false << "phone"
                              << "";
        QTest::newRow("tel") << "Tel." << false << "phone"
                             << "";
        QTest::newRow("e-mail") << "E-mail" << false << "email"
                                << "";
        QTest::newRow("street") << "Street" << false << "address"
                                << "";
        QTest::newRow("city") << "City" << false << "address"
                              << "";
        QTest::newRow("postcode") << "Postcode" << false << "address"
                                  << "";
        QTest::newRow("ward") << "Ward" << false << "region"
                              << "";
        QTest::newRow("zone") << "Zone" << false << "region"
                              << "";
        QTest::newRow("area") << "Area" << false << "region"
                              << "";
        QTest::newRow("unit") << "Unit" << false << "region"
                              << "";
        QTest::newRow("dob") << "D.O.B." << true << "date_of_birth"
                             << "";
        QTest::newRow("birthday") << "Birthday" << false << "date_of_birth"
                                  << "";
        QTest::newRow("relationship") << "Relationship" << true << "relation"
                                      << "";
        QTest::newRow("role") << "Role" << true << "relation"
                              << "";
        QTest::newRow("child 1") << "Child 1" << false << "person_name"
                                 << "child 1";
        QTest::newRow("child 2 dob") << "Child 2 DOB" << false << "date_of_birth"
                                     << "child 2";
        QTest::newRow("spouse phone") << "Spouse phone" << false << "person_phone"
                                      << "spouse";
        // Upper case and accents are folded away before the words are compared.
        QTest::newRow("accents and case") << "TÉLÉPHONE" << false << "phone"
                                          << "";
        QTest::newRow("photo") << "Photo file" << false << "photo"
                               << "";
        // An unknown word is ignored rather than guessed at, so a stray column cannot overwrite
        // stored data.
        QTest::newRow("unknown") << "Notes" << false << "ignore"
                                 << "";
    }

    void suggestsFieldsFromHeaderWords()
    {
        QFETCH(QString, header);
        QFETCH(bool, perPerson);
        QFETCH(QString, field);
        QFETCH(QString, group);
        const ColumnMapping suggested = ImportFields::suggest(header, perPerson);
        QCOMPARE(ImportFields::key(suggested.field), field);
        QCOMPARE(suggested.group, group);
    }

    void remembersMappingPerHeaderAndLearnsWords()
    {
        MemoryPreferenceStore store;
        // The suggestions do not know "Naam", as the check below confirms, while "Mobile" is a
        // word they do know. The test can thus tell learned words from built-in ones.
        const QStringList headers{"Naam", "Gemeinde", "Mobile"};
        ImportMapping chosen = ImportFields::suggestAll(headers);
        QCOMPARE(chosen.at(0).field, ImportField::Ignore);
        chosen.columns[0] = {ImportField::MemberName, {}};
        chosen.columns[1] = {ImportField::Region, {}};
        chosen.columns[2] = {ImportField::Ignore, {}};
        Kinfolio::waitFor(ImportMappingMemory::remember(store, headers, chosen));

        // For the same headers the whole choice comes back, including the decision to ignore
        // "Mobile".
        QCOMPARE(ImportMappingMemory::recall(store, headers), chosen);
        // Another file with the office's words: learned; "Mobile" was only ignored in that one file's mapping.
        const ImportMapping other = ImportMappingMemory::recall(store, {"Gemeinde", "naam", "Mobile"});
        // The columns are now in another order and "naam" is in lower case, so what was learned
        // hangs on the word and not on its position or case.
        QCOMPARE(other.at(0).field, ImportField::Region);
        QCOMPARE(other.at(1).field, ImportField::MemberName);
        QCOMPARE(other.at(2).field, ImportField::Phone);

        // When the store cannot be read, recall falls back to the plain suggestions instead of
        // failing, so trouble with preferences does not stop an import.
        store.failReads = true;
        QCOMPARE(ImportMappingMemory::recall(store, headers), ImportFields::suggestAll(headers));
    }

    // One roster in four file forms. All of them must end in the same database, so a difference
    // points to the reader and not to the planner.
    void eachFixtureImportsAndImportsAgainWithoutDuplicates_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("roster, CSV in UTF-8") << "roster.csv" << csvText(roster()).toUtf8();
        QTest::newRow("roster, semicolon CSV in Windows-1252") << "roster.csv" << windows1252(csvText(roster(), u';'));
        QTest::newRow("roster, UTF-16 CSV") << "roster.txt" << utf16WithBom(csvText(roster(), u'\t'));
        QTest::newRow("roster, OpenDocument") << "roster.ods" << rosterOds();
    }

    void eachFixtureImportsAndImportsAgainWithoutDuplicates()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The OpenDocument file has Notes as its first sheet, so Roster must be asked for by name.
        // The text files have no sheets to name.
        const SourceTable table = SpreadsheetSource::read(path, fileName.endsWith(".ods") ? "Roster" : QString());
        auto db = AppDatabase::inMemory();

        const ImportOutcome first = commit(db, table);
        // Nothing may be left out: the six persons are three in the first family, two in the
        // second and one in the third.
        QCOMPARE(first.leftOut, 0);
        QCOMPARE(first.membersAdded, 3);
        QCOMPARE(first.personsAdded, 6);
        // A person's code is the member's code followed by two digits, so member 1 holds 101 to
        // 103 and member 2 holds 201 and 202. The new regions get short codes: North becomes NO
        // and East Zone becomes EZ.
        const QStringList expected{
            "Member(id: 1, memberCode: 1, memberName: Joseph Kurian, memberFamilyName: null, phoneNumber: 0471 "
            "2345678, "
            "email: joseph@example.org, address: 12 Church Road\nKottayam, regionCode: NO, familyPhotoBase64: null) | "
            "101 Joseph Kurian 1960-01-15 0471 2345678 HD | 102 Mary Kurian 1965-03-02 0471 2345679 WI | "
            "103 Anna Kurian 1990-01-05 - DA",
            "Member(id: 2, memberCode: 2, memberName: Thomas Paul, memberFamilyName: null, phoneNumber: 9847012345, "
            "email: thomas@example.org, address: 3 Hill Street\nKottayam, regionCode: EZ, familyPhotoBase64: null) | "
            "201 Thomas Paul 1970-07-20 9847012345 HD | 202 Rosa Paul - - SP",
            "Member(id: 3, memberCode: 3, memberName: Zoë Müller, memberFamilyName: null, phoneNumber: null, "
            "email: zoe@example.org, address: Église 4\nKöln, regionCode: NO, familyPhotoBase64: null) | "
            "301 Zoë Müller 1958-12-01 - HD",
            "Region(id: 1, regionName: North, regionCode: NO)",
            "Region(id: 2, regionName: East Zone, regionCode: EZ)",
            "Relationship(id: 1, relationCode: HD, relation: Head of Family)",
            "Relationship(id: 2, relationCode: WI, relation: Wife)",
            "Relationship(id: 3, relationCode: DA, relation: Daughter)",
            "Relationship(id: 4, relationCode: SP, relation: Spouse)",
        };
        // The expected lines are written in the order of their ids for reading, but contentOf
        // returns them sorted as text.
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(contentOf(db), sorted);

        // The same file again: every family matched, nothing written, no backup needed.
        const ImportOutcome again = commit(db, table, dir.filePath("backup.xlsx"));
        QCOMPARE(again.plan.count(PlannedFamily::Status::Unchanged), 3);
        QCOMPARE(again.membersAdded + again.membersUpdated + again.personsAdded + again.personsUpdated, 0);
        QVERIFY(again.backupPath.isEmpty());
        // A backup path was passed in, so this shows that the file is written only when the plan
        // has something to change.
        QVERIFY(!QFile::exists(dir.filePath("backup.xlsx")));
        QCOMPARE(contentOf(db), sorted);
    }

    void familySheetWithChildGroupsJoinsAFilledDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("families.xlsx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(familiesXlsx());
        file.close();
        auto db = sampleDatabase();
        const QStringList before = contentOf(db);
        const SourceTable table = SpreadsheetSource::read(path);

        // The preview must not write: the commit below runs on the same database and still finds
        // both families new.
        const ImportPlan plan = preview(db, table, ImportFields::suggestAll(table.headers()));
        QCOMPARE(plan.count(PlannedFamily::Status::New), 2);
        // The region named in the file is already among the sample data and is reused under its
        // code C. Only the relationship Child is missing and gets created.
        QCOMPARE(plan.newRegions, QList<CreatedLookup>{});
        QCOMPARE(plan.newRelationships, (QList<CreatedLookup>{{"CH", "Child"}}));

        const ImportOutcome outcome = commit(db, table);
        QCOMPARE(outcome.membersAdded, 2);
        // George with two children makes three persons, Simon with four children makes five.
        QCOMPARE(outcome.personsAdded, 3 + 5);
        const QStringList after = contentOf(db);
        // Checks line by line instead of comparing the lists, because the import rightly adds two
        // members and one relationship to what was there.
        for (const QString& line : before)
            QVERIFY2(after.contains(line), qPrintable(line)); // the sample families stay as they were
        QVERIFY(after.contains(
            "Member(id: 21, memberCode: 21, memberName: George Mathew, memberFamilyName: Puthenpura, phoneNumber: "
            "9847000001, email: null, address: Market Road, regionCode: C, familyPhotoBase64: null) | 2101 George "
            "Mathew - 9847000001 HD | 2102 Liya 2001-04-03 - CH | 2103 Noel 2004-10-12 - CH"));
        QVERIFY(after.contains(
            "Member(id: 22, memberCode: 22, memberName: Simon Varghese, memberFamilyName: Kallarackal, phoneNumber: "
            "9847000002, email: null, address: Lake View, regionCode: C, familyPhotoBase64: null) | 2201 Simon "
            "Varghese - 9847000002 HD | 2202 Ann 1999-01-01 - CH | 2203 Ben 2000-02-02 - CH | 2204 Cia 2001-03-03 - "
            "CH | 2205 Dan 2002-04-04 - CH"));
        QCOMPARE(commit(db, table).plan.count(PlannedFamily::Status::Unchanged), 2);
    }

    void correctedFileUpdatesOnlyWhatChangedAndBlanksNeverErase()
    {
        auto db = AppDatabase::inMemory();
        commit(db, tableOf(roster()));
        // The index into this list is one less than the row number, so corrected[2] is row 3 and
        // corrected[4] is row 5.
        QList<QStringList> corrected = roster();
        corrected[2][5] = "0471 2345670"; // Mary's phone corrected
        corrected[3][4] = ""; // Anna's date of birth left blank
        corrected[4][6] = ""; // Thomas's e-mail left blank
        corrected[4][9] = "north"; // Thomas moved, the region named in other case
        // Stands at the end of the file, after the other families, and still joins the Kurians,
        // because the key H1 decides and not the neighbouring rows.
        corrected.append({"H1", "Jacob", "Kurian", "Son", "2/3/1995", "", "", "", "", ""});

        const ImportOutcome outcome = commit(db, tableOf(corrected));
        // The Kurians and Thomas's family change. The third family was not touched and must not be
        // counted as updated.
        QCOMPARE(outcome.plan.count(PlannedFamily::Status::Updated), 2);
        QCOMPARE(outcome.plan.count(PlannedFamily::Status::Unchanged), 1);
        const PlannedFamily* kurian = familyAtRow(outcome.plan, 2);
        // The list is compared whole, so it also proves that Anna's blank date of birth is no
        // change. Jacob gets 104, the next code after 103.
        QCOMPARE(kurian->changes,
            (QList<FieldChange>{
                {"Mary Kurian: phone", "0471 2345679", "0471 2345670"}, {"New person", "–", "Jacob Kurian (104)"}}));
        // A changed region is reported by its codes, and the blanked e-mail does not appear in the
        // list.
        QCOMPARE(familyAtRow(outcome.plan, 5)->changes, (QList<FieldChange>{{"Region", "EZ", "NO"}}));
        QCOMPARE(outcome.personsUpdated, 1);
        QCOMPARE(outcome.personsAdded, 1);

        const QString thomas = contentOf(db).filter("Thomas Paul").first();
        QVERIFY(thomas.contains("email: thomas@example.org"));
        QVERIFY(thomas.contains("regionCode: NO"));
        QVERIFY(contentOf(db).filter("Joseph").first().contains("103 Anna Kurian 1990-01-05"));
        // Still just North and East Zone: "north" found the existing region in spite of its case
        // instead of creating a third.
        QCOMPARE(contentOf(db).filter("Region(").size(), 2);
    }

    // Each row gives the sheet, the row whose family must be held back, and the exact reason shown
    // to the user. Row numbers count the header as row 1.
    void rowsNeedingAttentionAreLeftOutWithTheirReason_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("attentionRow");
        QTest::addColumn<QString>("reason");
        const QStringList header{"Household ID", "Name", "Role", "DOB", "Phone", "Email"};
        QTest::newRow("unreadable date") << QList<QStringList>{header, {"1", "Ann", "Head", "31/02/1990", "", ""}} << 2
                                         << "unreadable date of birth \"31/02/1990\" of Ann (row 2)";
        // In this notation the last digits of the number are gone and cannot be restored, so the
        // row is held back rather than stored with a wrong phone.
        QTest::newRow("phone rounded by the spreadsheet")
            << QList<QStringList>{header, {"1", "Ann", "Head", "", "9.84E+09", ""}} << 2
            << "phone \"9.84E+09\" was rounded by the spreadsheet (row 2)";
        // Names are compared without regard to case or doubled spaces, and phones without spaces,
        // so "0471 1" equals "04711". The first of the two rows is kept and the later one is
        // flagged, hence row 3.
        QTest::newRow("duplicate inside the file") << QList<QStringList>{header,
            {"1", "Ann Mary", "Head", "", "0471 1", ""}, {"2", "Ann  mary", "Head", "", "04711", ""}}
                                                   << 3 << "duplicate candidate: row 2 has the same name and phone";
        // The e-mail belongs to both members stored at the start of the test, so the import cannot
        // tell which one is meant and does not choose.
        QTest::newRow("matches two stored members")
            << QList<QStringList>{header, {"1", "Twin", "Head", "", "", "twin@example.org"}} << 2
            << "duplicate candidate: matches members 1, 2 by e-mail";
        QTest::newRow("no name") << QList<QStringList>{header, {"1", "", "Head", "", "0471", ""}} << 2
                                 << "no name of the member or of a person";
    }

    void rowsNeedingAttentionAreLeftOutWithTheirReason()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, attentionRow);
        QFETCH(QString, reason);
        auto db = AppDatabase::inMemory();
        // Stores two members sharing an e-mail address, which the ambiguous match depends on. The
        // other data rows use no e-mail and are not affected.
        commit(db,
            tableOf({{"Member code", "Name", "Email"}, {"1", "Twin", "twin@example.org"},
                {"2", "Twin B", "twin@example.org"}}));
        const ImportOutcome outcome = commit(db, tableOf(rows));
        const PlannedFamily* family = familyAtRow(outcome.plan, attentionRow);
        QVERIFY(family);
        QCOMPARE(family->status, PlannedFamily::Status::NeedsAttention);
        // Looks for the reason as one whole entry of the list, so a family may carry further
        // reasons, but the wording must match exactly.
        QVERIFY2(family->attention.contains(reason), qPrintable(family->attention.join(" / ")));
        QCOMPARE(outcome.leftOut, 1);
        // Holding one family back must not stop the rest. With the duplicate rows there are two
        // families and one is added; in the other cases there is one family and none is added.
        QCOMPARE(outcome.membersAdded, outcome.plan.families.size() - 1);
    }

    void phoneStoredAsNumberThatLostItsZeroNeedsAttention()
    {
        SourceTable table
            = tableOf({{"Name", "Phone"}, {"Ann", "0471 2345678"}, {"Ben", "4712345679"}, {"Cy", "9847012345"}});
        // Only the cells of Ben and Cy become numbers. Both have ten digits, so the length alone
        // cannot show which one lost its zero: Ben's is flagged and Cy's passes as it is.
        table.rows[2].cells[1].kind = SourceCell::Kind::Number;
        table.rows[3].cells[1].kind = SourceCell::Kind::Number;
        // The last argument stands for the stored data and is empty, so the planner works on the
        // sheet alone.
        const ImportPlan plan = ImportPlanner::plan(table, ImportFields::suggestAll(table.headers()), {});
        QCOMPARE(familyAtRow(plan, 3)->attention,
            QStringList{"phone \"4712345679\" was stored as a number and lost its leading zero (row 3)"});
        QCOMPARE(familyAtRow(plan, 2)->status, PlannedFamily::Status::New);
        QCOMPARE(familyAtRow(plan, 4)->status, PlannedFamily::Status::New);
    }

    void datesOfBirthInTheOfficesStyles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<QString>("stored"); // empty: needs attention
        QTest::newRow("day first with slashes") << "15/01/1960" << false << "1960-01-15";
        QTest::newRow("ISO") << "1965-03-02" << false << "1965-03-02";
        QTest::newRow("month name") << "5 Jan 1990" << false << "1990-01-05";
        // Settles the order where both readings would be valid dates: the day comes first, so
        // 02.03. is the second of March.
        QTest::newRow("dots") << "02.03.1965" << false << "1965-03-02";
        // Spreadsheets count days from 30 December 1899: 32874 is 1 January 1990, and 14 days
        // later is 32888.
        QTest::newRow("day count of a cell that lost its format") << "32888" << true << "1990-01-15";
        // Read as a day count, 1990 would be a day in June 1905. It is far more likely a bare
        // year, so it is refused instead of being stored as a wrong date.
        QTest::newRow("a year alone") << "1990" << true << "";
        QTest::newRow("no such day") << "31/02/1990" << false << "";
        // The century is not stated, so the date is refused rather than completed by a guess.
        QTest::newRow("two-digit year") << "15/01/60" << false << "";
    }

    void datesOfBirthInTheOfficesStyles()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(QString, stored);
        SourceTable table = tableOf({{"Name", "DOB"}, {"Ann", text}});
        if (number)
            table.rows[1].cells[1].kind = SourceCell::Kind::Number;
        const ImportPlan plan = ImportPlanner::plan(table, ImportFields::suggestAll(table.headers()), {});
        const PlannedFamily& family = plan.families.first();
        if (stored.isEmpty()) {
            QCOMPARE(family.attention,
                QStringList{QStringLiteral("unreadable date of birth \"%1\" of Ann (row 2)").arg(text)});
        } else {
            // Checked before the date, so that a refused date fails with the planner's reason in
            // the message.
            QCOMPARE(family.attention, QStringList());
            QCOMPARE(family.persons.first().dateOfBirth, stored);
        }
    }

    // Each sheet carries only the columns for one way of matching, and the expected note names
    // that way. The texts differ from the stored ones in case, spaces or hyphens where this must
    // not matter: "04 71-000 003" equals 0471000003.
    void membersAreMatchedByCodeElseByContact_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("how");
        QTest::newRow("code") << QStringList{"Member code", "Name"} << QStringList{"3", "Renamed"} << "member code";
        QTest::newRow("family name and phone")
            << QStringList{"Name", "House name", "Phone"} << QStringList{"Someone", "Oakwood", "04 71-000 003"}
            << "family name and phone";
        QTest::newRow("e-mail") << QStringList{"Name", "Email"} << QStringList{"Someone", "C@Example.org"} << "e-mail";
        QTest::newRow("name and phone") << QStringList{"Name", "Phone"} << QStringList{"Carl Third", "0471000003"}
                                        << "name and phone";
        QTest::newRow("name and address")
            << QStringList{"Name", "Address"} << QStringList{"carl third", "3 Main St"} << "name and address";
    }

    void membersAreMatchedByCodeElseByContact()
    {
        QFETCH(QStringList, header);
        QFETCH(QStringList, row);
        QFETCH(QString, how);
        auto db = AppDatabase::inMemory();
        // Dora is stored as well, so a match has to pick the right member and cannot succeed just
        // because there is only one.
        commit(db,
            tableOf({{"Member code", "Name", "House name", "Phone", "Email", "Address"},
                {"3", "Carl Third", "Oakwood", "0471000003", "c@example.org", "3 Main St"},
                {"4", "Dora Fourth", "Elmwood", "0471000004", "d@example.org", "4 Main St"}}));
        const ImportPlan plan = preview(db, tableOf({header, row}), ImportFields::suggestAll(header));
        QCOMPARE(plan.families.size(), 1);
        QCOMPARE(plan.families.first().member.memberCode, 3);
        QCOMPARE(plan.families.first().notes, QStringList{"matched by " + how});
        // Either Updated or Unchanged is right here: "Renamed" changes the stored name, while the
        // same name and phone change nothing.
        QVERIFY(plan.families.first().status != PlannedFamily::Status::New);
    }

    void newPersonsTakeTheNextCodeOfTheMembersBlock()
    {
        auto db = sampleDatabase();
        // Member 1 holds 101…104; member 7 holds 701…705; a new member takes 21 and its block.
        const SourceTable table = tableOf({{"Member code", "Name", "Child 1", "Child 2"}, {"1", "", "Newborn One", ""},
            {"7", "", "Newborn Seven", "Second Seven"}, {"", "New Family", "Kid", ""}});
        // The rows for members 1 and 7 leave the name blank. The member code identifies them, so
        // they are not held back for want of a name.
        const ImportOutcome outcome = commit(db, table);
        QCOMPARE(outcome.leftOut, 0);
        const QStringList content = contentOf(db);
        // The comma after the number matters: without it the filter would also find members 10 to
        // 19.
        QVERIFY(content.filter("memberCode: 1,").first().contains("105 Newborn One"));
        QVERIFY(content.filter("memberCode: 7,").first().contains("706 Newborn Seven"));
        // Two children added to one member in the same import must get successive codes, so the
        // second has to take account of the first before either is stored.
        QVERIFY(content.filter("memberCode: 7,").first().contains("707 Second Seven"));
        QVERIFY(content.filter("memberCode: 21,").first().contains("2101 New Family - - HD | 2102 Kid"));
    }

    void aPhotoColumnFillsInMissingPhotosFromFilesBesideTheSheet()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("pictures");
        // Width and height differ, so the size check further down would notice a picture that was
        // turned or cropped.
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(dir.filePath("pictures/new.jpg"), "JPEG"));
        QVERIFY(picture.save(dir.filePath("sample one.jpg"), "JPEG"));
        QFile text(dir.filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0);
        text.close();

        auto db = sampleDatabase();
        // Gives member 2 a photo of its own, to prove that the import fills gaps but does not
        // replace what is there.
        db->run([](DbSession& s) {
              MembersCompanion photo;
              photo.familyPhotoBase64 = OptionalText(ImageUtils::generatePlaceholder());
              s.update(photo, Filter::equals(QStringLiteral("member_code"), 2));
          }).waitForFinished();
        const QHash<qint64, QString> before = photosByCode(db);
        // A new family with a photo in a folder, one whose "photo" is no picture, one with a missing
        // file; member 1 gains the photo it lacks; member 2 keeps its own.
        const SourceTable table = tableOf(
            {{"Member code", "Name", "Photo"}, {"", "New Family", "pictures/new.jpg"}, {"", "Text Family", "notes.txt"},
                {"", "Lost Family", "gone.jpg"}, {"1", "", "sample one.jpg"}, {"2", "", "pictures/new.jpg"}});
        // The photo names in the sheet are resolved from the folder passed last, including the one
        // in the subfolder.
        const ImportOutcome outcome = commit(db, table, {}, dir.path());
        // The two are the picture of New Family and the one for member 1.
        QCOMPARE(outcome.photosAdded, 2);
        QCOMPARE(outcome.photoProblems.size(), 2);
        QVERIFY2(outcome.photoProblems.at(0).contains("notes.txt' not an image; left out"),
            qPrintable(outcome.photoProblems.at(0)));
        QVERIFY2(outcome.photoProblems.at(1).contains("gone.jpg'"), qPrintable(outcome.photoProblems.at(1)));

        const QHash<qint64, QString> after = photosByCode(db);
        const std::optional<QByteArray> stored = ImageUtils::decode(after.value(1));
        QVERIFY(stored);
        QCOMPARE(QImage::fromData(*stored).size(), QSize(300, 200));
        QCOMPARE(after.value(2), before.value(2));
        // Member 1 no longer lacks a photo, which takes one away. Text Family and Lost Family
        // arrive without one, which adds two.
        QCOMPARE(after.values().count(QString()), before.values().count(QString()) - 1 + 2); // two new without
        // A photo that cannot be used costs only the photo: all three new families are still
        // stored.
        QCOMPARE(outcome.membersAdded, 3);

        // Importing the same file again changes nothing: each member has its photo now.
        const ImportPlan again = preview(db, table, ImportFields::suggestAll(table.headers()));
        // Rows 5 and 6 are members 1 and 2, since the header is row 1 and the three new families
        // take rows 2 to 4.
        QCOMPARE(familyAtRow(again, 5)->status, PlannedFamily::Status::Unchanged);
        QCOMPARE(familyAtRow(again, 6)->status, PlannedFamily::Status::Unchanged);
        QVERIFY(familyAtRow(again, 6)->notes.contains("keeps its photo (the file's photo is not used)"));
    }

    void commitSavesABackupOfTheDataAsItWasFirst()
    {
        QTemporaryDir dir;
        auto db = sampleDatabase();
        // Gives photos to the members lacking one and keeps the returned number, which is then the
        // number of photo files expected beside the backup.
        const int photos
            = db->run([](DbSession& s) { return s.setPhotoWhereMissing(ImageUtils::generatePlaceholder()); }).result();
        // A fixed time makes the name predictable: 14:05:09 on 3 March 2026 becomes
        // 20260303_140509, with zeros filled in.
        const QString backup
            = dir.filePath(SpreadsheetImport::backupFileName(QDateTime(QDate(2026, 3, 3), QTime(14, 5, 9))));
        QCOMPARE(QFileInfo(backup).fileName(), "Kinfolio_Backup_before_import_20260303_140509.xlsx");
        const ImportOutcome outcome = commit(db, tableOf(roster()), backup);
        QCOMPARE(outcome.backupPath, backup);
        QCOMPARE(outcome.membersAdded, 3);
        const auto reader = WorkbookReader::openFile(backup);
        // One header row and the 20 sample members. The import adds three more, so this count
        // shows that the backup was written before the new data.
        QCOMPARE(reader->readSheet("Members").rowCount(), 1 + 20);
        QCOMPARE(reader->readSheet("MemberFamilies").rowCount(), 1 + 84);
        // The photos go beside it, so that restoring it undoes the import whole.
        QCOMPARE(outcome.photosBackedUp, photos);
        QCOMPARE(QDir(PhotoFolder::besideWorkbook(backup)).entryList({"*.jpg"}, QDir::Files).size(), photos);
        // The photo folder is called after the backup file, without its extension and with
        // "-photos" added, so the two can be recognised as a pair.
        QCOMPARE(outcome.photosLine(),
            QStringLiteral(" (with its %1 photos in Kinfolio_Backup_before_import_20260303_140509-photos)")
                .arg(photos));
    }
};

// Runs without a graphical session, since QImage needs no GUI application object. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSpreadsheetImport)
#include "tst_spreadsheet_import.moc"
