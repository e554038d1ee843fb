// The member families screen: the busy page until the first load, the no-members strip, the member
// filter (typed or chosen) with its count line and "Add", search over the member's names, rows with
// badge, relation, date of birth and member, the form with its code tag, typed member, typed dates,
// date picker and stored dates, and refused writes.

#include "list_test_support.h"
#include "screens/manage_member_families_screen.h"
#include "screens/member_family_form.h"
#include "utils/dob_format.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/searchable_drop_down_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>

using namespace ListTest;

namespace {

// Inserts one member and blocks until the write is done. The value returned is the row's database
// id, which family rows point at; it is not the member code passed in, so the two must not be
// swapped in the tests.
qint64 addMember(AppDatabase& db, qint64 code, const QString& name, OptionalText familyName = std::nullopt)
{
    MembersCompanion row = MembersCompanion::insert(code, name);
    row.memberFamilyName = familyName;
    return db.insert(row).result();
}

// Writes a family row straight to the database, past the form and its code calculation, so a test
// can set up codes, relations or dates the form would not produce. It waits for the write, so a
// screen opened afterwards reads the row.
void addFamilyMember(AppDatabase& db, qint64 memberId, qint64 code, const QString& name,
    OptionalText relation = std::nullopt, OptionalText dob = std::nullopt, OptionalText phone = std::nullopt)
{
    MemberFamiliesCompanion row = MemberFamiliesCompanion::insert(memberId, code, name);
    row.relationCode = relation;
    row.dateOfBirth = dob;
    row.phoneNumber = phone;
    db.insert(row).waitForFinished();
}

// Reads the stored rows in order of their code. Tests therefore use first() for the lowest code
// and last() for the newest row of the highest block, whatever order the rows were written in.
QList<MemberFamily> familyRows(AppDatabase& db)
{
    return db.select<MemberFamily>({}, {{QStringLiteral("family_member_code")}}).result();
}

/// Chooses entry `index` of a drop-down as a person would.
void choose(DropDownField* field, int index)
{
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand after the index is set. A slot that listens to activated then already
    // sees the new index.
    field->comboBox()->setCurrentIndex(index);
    Q_EMIT field->comboBox()->activated(index);
}

// Gives null when no dialog is open or when the open one is of another type, so
// QTRY_VERIFY(familyForm(h)) can wait for the form to appear. Check it before reading anything
// through the result.
MemberFamilyForm* familyForm(GuiTest::Harness& h)
{
    return qobject_cast<MemberFamilyForm*>(h.dialog());
}

// Needs an open dialog, since h.dialog() is dereferenced without a check; call it after waiting
// for familyForm.
SearchableDropDownField* memberChoice(GuiTest::Harness& h)
{
    return h.dialog()->findChild<SearchableDropDownField*>(QStringLiteral("memberChoice"));
}

/// Puts the focus in a searchable drop-down and gives the widget that receives the keys.
QWidget* focusOn(SearchableDropDownField* field)
{
    field->lineEdit()->setFocus();
    // On failure QTRY_VERIFY expands to a plain return, which does not compile in a function that
    // returns a pointer, so it sits in a lambda returning void. The test is then marked as failed,
    // but this function still runs on.
    [&] { QTRY_VERIFY(field->isAncestorOf(QApplication::focusWidget())); }();
    // With the whole text selected, the first key typed replaces the entry shown instead of adding
    // to it.
    field->lineEdit()->selectAll();
    // The focus may be passed on by a focus proxy, as an editable QComboBox does for its line
    // edit, so the keys go to the widget that really holds it.
    return QApplication::focusWidget();
}

/// Types `text` into a searchable drop-down as a person would, then Enter.
void typeAndEnter(SearchableDropDownField* field, const QString& text)
{
    QWidget* keys = focusOn(field);
    QTest::keyClicks(keys, text);
    QTest::keyClick(keys, Qt::Key_Return);
}

/// The entries the typed text offers, as shown in the list under the field.
QStringList offered(SearchableDropDownField* field)
{
    QStringList texts;
    // completionModel holds only the matches for the text typed so far, while the completer's
    // source model would hold the full list. Call this after typing.
    QAbstractItemModel* model = field->completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// findChild also finds hidden children, so a tag is returned even while no member is chosen; tests
// check isVisible for that state.
QLabel* codeTag(GuiTest::Harness& h)
{
    return h.dialog()->findChild<QLabel*>(QStringLiteral("familyMemberCodeTag"));
}

/// Two families: Anna (Rose House, code 12) with two persons, Ben (code 13) with one.
struct TwoFamilies
{
    // Both fields are database ids, to be compared with memberId or memberFilter; the member codes
    // are 12 and 13.
    qint64 anna = 0;
    qint64 ben = 0;

    // Members come first because the family rows need their ids. The rows belong to the database
    // and outlive this object, so a test may let it go at once. In the screen's filter Anna is
    // entry 1 and Ben entry 2.
    explicit TwoFamilies(AppDatabase& db)
    {
        anna = addMember(db, 12, QStringLiteral("Anna"), QStringLiteral("Rose House"));
        ben = addMember(db, 13, QStringLiteral("Ben"));
        addFamilyMember(db, anna, 1201, QStringLiteral("Carl"));
        addFamilyMember(db, anna, 1202, QStringLiteral("Dora"));
        addFamilyMember(db, ben, 1301, QStringLiteral("Eve"));
    }
};

} // namespace

// The tests drive the real screen and form against a database of their own harness: they write
// rows directly, open the screen, press and type as a person would, then check both what is shown
// and what is stored. The counter handed to open() goes up with finished loads; tests note it
// before a write and wait for it to rise, which tells them the list has been read again. Slots
// ending in _data supply the rows for the test of the same name.
class TestMemberFamiliesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void withoutMembersStripShowsAndAddWaits()
    {
        GuiTest::Harness h(actualMode());
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        QVERIFY(screen->noMembersStrip()->isVisible());
        // A family row needs a member to belong to, so without members there is nothing to add to.
        QVERIFY(!screen->addButton()->isEnabled());
        QCOMPARE(screen->listView()->emptyText(), QStringLiteral("No family members yet."));
        QCOMPARE(screen->countLine()->text(), QStringLiteral("0 records total"));
        // The entry for all members stands at index 0 even in an empty database, so real members
        // start at index 1.
        QCOMPARE(screen->filterField()->count(), 1);
        QCOMPARE(screen->filterField()->currentText(), QStringLiteral("All Members"));

        // Once a member exists (and the screen reloads after a change) both go.
        addMember(*db(h), 1, QStringLiteral("Anna"));
        // The member was written behind the screen's back, so the screen is told to read again.
        // The result arrives later, hence the wait on the strip; the button changes with the same
        // load and needs no wait of its own.
        screen->load();
        QTRY_VERIFY(!screen->noMembersStrip()->isVisible());
        QVERIFY(screen->addButton()->isEnabled());
    }

    // The rows fix how filter and search combine. A member filter alone still counts as "total";
    // as soon as there is search text the line says "found". Exactly one row gives "record", while
    // zero and larger counts give "records".
    void filterAndSearchNarrowTheListAndTheCountLine_data()
    {
        QTest::addColumn<int>("filterIndex"); // 0 All Members, 1 Anna, 2 Ben
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<QString>("emptyText");
        // The empty text depends on whether the database holds family rows, not on whether rows
        // are showing, so it is the same in these cases, even where the list is full.
        const QString noMatch = QStringLiteral("No records match your search.");
        QTest::newRow("all") << 0 << "" << QStringList{"Carl", "Dora", "Eve"} << "3 records total" << noMatch;
        QTest::newRow("filter keeps 'total'") << 1 << "" << QStringList{"Carl", "Dora"} << "2 records total" << noMatch;
        QTest::newRow("one found") << 1 << "DORA" << QStringList{"Dora"} << "1 record found" << noMatch;
        // The search looks at the member as well as the person: "anna" appears in neither Carl nor
        // Dora, but both belong to her.
        QTest::newRow("member name finds the family")
            << 0 << "anna" << QStringList{"Carl", "Dora"} << "2 records found" << noMatch;
        QTest::newRow("family name") << 0 << "rose h" << QStringList{"Carl", "Dora"} << "2 records found" << noMatch;
        // Codes are searched as text at any position: 1201 and 1301 contain "01", 1202 does not.
        QTest::newRow("digits of codes") << 0 << "01" << QStringList{"Carl", "Eve"} << "2 records found" << noMatch;
        // The search text is not trimmed. A single space matches the one in "Rose House", which
        // brings up Anna's two rows, while nothing about Eve or Ben contains a space.
        QTest::newRow("space counts") << 0 << " " << QStringList{"Carl", "Dora"} << "2 records found" << noMatch;
        // Both conditions must hold: Carl matches the text but belongs to Anna, and the filter is
        // on Ben.
        QTest::newRow("filter excludes the match") << 2 << "carl" << QStringList{} << "0 records found" << noMatch;
        QTest::newRow("digits inside a family code") << 0 << "13" << QStringList{"Eve"} << "1 record found" << noMatch;
    }

    void filterAndSearchNarrowTheListAndTheCountLine()
    {
        QFETCH(int, filterIndex);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(QString, countLine);
        QFETCH(QString, emptyText);
        GuiTest::Harness h(actualMode());
        TwoFamilies families(*db(h));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        // The family name is added in brackets only when the member has one; Ben has none, so his
        // entry goes straight to the code.
        QCOMPARE(screen->filterField()->comboBox()->itemText(1), QStringLiteral("Anna (Rose House) — 12"));
        QCOMPARE(screen->filterField()->comboBox()->itemText(2), QStringLiteral("Ben — 13"));
        choose(screen->filterField(), filterIndex);
        // The "Add" beside the filter goes with a chosen member, so it is hidden at index 0.
        QCOMPARE(screen->filterAddButton()->isVisible(), filterIndex > 0);
        QTest::keyClicks(screen->searchField(), query);
        // There is no wait here: filter and search work on the rows already loaded, so the list
        // must be right as soon as the keys are handled.
        QCOMPARE(shownTitles(screen), expected);
        QCOMPARE(screen->countLine()->text(), countLine);
        QCOMPARE(screen->listView()->emptyText(), emptyText);
    }

    // A reload after a write must keep the chosen member, even when the deletion leaves that
    // member without rows. The filter is held as a member id, so it can be found again when the
    // entries are read anew.
    void filterSurvivesReloadAndAllMembersResetsIt()
    {
        GuiTest::Harness h(actualMode());
        TwoFamilies families(*db(h));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        choose(screen->filterField(), 2);
        pressAction(screen, QStringLiteral("Eve"), QStringLiteral("delete"));
        QCOMPARE(h.dialog()->title(), QStringLiteral("Delete Family Member"));
        QCOMPARE(qobject_cast<ConfirmDialog*>(h.dialog())->text(), QStringLiteral("Delete \"Eve\" (Code: 1301)?"));
        // The count is taken before the button is pressed; taken afterwards, a quick reload could
        // already be included and the wait would run out.
        const int before = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(loads > before);
        QCOMPARE(screen->memberFilter(), std::optional<qint64>(families.ben));
        QCOMPARE(screen->filterField()->currentText(), QStringLiteral("Ben — 13"));
        // Eve was Ben's only person, so an empty list here shows that the filter still applies; if
        // it had fallen back to all members, Carl and Dora would appear.
        QCOMPARE(shownTitles(screen), QStringList{});
        choose(screen->filterField(), 0);
        QCOMPARE(shownTitles(screen), (QStringList{"Carl", "Dora"}));
        QVERIFY(!screen->filterAddButton()->isVisible());
    }

    // Follows one new person from the filter's "Add" through the form to the stored row and back
    // to the list. The first code of a family is the member code times 100 plus 1, so member 12
    // gives 1201.
    void addingForMember12GivesCode1201AndBadge01()
    {
        GuiTest::Harness h(actualMode());
        const qint64 member = addMember(*db(h), 12, QStringLiteral("Anna"));
        addMember(*db(h), 13, QStringLiteral("Ben"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        choose(screen->filterField(), 1);
        QTest::mouseClick(screen->filterAddButton(), Qt::LeftButton);
        QTRY_VERIFY(familyForm(h));
        QCOMPARE(familyForm(h)->title(), QStringLiteral("Add Family Member"));
        QCOMPARE(codeTag(h)->text(), QStringLiteral("Family Member Code: 1201"));
        // This local variable hides the helper function of the same name, so the field is looked
        // up directly.
        auto* memberChoice = h.dialog()->findChild<DropDownField*>(QStringLiteral("memberChoice"));
        // When adding, the member is only preselected from the filter and may still be changed;
        // when editing, the same field is locked.
        QVERIFY(memberChoice->isEnabled());
        QCOMPARE(memberChoice->currentText(), QStringLiteral("Anna — Code 12"));
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), QStringLiteral("  Carl "));
        // A phone number of nothing but spaces must be stored as no value at all, not as spaces or
        // an empty text. The name above is trimmed in the same way.
        QTest::keyClicks(field(h, "phoneNumber")->lineEdit(), QStringLiteral("   "));
        const int before = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(loads > before);
        // The dialog must already be gone when the reload ends, so this check does not wait.
        QVERIFY(!h.dialog());
        const QList<MemberFamily> rows = familyRows(*db(h));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().memberId, member);
        QCOMPARE(rows.first().familyMemberCode, 1201);
        QCOMPARE(rows.first().familyMemberName, QStringLiteral("Carl"));
        QCOMPARE(rows.first().phoneNumber, OptionalText());
        QCOMPARE(rows.first().dateOfBirth, OptionalText());
        QCOMPARE(rows.first().relationCode, OptionalText());
        QCOMPARE(shownItem(screen, QStringLiteral("Carl")).badge, QStringLiteral("01"));
    }

    void choosingAMemberInTheFormShowsItsNextCode()
    {
        GuiTest::Harness h(actualMode());
        TwoFamilies families(*db(h));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAdd(screen);
        QTRY_VERIFY(familyForm(h));
        // No member is chosen when the form is opened from the general "Add", so there is no code
        // to show yet.
        QVERIFY(!codeTag(h)->isVisible());
        // The form's list has no entry for all members, so index 0 is Anna here, while in the
        // screen's filter she is index 1.
        choose(h.dialog()->findChild<DropDownField*>(QStringLiteral("memberChoice")), 0);
        // Anna's codes 1201 and 1202 are taken, so 1203 follows; Ben has 1301, so his next is
        // 1302. The waits allow for the code arriving after the choice.
        QTRY_COMPARE(codeTag(h)->text(), QStringLiteral("Family Member Code: 1203"));
        choose(h.dialog()->findChild<DropDownField*>(QStringLiteral("memberChoice")), 1);
        QTRY_COMPARE(codeTag(h)->text(), QStringLiteral("Family Member Code: 1302"));
    }

    // The code in the tag is only a preview. The one that counts is worked out from the rows
    // present when the form is saved.
    void codeIsComputedAgainWhenSaving()
    {
        GuiTest::Harness h(actualMode());
        const qint64 member = addMember(*db(h), 12, QStringLiteral("Anna"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        choose(screen->filterField(), 1);
        QTest::mouseClick(screen->filterAddButton(), Qt::LeftButton);
        QTRY_VERIFY(familyForm(h));
        QCOMPARE(codeTag(h)->text(), QStringLiteral("Family Member Code: 1201"));
        // Another row takes 1201 while the form still shows that number. Saving the previewed code
        // would clash, so the new row must get 1202.
        addFamilyMember(*db(h), member, 1201, QStringLiteral("Taken meanwhile"));
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), QStringLiteral("Carl"));
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());
        QCOMPARE(familyRows(*db(h)).last().familyMemberCode, 1202);
    }

    // Each case leaves out one of the two required inputs. A name made only of spaces counts as
    // missing.
    void missingMemberOrNameKeepsFormWithMessage_data()
    {
        QTest::addColumn<bool>("chooseMember");
        QTest::addColumn<QString>("name");
        QTest::newRow("no member") << false << "Carl";
        QTest::newRow("name of spaces") << true << "   ";
    }

    void missingMemberOrNameKeepsFormWithMessage()
    {
        QFETCH(bool, chooseMember);
        QFETCH(QString, name);
        GuiTest::Harness h(actualMode());
        addMember(*db(h), 12, QStringLiteral("Anna"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAdd(screen);
        QTRY_VERIFY(familyForm(h));
        // The form's index 0 is Anna, the only member here. In the other case the member is left
        // unchosen on purpose.
        if (chooseMember)
            choose(h.dialog()->findChild<DropDownField*>(QStringLiteral("memberChoice")), 0);
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), name);
        QVERIFY(h.answerDialog("dialogConfirm"));
        const QString message = QStringLiteral("Please select a Member and enter a name.");
        // One message covers both causes, and it is of the kind Info. The form stays open for
        // another try.
        QTRY_COMPARE(h.context().messageBar.text(), message);
        QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Info);
        QVERIFY(familyForm(h));
        // The text must stay exactly as typed, spaces included: a refused save does not tidy the
        // field.
        QCOMPARE(field(h, "familyMemberName")->text(), name);
        QCOMPARE(familyRows(*db(h)).size(), 0);
    }

    void refusedCodeKeepsFormAndWritesNothing()
    {
        // Anna's block is full up to 1299, and an imported row already holds 1300: the next code
        // clashes and the database refuses it.
        GuiTest::Harness h(actualMode());
        // The next code is the highest one in use plus 1, so after 1299 it runs on to 1300, which
        // is already in the range of member 13. Gaps are not filled: 1201 to 1298 are all free
        // here, yet none of them is offered.
        const qint64 anna = addMember(*db(h), 12, QStringLiteral("Anna"));
        const qint64 ben = addMember(*db(h), 13, QStringLiteral("Ben"));
        addFamilyMember(*db(h), anna, 1299, QStringLiteral("Last"));
        addFamilyMember(*db(h), ben, 1300, QStringLiteral("Imported"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        choose(screen->filterField(), 1);
        QTest::mouseClick(screen->filterAddButton(), Qt::LeftButton);
        QTRY_VERIFY(familyForm(h));
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), QStringLiteral("Carl"));
        QVERIFY(h.answerDialog("dialogConfirm"));
        // The refusal appears inside the form, which must still be open with its input. The second
        // argument prints the text actually found if the wait runs out.
        QTRY_VERIFY2(familyForm(h)->errorText().contains(QStringLiteral("already exists")),
            qPrintable(familyForm(h)->errorText()));
        QCOMPARE(field(h, "familyMemberName")->text(), QStringLiteral("Carl"));
        QCOMPARE(familyRows(*db(h)).size(), 2);
    }

    void codeBeyondWhatABackupHoldsKeepsFormAndWritesNothing()
    {
        // The member's code is within bounds, but its family's codes (code × 100 + n) are not.
        GuiTest::Harness h(actualMode());
        // The limit is 2 to the power 53, up to which a double holds whole numbers exactly. This
        // member code times 100 plus 1 is 9007199254741001, which is 9 above it. With a member
        // code one lower, the first code would be 9007199254740901 and still fit.
        addMember(*db(h), 90071992547410, QStringLiteral("Anna"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        choose(screen->filterField(), 1);
        QTest::mouseClick(screen->filterAddButton(), Qt::LeftButton);
        QTRY_VERIFY(familyForm(h));
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), QStringLiteral("Carl"));
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY2(familyForm(h)->errorText().contains(QStringLiteral(
                         "Family member code 9007199254741001 is too large: codes go up to 9,007,199,254,740,992.")),
            qPrintable(familyForm(h)->errorText()));
        QVERIFY(familyRows(*db(h)).isEmpty());
    }

    // The first line of a subtitle joins relation, date of birth and phone number with bullets. A
    // missing date or phone number is left out together with its bullet, while a missing relation
    // shows as a dash. The second line names the member.
    void rowsShowRelationDateAndMember_data()
    {
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<OptionalText>("relation");
        QTest::addColumn<OptionalText>("dob");
        QTest::addColumn<OptionalText>("phone");
        QTest::addColumn<bool>("memberKnown");
        QTest::addColumn<QString>("subtitle");
        const OptionalText dob = QStringLiteral("1965-03-27");
        QTest::newRow("all parts, day first") << "dd/MM/yyyy" << OptionalText("SO") << dob << OptionalText("555 1234")
                                              << true << "Son  •  DOB: 27/03/1965  •  555 1234\nOf: Anna (Code 12)";
        QTest::newRow("month name") << "dd-MMM-yyyy" << OptionalText("SO") << dob << OptionalText() << true
                                    << "Son  •  DOB: 27-Mar-1965\nOf: Anna (Code 12)";
        QTest::newRow("ISO pattern") << "yyyy-MM-dd" << OptionalText() << dob << OptionalText() << true
                                     << "–  •  DOB: 1965-03-27\nOf: Anna (Code 12)";
        // Only the relation SO is written by the test, so XX has no name to look up and its code
        // is shown instead.
        QTest::newRow("deleted relation shows bare code") << "dd/MM/yyyy" << OptionalText("XX") << OptionalText()
                                                          << OptionalText() << true << "XX\nOf: Anna (Code 12)";
        QTest::newRow("unknown member") << "MM/dd/yyyy" << OptionalText() << dob << OptionalText() << false
                                        << "–  •  DOB: 03/27/1965\nOf: Unknown (Code ?)";
        // 23:30 at two hours behind UTC is 01:30 UTC on the next day, so the date shown is the
        // 28th and not the 27th that stands in the text.
        QTest::newRow("date-time shows its date")
            << "dd/MM/yyyy" << OptionalText() << OptionalText("1965-03-27T23:30:00-02:00") << OptionalText() << true
            << "–  •  DOB: 28/03/1965\nOf: Anna (Code 12)";
        // Stored dates are read in ISO form, not in the display pattern, so this text is no date
        // even though it resembles one. It is shown unchanged rather than dropped.
        QTest::newRow("no date shows as stored") << "dd/MM/yyyy" << OptionalText() << OptionalText("27/3/65")
                                                 << OptionalText() << true << "–  •  DOB: 27/3/65\nOf: Anna (Code 12)";
    }

    void rowsShowRelationDateAndMember()
    {
        QFETCH(QString, dateFormat);
        QFETCH(OptionalText, relation);
        QFETCH(OptionalText, dob);
        QFETCH(OptionalText, phone);
        QFETCH(bool, memberKnown);
        QFETCH(QString, subtitle);
        GuiTest::Harness h(actualMode(dateFormat));
        // This gets the settings going before they are needed; the wait further down makes sure
        // the wanted pattern has arrived before the screen builds its subtitles.
        h.state->settings().build();
        const qint64 anna = addMember(*db(h), 12, QStringLiteral("Anna"));
        db(h)->insert(RelationshipsCompanion::insert(QStringLiteral("SO"), QStringLiteral("Son"))).waitForFinished();
        // 999 stands for the id of a member that does not exist, which leads to the "Unknown (Code
        // ?)" line.
        addFamilyMember(*db(h), memberKnown ? anna : 999, 1201, QStringLiteral("Carl"), relation, dob, phone);
        QTRY_COMPARE(h.state->settings().current().dateFormat, dateFormat);
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        QCOMPARE(shownItem(screen, QStringLiteral("Carl")).subtitle, subtitle);
    }

    // The badge is cut from the digits as text, so 1201 gives "01" with its zero, while a code of
    // one digit is shown as it is and not padded to "07".
    void badgeShowsLastTwoDigits_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("badge");
        QTest::newRow("first of member 12") << qint64(1201) << "01";
        QTest::newRow("single digit whole") << qint64(7) << "7";
        QTest::newRow("large code") << qint64(123456789) << "89";
    }

    void badgeShowsLastTwoDigits()
    {
        QFETCH(qint64, code);
        QFETCH(QString, badge);
        // badgeText is static and needs only the code, so no harness or database is set up.
        QCOMPARE(ManageMemberFamiliesScreen::badgeText(code), badge);
    }

    // The columns are the text in the database, the text in the form, and the text after saving
    // without touching the date. A readable date is brought to plain ISO form; anything else goes
    // back as it came.
    void editingKeepsMemberAndStoresNormalisedDate_data()
    {
        QTest::addColumn<OptionalText>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<OptionalText>("saved");
        QTest::newRow("plain date unchanged")
            << OptionalText("1965-03-27") << "27/03/1965" << OptionalText("1965-03-27");
        QTest::newRow("date-time stored as its date")
            << OptionalText("1965-03-27T10:00:00Z") << "27/03/1965" << OptionalText("1965-03-27");
        // An old text that is no date does not block saving while the user leaves it alone. A
        // newly typed text of that kind is refused, as the test of typed dates shows.
        QTest::newRow("no date written back as it was")
            << OptionalText("spring 65") << "spring 65" << OptionalText("spring 65");
        // The empty field must lead back to no value, not to an empty text.
        QTest::newRow("none stays none") << OptionalText() << "" << OptionalText();
    }

    void editingKeepsMemberAndStoresNormalisedDate()
    {
        QFETCH(OptionalText, stored);
        QFETCH(QString, shown);
        QFETCH(OptionalText, saved);
        GuiTest::Harness h(actualMode());
        const qint64 anna = addMember(*db(h), 12, QStringLiteral("Anna"));
        addMember(*db(h), 13, QStringLiteral("Ben"));
        db(h)->insert(RelationshipsCompanion::insert(QStringLiteral("SO"), QStringLiteral("Son"))).waitForFinished();
        // GONE is the code of a relation that was not written to the relationships table, as if it
        // had been deleted since.
        addFamilyMember(
            *db(h), anna, 1201, QStringLiteral("Carl"), QStringLiteral("GONE"), stored, QStringLiteral("1"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAction(screen, QStringLiteral("Carl"), QStringLiteral("edit"));
        QTRY_VERIFY(familyForm(h));
        QCOMPARE(familyForm(h)->title(), QStringLiteral("Edit Family Member"));
        auto* memberChoice = h.dialog()->findChild<DropDownField*>(QStringLiteral("memberChoice"));
        QVERIFY(!memberChoice->isEnabled());
        QCOMPARE(memberChoice->note(), QStringLiteral("Member assignment cannot be changed."));
        QCOMPARE(codeTag(h)->text(), QStringLiteral("Family Member Code: 1201"));
        // The form shows dates in the display pattern, so the stored ISO text must not appear
        // here.
        QCOMPARE(field(h, "dateOfBirth")->text(), shown);
        QVERIFY(!field(h, "dateOfBirth")->isReadOnly());
        // The deleted relation has no entry; nothing is chosen, and the code is kept on save.
        QCOMPARE(h.dialog()->findChild<DropDownField*>(QStringLiteral("relationChoice"))->currentIndex(), -1);
        // type() replaces what is in the field, whereas QTest::keyClicks would add to the "Carl"
        // already there.
        type(field(h, "familyMemberName"), QStringLiteral("Carl Jr"));
        type(field(h, "phoneNumber"), QStringLiteral("  "));
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());
        const MemberFamily row = familyRows(*db(h)).first();
        QCOMPARE(row.familyMemberName, QStringLiteral("Carl Jr"));
        QCOMPARE(row.memberId, anna);
        QCOMPARE(row.familyMemberCode, 1201);
        QCOMPARE(row.dateOfBirth, saved);
        QCOMPARE(row.phoneNumber, OptionalText());
        // The drop-down had no selection, yet the stored code must survive: an empty choice that
        // the user did not make does not clear the relation.
        QCOMPARE(row.relationCode, OptionalText("GONE"));
    }

    // Gives the day on which the picker opens. Without a readable date it is 1 January 1990; a
    // date before the permitted range is moved up to its first day, so 1850-06-01 becomes
    // 1900-01-01.
    void datePickerOffersDatesUpToTodayAndStoresChoice_data()
    {
        QTest::addColumn<OptionalText>("stored");
        QTest::addColumn<QDate>("initial");
        QTest::newRow("no date starts in 1990") << OptionalText() << QDate(1990, 1, 1);
        QTest::newRow("unreadable date starts in 1990") << OptionalText("n/a") << QDate(1990, 1, 1);
        QTest::newRow("stored date") << OptionalText("1965-03-27") << QDate(1965, 3, 27);
        QTest::newRow("before 1900 starts at the earliest") << OptionalText("1850-06-01") << QDate(1900, 1, 1);
    }

    void datePickerOffersDatesUpToTodayAndStoresChoice()
    {
        QFETCH(OptionalText, stored);
        QFETCH(QDate, initial);
        GuiTest::Harness h(actualMode(QStringLiteral("dd-MMM-yyyy")));
        h.state->settings().build();
        // The pattern must be in place before the form opens, because the field's text is checked
        // in it further down.
        QTRY_COMPARE(h.state->settings().current().dateFormat, QStringLiteral("dd-MMM-yyyy"));
        const qint64 anna = addMember(*db(h), 12, QStringLiteral("Anna"));
        addFamilyMember(*db(h), anna, 1201, QStringLiteral("Carl"), std::nullopt, stored);
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAction(screen, QStringLiteral("Carl"), QStringLiteral("edit"));
        QTRY_VERIFY(familyForm(h));

        // Cancelling the picker changes nothing.
        QAction* calendar = h.dialog()->findChild<QAction*>(QStringLiteral("pickDate"));
        // No answer has been queued for the fake picker, so this request ends as a cancelled one.
        // The fake still records what it was asked, which is checked next.
        calendar->trigger();
        QTRY_COMPARE(h.fakes.datePicker.requests.size(), 1);
        const auto request = h.fakes.datePicker.requests.first();
        QCOMPARE(request.initial, initial);
        QCOMPARE(request.earliest, QDate(1900, 1, 1));
        QCOMPARE(request.latest, QDate::currentDate());
        const QString before = field(h, "dateOfBirth")->text();
        QCOMPARE(field(h, "dateOfBirth")->text(), before);

        // The answer is queued before the picker is opened, as the fake takes it from this list.
        // F4 in the field has to open the same picker as the calendar action.
        h.fakes.datePicker.answers.append(QDate(2001, 5, 9));
        QTest::keyClick(field(h, "dateOfBirth")->lineEdit(), Qt::Key_F4);
        QTRY_COMPARE(field(h, "dateOfBirth")->text(), QStringLiteral("09-May-2001"));
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());
        // The field showed 09-May-2001, but the database holds ISO text whatever the display
        // pattern is.
        QCOMPARE(familyRows(*db(h)).first().dateOfBirth, OptionalText("2001-05-09"));
        QTRY_COMPARE(shownItem(screen, QStringLiteral("Carl")).subtitle,
            QStringLiteral("–  •  DOB: 09-May-2001\nOf: Anna (Code 12)"));
    }

    // A click beside the form must not throw away what has been typed. Only the cancel button
    // closes it here, and that writes nothing.
    void outsideClickDoesNotCloseTheForm()
    {
        GuiTest::Harness h(actualMode());
        addMember(*db(h), 12, QStringLiteral("Anna"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAdd(screen);
        QTRY_VERIFY(familyForm(h));
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), QStringLiteral("Carl"));
        clickOutside(h);
        QVERIFY(familyForm(h));
        QVERIFY(h.answerDialog("dialogCancel"));
        QTRY_VERIFY(!h.dialog());
        QCOMPARE(familyRows(*db(h)).size(), 0);
    }

    void busyUntilTheFirstLoadHasRead_data()
    {
        QTest::addColumn<bool>("withMembers");
        QTest::newRow("members and families") << true;
        QTest::newRow("empty database") << false;
    }

    void busyUntilTheFirstLoadHasRead()
    {
        // While the first load waits for the database, the page must not claim that there is nothing
        // (no empty text, no strip asking for a member, "Add" not offered): it shows the busy layer.
        QFETCH(bool, withMembers);
        GuiTest::Harness h(actualMode());
        // The rows must be written before the gate below is set: these helpers block until their
        // write is done, and behind the held job they would wait for ever. The object itself dies
        // at once, but its rows remain.
        if (withMembers)
            TwoFamilies families(*db(h));
        // The semaphore starts at zero, so the job below blocks on its first acquire. It is shared
        // because both the job and the guard use it, and either may be the last to let go.
        auto gate = std::make_shared<QSemaphore>();
        QFuture<void> held = db(h)->run([gate](DbSession&) { gate->acquire(); });
        // A failed check leaves the function early, and without this release the database job
        // would stay blocked. On the normal path it releases a second time, which does nothing
        // since no one is waiting.
        const auto releaseOnFailure = qScopeGuard([gate] { gate->release(); });
        int loads = 0;
        auto* screen = new ManageMemberFamiliesScreen(h.context());
        // The signal is connected by hand before the screen is shown, because open() returns only
        // after the first load, and this test looks at the time before it. The check inside the
        // slot makes sure that the busy state has ended by the time the load is announced.
        QObject::connect(screen, &ListScreenBase::loadFinished, screen, [&] {
            ++loads;
            QVERIFY(!screen->isBusy());
        });
        // The screen must be busy from its construction on, before it is pushed or has asked for
        // anything.
        QVERIFY(screen->isBusy());
        h.push(screen);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents(); // the first load starts and waits behind the held one
        QCOMPARE(loads, 0);
        QVERIFY(screen->isBusy());
        QCOMPARE(screen->listView()->emptyText(), QString());
        QCOMPARE(screen->countLine()->text(), QString());
        QVERIFY(!screen->noMembersStrip()->isVisible());
        QVERIFY(!screen->addButton()->isEnabled());

        gate->release();
        // Exactly one load is expected: the page must not read a second time because it was shown
        // or had been waiting.
        QTRY_COMPARE(loads, 1);
        QVERIFY(held.isFinished());
        QVERIFY(!screen->isBusy());
        QCOMPARE(shownTitles(screen).size(), withMembers ? 3 : 0);
        QCOMPARE(screen->noMembersStrip()->isVisible(), !withMembers);
        QCOMPARE(screen->addButton()->isEnabled(), withMembers);
        QCOMPARE(screen->listView()->emptyText(),
            withMembers ? QStringLiteral("No records match your search.") : QStringLiteral("No family members yet."));
    }

    // The typed text may match anywhere in an entry, in any case: the name, the family name,
    // across a space, or the code. Enter takes the first entry offered, and with nothing offered
    // the earlier choice stays.
    void typingInTheFilterFindsAMember_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("shown");
        const QStringList anna{"Anna (Rose House) — 12"};
        QTest::newRow("part of a name, any case")
            << "NN" << anna << "Anna (Rose House) — 12" << QStringList{"Carl", "Dora"};
        QTest::newRow("part of the family name")
            << "se ho" << anna << "Anna (Rose House) — 12" << QStringList{"Carl", "Dora"};
        QTest::newRow("code") << "13" << QStringList{"Ben — 13"} << "Ben — 13" << QStringList{"Eve"};
        // All three entries contain an "e", the first of them in "Members", so Enter keeps the
        // list unfiltered even though Anna and Ben match as well.
        QTest::newRow("several offered, Enter takes the first in list order")
            << "e" << QStringList{"All Members", "Anna (Rose House) — 12", "Ben — 13"} << "All Members"
            << QStringList{"Carl", "Dora", "Eve"};
        QTest::newRow("nothing offered keeps the choice")
            << "zz" << QStringList{} << "All Members" << QStringList{"Carl", "Dora", "Eve"};
    }

    void typingInTheFilterFindsAMember()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        QFETCH(QString, chosen);
        QFETCH(QStringList, shown);
        GuiTest::Harness h(actualMode());
        TwoFamilies families(*db(h));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        SearchableDropDownField* filter = screen->filterField();
        QWidget* keys = focusOn(filter);
        QTest::keyClicks(keys, typed);
        // The fetched variable hides the helper function of the same name; the leading colons
        // reach the function.
        QCOMPARE(::offered(filter), offered);
        QTest::keyClick(keys, Qt::Key_Return);
        QCOMPARE(filter->comboBox()->itemText(filter->currentIndex()), chosen);
        QCOMPARE(shownTitles(screen), shown);
        QCOMPARE(screen->filterAddButton()->isVisible(), chosen != QLatin1String("All Members"));
        // Leaving the field puts back the chosen entry, whatever was left typed.
        QTest::keyClicks(keys, QStringLiteral("x"));
        // The stray "x" was typed without Enter, so it is no choice. Moving the focus away must
        // restore the entry's text and leave the list as it was.
        screen->searchField()->setFocus();
        QTRY_COMPARE(filter->lineEdit()->text(), chosen);
        QCOMPARE(shownTitles(screen), shown);
    }

    void choosingFromTheOfferedListSetsTheFilter()
    {
        GuiTest::Harness h(actualMode());
        TwoFamilies families(*db(h));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        SearchableDropDownField* filter = screen->filterField();
        QTest::keyClicks(focusOn(filter), QStringLiteral("e"));
        QAbstractItemView* popup = filter->completer()->popup();
        // The keys below are sent to the list itself, so it has to be open first.
        QTRY_VERIFY(popup->isVisible());
        // "e" offers All Members, Anna and Ben. The list opens with nothing marked, so the first
        // Down reaches All Members and the third reaches Ben.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(screen->memberFilter(), std::optional<qint64>(families.ben));
        QCOMPARE(filter->lineEdit()->text(), QStringLiteral("Ben — 13"));
        QCOMPARE(shownTitles(screen), QStringList{"Eve"});
    }

    void typingInTheFormsMemberFieldChoosesWithoutSaving()
    {
        GuiTest::Harness h(actualMode());
        TwoFamilies families(*db(h));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAdd(screen);
        QTRY_VERIFY(familyForm(h));
        typeAndEnter(memberChoice(h), QStringLiteral("ben"));
        QTRY_COMPARE(codeTag(h)->text(), QStringLiteral("Family Member Code: 1302"));
        // The entry carries the member's database id, which is what the row will store, not the
        // code 13 shown in its text.
        QCOMPARE(memberChoice(h)->currentData().toLongLong(), families.ben);
        // Enter chose the member; it did not also press "Add".
        QVERIFY(familyForm(h));
        QCOMPARE(familyForm(h)->errorText(), QString());
        QTest::keyClicks(field(h, "familyMemberName")->lineEdit(), QStringLiteral("Fay"));
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());
        // Fay's code 1302 is now the highest in the database, so last() is the new row.
        QCOMPARE(familyRows(*db(h)).last().memberId, families.ben);
        QCOMPARE(familyRows(*db(h)).last().familyMemberCode, 1302);
    }

    // Each row types a text into the date field under a given pattern. Rows with an empty error
    // must save; the others must be refused and leave the stored value as it was.
    void typedDateOfBirthIsReadInTheDatePattern_data()
    {
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<OptionalText>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptionalText>("saved"); // what the row holds after saving
        QTest::addColumn<QString>("error"); // part of the message; empty: it saves
        const OptionalText day = QStringLiteral("1965-03-27");
        QTest::newRow("day first") << "dd/MM/yyyy" << OptionalText() << "27/03/1965" << day << "";
        QTest::newRow("month first") << "MM/dd/yyyy" << OptionalText() << "3/27/1965" << day << "";
        // The pattern sets the order of the parts, not the separators: spaces instead of hyphens
        // are accepted, as is a month name in small letters. The next row does the same with dots
        // for slashes.
        QTest::newRow("month name") << "dd-MMM-yyyy" << OptionalText() << "27 mar 1965" << day << "";
        QTest::newRow("replaces a stored date")
            << "dd/MM/yyyy" << OptionalText("2001-05-09") << "27.03.1965" << day << "";
        QTest::newRow("emptied field removes the date")
            << "dd/MM/yyyy" << OptionalText("2001-05-09") << "" << OptionalText() << "";
        QTest::newRow("no such day") << "dd/MM/yyyy" << OptionalText() << "31/02/1965" << OptionalText()
                                     << "No such date: type DD/MM/YYYY, e.g. 27/03/1965.";
        // With the month first, 27 would be the month. The text is refused rather than read in the
        // other order, which could silently store a wrong day.
        QTest::newRow("the other order") << "MM/dd/yyyy" << OptionalText() << "27/03/1965" << OptionalText()
                                         << "No such date: type MM/DD/YYYY, e.g. 03/27/1965.";
        QTest::newRow("a wrong text keeps the stored date")
            << "dd-MMM-yyyy" << OptionalText("2001-05-09") << "spring" << OptionalText("2001-05-09")
            << "No such date: type DD-MMM-YYYY, e.g. 27-Mar-1965.";
        // The first and the last day a date of birth may be: a child born today is entered today.
        const QDate today = QDate::currentDate();
        // Both ends of the range are allowed, today and 1 January 1900. The rows for tomorrow and
        // for 31/12/1899 stand just outside them and get the range message, not the one for
        // unreadable dates.
        QTest::newRow("born today") << "dd/MM/yyyy" << OptionalText() << today.toString("dd/MM/yyyy")
                                    << OptionalText(today.toString(Qt::ISODate)) << "";
        QTest::newRow("born on the first day of 1900")
            << "dd/MM/yyyy" << OptionalText() << "01/01/1900" << OptionalText("1900-01-01") << "";
        QTest::newRow("tomorrow") << "dd/MM/yyyy" << OptionalText() << today.addDays(1).toString("dd/MM/yyyy")
                                  << OptionalText() << "A date of birth lies from 01/01/1900 to today.";
        QTest::newRow("in the future") << "dd/MM/yyyy" << OptionalText() << "01/01/2999" << OptionalText()
                                       << "A date of birth lies from 01/01/1900 to today.";
        QTest::newRow("before 1900") << "dd/MM/yyyy" << OptionalText() << "31/12/1899" << OptionalText()
                                     << "A date of birth lies from 01/01/1900 to today.";
    }

    void typedDateOfBirthIsReadInTheDatePattern()
    {
        QFETCH(QString, dateFormat);
        QFETCH(OptionalText, stored);
        QFETCH(QString, typed);
        QFETCH(OptionalText, saved);
        QFETCH(QString, error);
        GuiTest::Harness h(actualMode(dateFormat));
        h.state->settings().build();
        QTRY_COMPARE(h.state->settings().current().dateFormat, dateFormat);
        const qint64 anna = addMember(*db(h), 12, QStringLiteral("Anna"));
        addFamilyMember(*db(h), anna, 1201, QStringLiteral("Carl"), std::nullopt, stored);
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAction(screen, QStringLiteral("Carl"), QStringLiteral("edit"));
        QTRY_VERIFY(familyForm(h));
        TextField* date = field(h, "dateOfBirth");
        QCOMPARE(date->lineEdit()->placeholderText(), patternHint(dateFormat));
        // The check runs when the field is left, so the field must really have the focus before it
        // can lose it.
        date->lineEdit()->setFocus();
        QTRY_VERIFY(date->lineEdit()->hasFocus());
        type(date, typed);
        // Leaving the field checks it and shows a readable date in the pattern.
        field(h, "phoneNumber")->lineEdit()->setFocus();
        QTRY_VERIFY(!date->lineEdit()->hasFocus());
        QVERIFY2(date->errorText().contains(error), qPrintable(date->errorText()));
        // A stored value is needed to format; the emptied field saves none and has nothing to
        // compare. What was typed as "27 mar 1965" must now read 27-Mar-1965.
        if (error.isEmpty() && saved)
            QCOMPARE(date->text(), formatDob(saved, dateFormat));

        const int before = loads;
        QVERIFY(h.answerDialog("dialogConfirm"));
        if (error.isEmpty()) {
            QTRY_VERIFY(loads > before);
            QVERIFY(!h.dialog());
        } else {
            // Saving repeats the check, and the message appears both in the form and in the
            // message bar.
            QTRY_VERIFY(familyForm(h)->errorText().contains(error));
            QVERIFY(h.context().messageBar.text().contains(error));
            QVERIFY(familyForm(h));
            // The refused text is left as typed, so that it can be corrected.
            QCOMPARE(date->text(), typed);
            QVERIFY(h.answerDialog("dialogCancel"));
            QTRY_VERIFY(!h.dialog());
        }
        QCOMPARE(familyRows(*db(h)).first().dateOfBirth, error.isEmpty() ? saved : stored);
    }

    void datePickerOpensAtTheTypedDate()
    {
        GuiTest::Harness h(actualMode());
        const qint64 anna = addMember(*db(h), 12, QStringLiteral("Anna"));
        addFamilyMember(*db(h), anna, 1201, QStringLiteral("Carl"), std::nullopt, QStringLiteral("2001-05-09"));
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        pressAction(screen, QStringLiteral("Carl"), QStringLiteral("edit"));
        QTRY_VERIFY(familyForm(h));
        // The text is not saved before the picker opens; the picker has to read the field as it
        // stands, not the stored 2001-05-09.
        type(field(h, "dateOfBirth"), QStringLiteral("27/03/1965"));
        h.dialog()->findChild<QAction*>(QStringLiteral("pickDate"))->trigger();
        QTRY_COMPARE(h.fakes.datePicker.requests.size(), 1);
        QCOMPARE(h.fakes.datePicker.requests.first().initial, QDate(1965, 3, 27));
        // A text that reads as no date leaves the picker at the date the form holds.
        type(field(h, "dateOfBirth"), QStringLiteral("27/13/1965"));
        h.dialog()->findChild<QAction*>(QStringLiteral("pickDate"))->trigger();
        // There is no month 13, so the picker falls back to 2001-05-09. It does not use 1965-03-27
        // from the first round: that date was only typed, and the picker was cancelled, so the
        // form did not take it over.
        QTRY_COMPARE(h.fakes.datePicker.requests.size(), 2);
        QCOMPARE(h.fakes.datePicker.requests.last().initial, QDate(2001, 5, 9));
    }

    void fiveThousandRowsFilterWithoutWidgets()
    {
        GuiTest::Harness h(actualMode());
        const qint64 anna = addMember(*db(h), 1, QStringLiteral("Anna"));
        // One transaction holds all 5000 inserts, which spares a commit for each row. The codes
        // run from 100000 to 104999 and are set directly, without the form's calculation.
        db(h)
            ->transaction([anna](DbSession& s) {
                for (int i = 0; i < 5000; ++i)
                    s.insert(MemberFamiliesCompanion::insert(anna, 100000 + i, QStringLiteral("Person %1").arg(i)));
            })
            .waitForFinished();
        int loads = 0;
        auto* screen = open(h, new ManageMemberFamiliesScreen(h.context()), loads);
        QCOMPARE(screen->countLine()->text(), QStringLiteral("5000 records total"));
        const int widgets = int(screen->findChildren<QWidget*>().size());
        QTest::keyClicks(screen->searchField(), QStringLiteral("person 49"));
        // The matches are Person 49, Persons 490 to 499 and Persons 4900 to 4999, which makes 1 +
        // 10 + 100 = 111.
        QCOMPARE(screen->countLine()->text(), QStringLiteral("111 records found"));
        // Going from 5000 rows to 111 must not change the number of widgets, so rows cannot be
        // widgets of their own. A row widget would make this count follow the list.
        QCOMPARE(int(screen->findChildren<QWidget*>().size()), widgets);
    }
};

// Provides main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMemberFamiliesScreen)
#include "tst_member_families_screen.moc"
