// The regions and relationships screens: search, empty texts, the form dialog with its trimming,
// upper-casing and length limit, refused writes, Cancel, and delete.

#include "list_test_support.h"
#include "screens/manage_regions_screen.h"
#include "screens/manage_relationships_screen.h"
#include "widgets/busy_overlay.h"
#include "widgets/message_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <sqlite3.h>

using namespace ListTest;

namespace {

// Waits for each insert before starting the next, so ids follow the order of the list. The pairs
// are name first, then code, as RegionsCompanion::insert takes them;
// RelationshipsCompanion::insert takes the code first.
void addRegions(AppDatabase& db, const QList<QPair<QString, QString>>& nameAndCode)
{
    for (const auto& [name, code] : nameAndCode)
        db.insert(RegionsCompanion::insert(name, code)).waitForFinished();
}

// Ordered by id, so rows come back in the order they were inserted, whatever order the screen
// shows. result() blocks until the query is done.
QList<Region> regions(AppDatabase& db)
{
    return db.select<Region>({}, {{QStringLiteral("id")}}).result();
}

// Ordered by id like regions(), so stored() gives a fixed order for both kinds.
QList<Relationship> relationships(AppDatabase& db)
{
    return db.select<Relationship>({}, {{QStringLiteral("id")}}).result();
}

/// Opens the screen of `kind` ("regions" or "relationships").
ListScreenBase* openKind(GuiTest::Harness& h, const QString& kind, int& loads)
{
    if (kind == QLatin1String("regions"))
        return open(h, new ManageRegionsScreen(h.context()), loads);
    // Any `kind` other than "regions" ends up here, so a misspelt one opens this screen instead of
    // failing.
    return open(h, new ManageRelationshipsScreen(h.context()), loads);
}

/// The name and code fields of the open form of `kind`.
QPair<TextField*, TextField*> formFields(GuiTest::Harness& h, const QString& kind)
{
    // The form has to be open already: field() searches the topmost dialog and gives null when
    // there is none.
    if (kind == QLatin1String("regions"))
        return {field(h, "regionName"), field(h, "regionCode")};
    return {field(h, "relation"), field(h, "relationCode")};
}

/// Rows of the table of `kind` as "name/code".
QStringList stored(AppDatabase& db, const QString& kind)
{
    // Reads the table itself and not the list on screen, so the exact spelling is compared:
    // "North/nz" and "North/NZ" differ.
    QStringList rows;
    if (kind == QLatin1String("regions")) {
        for (const Region& r : regions(db))
            rows.append(r.regionName + u'/' + r.regionCode);
    } else {
        for (const Relationship& r : relationships(db))
            rows.append(r.relation + u'/' + r.relationCode);
    }
    return rows;
}

} // namespace

// Runs both screens against a real SQLite file in the harness's temporary folder. A test usually
// fills the table directly, opens the screen, acts by mouse and keyboard, and then compares the
// titles shown with the rows stored. The `loads` counter ties these together: a value noted before
// an action and seen to rise afterwards proves that the list has been loaded again, where a check
// of the titles alone could pass on the old rows.
class TestCodeTableScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the first Harness is built, so the standard paths already point to test
    // locations when a window opens.
    void initTestCase() { GuiTest::isolate(); }

    // The rows searched are "east side" with code ES, "West" with WST and "North Zone" with NZ;
    // the expected titles follow from names and codes together.
    void searchIgnoresCaseKeepsSpacesAndLoadOrder_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The directory's name order: case does not decide it.
        const QStringList all{"east side", "North Zone", "West"};
        QTest::newRow("empty shows all in name order") << "" << all;
        QTest::newRow("lower-case part of a name") << "zone" << QStringList{"North Zone"};
        QTest::newRow("upper-case finds the same") << "ZONE" << QStringList{"North Zone"};
        // "es" is no part of the name "east side" but equals its code without regard to case, and
        // it lies inside "West". The matches keep the order of the list, whether name or code
        // matched.
        QTest::newRow("name or code, list order kept") << "es" << QStringList{"east side", "West"};
        // No name contains "nz"; it is found through the code NZ.
        QTest::newRow("code only") << "nz" << QStringList{"North Zone"};
        // The space counts as text to find: two of the names contain one, "West" does not.
        QTest::newRow("single space is not trimmed") << " " << QStringList{"east side", "North Zone"};
        // "west" alone would find "West", but with its trailing space it matches neither a name
        // nor a code.
        QTest::newRow("trailing space is part of the query") << "west " << QStringList{};
    }

    void searchIgnoresCaseKeepsSpacesAndLoadOrder()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        GuiTest::Harness h(actualMode());
        // Inserted in another order than the expected one, so a list that merely kept the
        // insertion order would fail.
        addRegions(*db(h), {{"east side", "ES"}, {"West", "WST"}, {"North Zone", "NZ"}});
        int loads = 0;
        auto* screen = open(h, new ManageRegionsScreen(h.context()), loads);
        // The filter works while typing: nothing is awaited between the keys and the comparison.
        // An empty query sends no keys and leaves the list as loaded.
        QTest::keyClicks(screen->searchField(), query);
        QCOMPARE(shownTitles(screen), expected);
        // This text depends on rows having been loaded and not on hits, so it is set even while
        // matches are shown.
        QCOMPARE(screen->listView()->emptyText(), QStringLiteral("No regions match your search."));
    }

    void emptyTablesInviteToAdd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("emptyText");
        QTest::newRow("regions") << "regions"
                                 << "No regions yet. Click Add to create one.";
        QTest::newRow("relationships") << "relationships"
                                       << "No relationships yet. Click Add to create one.";
    }

    void emptyTablesInviteToAdd()
    {
        QFETCH(QString, kind);
        QFETCH(QString, emptyText);
        GuiTest::Harness h(actualMode());
        int loads = 0;
        ListScreenBase* screen = openKind(h, kind, loads);
        QCOMPARE(screen->listView()->recordModel()->rowCount(), 0);
        QCOMPARE(screen->listView()->emptyText(), emptyText);
        // isHidden() asks for the widget's own state, so a hidden parent alone would not make this
        // pass.
        QVERIFY(screen->countLine()->isHidden());
        QTest::keyClicks(screen->searchField(), QStringLiteral("a"));
        QCOMPARE(screen->listView()->emptyText(), emptyText); // nothing loaded: still the invitation
    }

    void clearButtonShowsEveryRowAgain()
    {
        GuiTest::Harness h(actualMode());
        // "A" and "a" differ by case alone, so the distinct codes A1 and A2 are what tells the two
        // rows apart in the search.
        addRegions(*db(h), {{"b", "B"}, {"A", "A1"}, {"a", "A2"}});
        int loads = 0;
        auto* screen = open(h, new ManageRegionsScreen(h.context()), loads);
        QTest::keyClicks(screen->searchField(), QStringLiteral("a2"));
        // "a2" is part of no name and of one code, A2, which leaves the row titled "a".
        QCOMPARE(shownTitles(screen), QStringList{"a"});
        QVERIFY(screen->searchField()->clearAction()->isVisible());
        screen->searchField()->clearAction()->trigger();
        QCOMPARE(screen->searchField()->text(), QString());
        // "a" comes before "A" although "A" was inserted first, so insertion order does not decide
        // between names that differ only in case.
        QCOMPARE(shownTitles(screen), (QStringList{"a", "A", "b"}));
        QVERIFY(!screen->searchField()->clearAction()->isVisible());
    }

    // `expected` has the "name/code" form that stored() builds. Both kinds lose the blanks around
    // their input, but " nz " becomes "nz" for a region while " so " becomes "SO" for a
    // relationship.
    void savingTrimsAndUpperCasesOnlyRelationCodes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("region code keeps its letters") << "regions"
                                                       << "  North  "
                                                       << " nz "
                                                       << "North/nz";
        QTest::newRow("relation code upper-cased") << "relationships"
                                                   << " Son "
                                                   << " so "
                                                   << "Son/SO";
        // Four letters are the most the relation code field takes, so the longest code has to
        // arrive whole.
        QTest::newRow("relation code of four letters") << "relationships"
                                                       << "Grandson"
                                                       << "gson"
                                                       << "Grandson/GSON";
    }

    void savingTrimsAndUpperCasesOnlyRelationCodes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        GuiTest::Harness h(actualMode());
        int loads = 0;
        ListScreenBase* screen = openKind(h, kind, loads);
        pressAdd(screen);
        QVERIFY(form(h));
        // The same button reads "Update" when an existing row is edited.
        QCOMPARE(form(h)->saveButton()->text(), QStringLiteral("Add"));
        const auto [nameField, codeField] = formFields(h, kind);
        QTest::keyClicks(nameField->lineEdit(), name);
        QTest::keyClicks(codeField->lineEdit(), code);
        // Noted just before saving, so the wait below is met by the reload after the save and not
        // by the screen's first load.
        const int before = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(loads > before);
        // By the time the list has been loaded again the form is already closed, so this needs no
        // wait.
        QVERIFY(!h.dialog());
        QCOMPARE(stored(*db(h), kind), QStringList{expected});
        // section() with 0, 0 takes the part before the first slash: "Son/SO" gives "Son", the
        // title of the row.
        QCOMPARE(shownTitles(screen), QStringList{expected.section(u'/', 0, 0)});
        // The add is offered for undoing, and Undo takes it back.
        MessageBar& bar = h.context().messageBar;
        QTRY_VERIFY(bar.isShowing());
        QCOMPARE(bar.text(), kind == "regions" ? QStringLiteral("Region saved") : QStringLiteral("Relationship saved"));
        auto* undo = bar.findChild<QPushButton*>(QStringLiteral("messageAction"));
        QVERIFY(undo && undo->isVisible());
        QTest::mouseClick(undo, Qt::LeftButton);
        // When the bar says "Undone", the row is already gone from both the table and the list, so
        // plain comparisons are enough below.
        QTRY_COMPARE(bar.text(), QStringLiteral("Undone"));
        QCOMPARE(stored(*db(h), kind), QStringList());
        QCOMPARE(shownTitles(screen), QStringList());
    }

    // Shows the limit by typing past it, then shows on the other screen that the limit belongs to
    // relation codes.
    void relationCodeTakesAtMostFourCharacters()
    {
        GuiTest::Harness h(actualMode());
        int loads = 0;
        ListScreenBase* screen = openKind(h, QStringLiteral("relationships"), loads);
        pressAdd(screen);
        TextField* code = field(h, "relationCode");
        QTest::keyClicks(code->lineEdit(), QStringLiteral("abcdef"));
        // Letters beyond the fourth are dropped as they are typed. The text is still lower-case
        // here, because upper-casing takes place on saving.
        QCOMPARE(code->text(), QStringLiteral("abcd"));
        QCOMPARE(code->maxLength(), 4);

        // Regions have no such limit.
        h.answerDialog("dialogCancel");
        // This screen needs a counter of its own: open() waits for a count above zero, which
        // `loads` has already passed through the first screen.
        int regionLoads = 0;
        auto* regionsScreen = open(h, new ManageRegionsScreen(h.context()), regionLoads);
        pressAdd(regionsScreen);
        QTest::keyClicks(field(h, "regionCode")->lineEdit(), QStringLiteral("abcdefgh"));
        QCOMPARE(field(h, "regionCode")->text(), QStringLiteral("abcdefgh"));
    }

    // Blank means empty as well as spaces only, and either field being blank is enough to stop the
    // save.
    void blankInputKeepsDialogOpenAndWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("region name of spaces") << "regions"
                                               << "   "
                                               << "N";
        QTest::newRow("region code of spaces") << "regions"
                                               << "North"
                                               << "  ";
        QTest::newRow("relation empty") << "relationships"
                                        << ""
                                        << "SO";
        QTest::newRow("relation code of spaces") << "relationships"
                                                 << "Son"
                                                 << "  ";
    }

    void blankInputKeepsDialogOpenAndWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, code);
        GuiTest::Harness h(actualMode());
        int loads = 0;
        ListScreenBase* screen = openKind(h, kind, loads);
        pressAdd(screen);
        const auto [nameField, codeField] = formFields(h, kind);
        QTest::keyClicks(nameField->lineEdit(), name);
        QTest::keyClicks(codeField->lineEdit(), code);
        // Created before the click, because the signal may be emitted during it. The count is
        // checked before wait(), since wait() notices only emissions that come after it has
        // started.
        QSignalSpy handled(form(h), &ListScreenForm::saveFinished);
        QVERIFY(h.answerDialog("dialogConfirm"));
        QVERIFY(handled.count() > 0 || handled.wait());
        // The signal also reports a save that did not take place, with false as its first
        // argument.
        QCOMPARE(handled.first().first().toBool(), false);
        QVERIFY(form(h));
        // The spaces are still there: trimming applies to what would be saved and does not rewrite
        // what the person typed.
        QCOMPARE(nameField->text(), name);
        QCOMPARE(codeField->text(), code);
        // Blank input is turned down without an error text in the form and without a message in
        // the bar; the sign of it is that the form stays open.
        QCOMPARE(form(h)->errorText(), QString());
        QVERIFY(!h.context().messageBar.isShowing());
        QCOMPARE(stored(*db(h), kind), QStringList{});
    }

    // `editing` chooses between changing an existing row and adding a new one; both have to run
    // into the uniqueness of the code.
    void refusedDuplicateCodeKeepsFormAndShowsReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editing");
        QTest::newRow("add region with a taken code") << "regions" << false;
        QTest::newRow("change region code to a taken one") << "regions" << true;
        QTest::newRow("add relation with a taken code, typed lower-case") << "relationships" << false;
    }

    void refusedDuplicateCodeKeepsFormAndShowsReason()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editing);
        GuiTest::Harness h(actualMode());
        if (kind == QLatin1String("regions"))
            addRegions(*db(h), {{"North", "N"}, {"South", "S"}});
        else
            db(h)
                ->insert(RelationshipsCompanion::insert(QStringLiteral("SO"), QStringLiteral("Son")))
                .waitForFinished();
        // Taken before the attempt, to show that a refused write leaves the table as it was,
        // including the name of the row being edited.
        const QStringList before = stored(*db(h), kind);
        int loads = 0;
        ListScreenBase* screen = openKind(h, kind, loads);
        if (editing)
            pressAction(screen, QStringLiteral("South"), QStringLiteral("edit"));
        else
            pressAdd(screen);
        QVERIFY(form(h));
        const auto [nameField, codeField] = formFields(h, kind);
        // type() replaces the whole text, so it serves the empty form of an add and the prefilled
        // form of an edit alike.
        type(nameField, QStringLiteral("Other"));
        // Region codes keep their case, so exactly "N" is needed to clash with North. "so" clashes
        // with the stored "SO" only because it is upper-cased on saving.
        type(codeField, kind == QLatin1String("regions") ? QStringLiteral("N") : QStringLiteral("so"));
        const int loadsBefore = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        // form(h) is looked up anew on each try, so the form has to stay open throughout this
        // wait, which is part of what is tested.
        QTRY_VERIFY(!form(h)->errorText().isEmpty());
        QVERIFY2(form(h)->errorText().contains(QStringLiteral("already exists")), qPrintable(form(h)->errorText()));
        QVERIFY(form(h)->findChild<QLabel*>(QStringLiteral("formError"))->isVisible());
        QCOMPARE(nameField->text(), QStringLiteral("Other"));
        // After the refusal the button can be used again; otherwise the code could not be mended
        // in the same dialog.
        QVERIFY(form(h)->saveButton()->isEnabled());
        QCOMPARE(stored(*db(h), kind), before);
        // A refused write does not make the list load again.
        QCOMPARE(loads, loadsBefore);

        // Mending the code saves from the same dialog.
        type(codeField, QStringLiteral("OT"));
        // "OT" is free in both tables, so the second attempt goes through, and the error left by
        // the first does not block it.
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());
        QTRY_VERIFY(shownTitles(screen).contains(QStringLiteral("Other")));
    }

    void cancelOrOutsideClickWritesNothing_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("Cancel") << false;
        QTest::newRow("click outside") << true;
    }

    // Both ways out start from a changed form, so an accidental save would show up as "Changed" in
    // the table or in the list.
    void cancelOrOutsideClickWritesNothing()
    {
        QFETCH(bool, outside);
        GuiTest::Harness h(actualMode());
        addRegions(*db(h), {{"North", "N"}});
        int loads = 0;
        auto* screen = open(h, new ManageRegionsScreen(h.context()), loads);
        pressAction(screen, QStringLiteral("North"), QStringLiteral("edit"));
        QCOMPARE(form(h)->title(), QStringLiteral("Edit Region"));
        QCOMPARE(form(h)->saveButton()->text(), QStringLiteral("Update"));
        QCOMPARE(field(h, "regionName")->text(), QStringLiteral("North"));
        type(field(h, "regionName"), QStringLiteral("Changed"));
        if (outside) {
            // The form was changed: a click outside asks before it discards.
            clickOutside(h);
            // The question is a second dialog on top of the form, and dialog() returns the topmost
            // one. The title is checked because the form itself would satisfy a mere test for an
            // open dialog.
            QTRY_VERIFY(h.dialog() && h.dialog()->title() == QStringLiteral("Discard changes?"));
            QVERIFY(h.answerDialog("dialogConfirm"));
        } else {
            // Unlike the click outside, Cancel drops the changes without asking.
            QVERIFY(h.answerDialog("dialogCancel"));
        }
        // Confirming the question has to close the form beneath it too, so no dialog may remain in
        // either case.
        QTRY_VERIFY(!h.dialog());
        QCOMPARE(stored(*db(h), QStringLiteral("regions")), QStringList{"North/N"});
        QCOMPARE(shownTitles(screen), QStringList{"North"});
    }

    // Renames a row while a search is active, and checks that the reload keeps the query and
    // applies it to the new names.
    void editReloadsWithSearchKept()
    {
        GuiTest::Harness h(actualMode());
        addRegions(*db(h), {{"North", "N"}, {"Northwest", "NW"}, {"South", "S"}});
        int loads = 0;
        auto* screen = open(h, new ManageRegionsScreen(h.context()), loads);
        QTest::keyClicks(screen->searchField(), QStringLiteral("north"));
        pressAction(screen, QStringLiteral("North"), QStringLiteral("edit"));
        // The new name still contains "north", so the row stays among the matches, but it now
        // sorts after "Northwest".
        type(field(h, "regionName"), QStringLiteral("Southern North"));
        type(field(h, "regionCode"), QStringLiteral("SN"));
        const int before = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(loads > before);
        QCOMPARE(screen->searchField()->text(), QStringLiteral("north"));
        QCOMPARE(shownTitles(screen), (QStringList{"Northwest", "Southern North"}));
        // Read in id order, the renamed row is still first: the edit changed the existing row
        // instead of deleting it and adding another.
        QCOMPARE(
            stored(*db(h), QStringLiteral("regions")), (QStringList{"Southern North/SN", "Northwest/NW", "South/S"}));
    }

    // A member refers to its region by the code's text, so the region can be deleted while it is
    // in use, and the member is left as it was.
    void deletingRegionInUseKeepsMembersCode()
    {
        GuiTest::Harness h(actualMode());
        addRegions(*db(h), {{"North", "N"}, {"South", "S"}});
        MembersCompanion member = MembersCompanion::insert(7, QStringLiteral("Anna"));
        // The region code is optional for a member, so it is set separately from the required code
        // and name.
        member.regionCode = OptionalText(QStringLiteral("N"));
        db(h)->insert(member).waitForFinished();
        int loads = 0;
        auto* screen = open(h, new ManageRegionsScreen(h.context()), loads);
        pressAction(screen, QStringLiteral("North"), QStringLiteral("delete"));
        // Deleting opens a ConfirmDialog and not a ListScreenForm, so form(h) would be null here.
        auto* confirm = qobject_cast<ConfirmDialog*>(h.dialog());
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("Delete Region"));
        // The row is named as "name (code)". The sentence about members belongs to regions; the
        // question for a relationship ends after the name.
        QCOMPARE(confirm->text(),
            QStringLiteral("Delete \"North (N)\"?\n\nMembers assigned to this region will keep the region code, but it "
                           "will no longer resolve to a name."));
        const int before = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(loads > before);
        QCOMPARE(shownTitles(screen), QStringList{"South"});
        const QList<Member> members = db(h)->select<Member>().result();
        QCOMPARE(members.size(), 1);
        // The code is still N although no region has it any more: the delete neither clears it nor
        // removes the member.
        QCOMPARE(members.first().regionCode, OptionalText(QStringLiteral("N")));
    }

    void deleteNotConfirmedKeepsRow_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("Cancel") << false;
        QTest::newRow("click outside") << true;
    }

    void deleteNotConfirmedKeepsRow()
    {
        QFETCH(bool, outside);
        GuiTest::Harness h(actualMode());
        db(h)->insert(RelationshipsCompanion::insert(QStringLiteral("SO"), QStringLiteral("Son"))).waitForFinished();
        int loads = 0;
        auto* screen = open(h, new ManageRelationshipsScreen(h.context()), loads);
        // Created before the delete button is pressed, so that the end of the operation is caught
        // even if it comes while the dialog closes.
        QSignalSpy finished(screen, &Screen::operationFinished);
        pressAction(screen, QStringLiteral("Son"), QStringLiteral("delete"));
        auto* confirm = qobject_cast<ConfirmDialog*>(h.dialog());
        QVERIFY(confirm);
        QCOMPARE(confirm->title(), QStringLiteral("Delete Relationship"));
        QCOMPARE(confirm->text(), QStringLiteral("Delete \"Son (SO)\"?"));
        if (outside)
            clickOutside(h);
        else
            QVERIFY(h.answerDialog("dialogCancel"));
        // Nothing has been typed in this dialog, so a click outside closes it at once, without a
        // question about discarding.
        QTRY_VERIFY(!h.dialog());
        // The operation reports its end even when the delete is declined. Waiting for it makes
        // sure that nothing is still under way when the table is read.
        QVERIFY(finished.count() > 0 || finished.wait());
        QCOMPARE(stored(*db(h), QStringLiteral("relationships")), QStringList{"Son/SO"});
        QCOMPARE(shownTitles(screen), QStringList{"Son"});
    }

    // Locks the database file from a second connection before the screen opens, follows the screen
    // from waiting to its load error, then releases the lock and loads the list through the retry
    // button.
    void busyDatabaseSaysSoAndOffersRetry()
    {
        GuiTest::Harness h(actualMode());
        std::shared_ptr<AppDatabase> database = db(h);
        database->select<Region>().waitForFinished(); // the file exists, with its tables
        const QString path = h.dataDir.filePath(QStringLiteral("kinfolio.db"));
        // Another program holds the file's write lock.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        // EXCLUSIVE takes the lock at once and not at the first write, and the connection keeps it
        // until COMMIT or ROLLBACK. The first load of the list therefore has to wait.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        // push() and not open(): open() waits for a load to finish, and the lock is holding that
        // load up.
        auto* screen = h.push(new ManageRegionsScreen(h.context()));
        auto* waiting = h.window->findChild<BusyOverlay*>(QStringLiteral("lockWaitLayer"));
        QVERIFY(waiting);
        QTRY_VERIFY(waiting->isBusy());
        QCOMPARE(waiting->label(), QStringLiteral("Waiting for another program to finish…"));
        // The list's own busy layer (its first load) stays, but only one box is drawn.
        auto* loading = screen->findChild<BusyOverlay*>(QString(), Qt::FindChildrenRecursively);
        QVERIFY(loading && loading->isBusy());
        QVERIFY(loading->isQuiet());

        // It stays locked beyond the wait: the list says so in place, never as an empty table.
        auto* loadError = screen->findChild<QWidget*>(QStringLiteral("loadError"));
        // The error appears only when the wait for the lock has run out, which may take longer
        // than the five seconds QTRY_VERIFY allows by default, hence 15000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(loadError->isVisible(), 15000);
        QVERIFY(!waiting->isBusy());
        QVERIFY(!screen->listView()->isVisible());
        QVERIFY(screen->findChild<QLabel*>(QStringLiteral("loadErrorText"))
                    ->text()
                    .startsWith(QStringLiteral("Could not load the list.")));

        // The connection that holds the lock adds the row and commits, which also frees the file.
        // As the row did not exist before, seeing it after the retry proves that the table was
        // read anew.
        QCOMPARE(sqlite3_exec(other, "INSERT INTO regions (region_name, region_code) VALUES ('North', 'N'); COMMIT",
                     nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(other);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("retryLoad")), Qt::LeftButton);
        QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("North")});
        QVERIFY(!loadError->isVisible());
        QVERIFY(screen->listView()->isVisible());
    }

    // Here the lock is taken after the list has loaded and the form is filled in, so it is the
    // save that has to wait. The test follows the form through the wait, the failure, a press of
    // Escape and a second, successful save.
    void saveFromAFormWaitsUnderALayerAboveTheForm()
    {
        GuiTest::Harness h(actualMode());
        int loads = 0;
        auto* screen = open(h, new ManageRegionsScreen(h.context()), loads);
        pressAdd(screen);
        QTRY_VERIFY(h.dialog());
        // This local hides ListTest::form(). The pointer is kept so that later checks can tell
        // this very form from a dialog stacked on top of it.
        auto* form = qobject_cast<ListScreenForm*>(h.dialog());
        QVERIFY(form);
        QTest::keyClicks(field(h, "regionName")->lineEdit(), "North");
        QTest::keyClicks(field(h, "regionCode")->lineEdit(), "N");
        sqlite3* other = nullptr;
        QCOMPARE(
            sqlite3_open(h.dataDir.filePath(QStringLiteral("kinfolio.db")).toUtf8().constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Enter in the code field saves
        auto* waiting = h.window->findChild<BusyOverlay*>(QStringLiteral("lockWaitLayer"));
        QTRY_VERIFY(waiting->isBusy());
        // Over the form, not hidden behind it: stacked above it and covering its card.
        const QObjectList& stack = h.window->children();
        // Qt keeps sibling widgets in stacking order, with the topmost last in children(), so the
        // higher index is the one drawn above.
        QVERIFY(stack.indexOf(waiting) > stack.indexOf(form));
        QVERIFY(waiting->geometry().contains(form->card()->geometry()));

        // It stays locked beyond the wait: the form says so and keeps the keyboard, so Escape asks
        // before throwing the input away and never reaches the screen behind.
        QTRY_VERIFY_WITH_TIMEOUT(!form->errorText().isEmpty(), 15000);
        QVERIFY(!waiting->isBusy());
        QVERIFY(form->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The form holds typed text, so Escape opens the question about discarding; a dialog other
        // than `form` is now on top.
        QTRY_VERIFY(h.dialog() && h.dialog() != form);
        // The screen below is still the same one: Escape was not taken as a step back in the
        // navigation.
        QCOMPARE(h.top(), screen);
        QVERIFY(h.answerDialog("dialogCancel")); // keep editing

        // Once the other program has let go, the same form saves.
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        // The question has to be gone and the form on top again before the next click, or
        // "dialogConfirm" would be looked up in the question and throw the input away.
        QTRY_COMPARE(h.dialog(), form);
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());
        // Exactly one row: the attempt that failed under the lock left nothing behind, and the
        // second one saved the text typed before it.
        QCOMPARE(stored(*db(h), QStringLiteral("regions")), QStringList{QStringLiteral("North/N")});
    }

    void rowsShowCodeBadgeAndSubtitle()
    {
        GuiTest::Harness h(actualMode());
        db(h)->insert(RelationshipsCompanion::insert(QStringLiteral("HD"), QStringLiteral("Head"))).waitForFinished();
        int loads = 0;
        auto* screen = open(h, new ManageRelationshipsScreen(h.context()), loads);
        // shownItem() gives a default item when no row has the title, so a missing row shows up as
        // a failed comparison of the badge below.
        const RecordListItem item = shownItem(screen, QStringLiteral("Head"));
        // The badge carries the bare code, while the subtitle puts "Code: " in front of it.
        QCOMPARE(item.badge, QStringLiteral("HD"));
        QCOMPARE(item.subtitle, QStringLiteral("Code: HD"));
        QCOMPARE(screen->searchField()->placeholderText(), QStringLiteral("Search by relation or code…"));
    }
};

// Supplies main() with a QApplication, which the widgets need; the .moc include below brings in
// the code generated for the Q_OBJECT class of this .cpp file.
QTEST_MAIN(TestCodeTableScreens)
#include "tst_code_table_screens.moc"
