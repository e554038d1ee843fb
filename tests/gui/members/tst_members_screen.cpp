// The members screen on a real database file: list, search and count line, region labels, the Sample
// banner, the add / edit form with its checks and photo, refused writes, delete with the family, and
// the placeholder run.

#include "database/app_database.h"
#include "fakes/test_jpeg.h"
#include "gui/gui_test_support.h"
#include "screens/list_screen_form.h"
#include "screens/manage_members_screen.h"
#include "screens/member_form.h"
#include "utils/image_utils.h"
#include "utils/wait_for.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"
#include "widgets/record_list.h"
#include "widgets/search_field.h"
#include "widgets/text_field.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Hands back a setup function instead of running one, because Harness takes such a function and
// applies it to its preference store. Most tests need it: with no stored mode the screen counts as
// Sample, as the "never chosen" row of the banner test shows.
std::function<void(MemoryPreferenceStore&)> actualMode()
{
    return [](MemoryPreferenceStore& s) { s.values.insert(QStringLiteral("db_mode"), QStringLiteral("actual")); };
}

// Gives a test the database it can fill before the screen opens. The stored mode must be "actual"
// first, or the wait inside runs into its timeout.
std::shared_ptr<AppDatabase> database(GuiTest::Harness& h)
{
    h.state->dbMode().build();
    // QTRY_COMPARE contains a bare return, which does not compile in a function that returns a
    // value, so it sits in a lambda called on the spot. A timeout leaves only that lambda. The
    // wait comes before databases() is asked, so that the database handed back belongs to the
    // Actual mode.
    [&] { QTRY_COMPARE(h.state->dbMode().current(), DbMode::actual); }();
    return h.state->databases().current();
}

struct Seed
{
    qint64 code;
    QString name;
    // The default {} means null in the database. That differs from QString(), which stores an
    // empty text; the photo tests depend on the difference.
    OptionalText family = {};
    OptionalText phone = {};
    OptionalText region = {};
    OptionalText photo = {};
    OptionalText email = {};
};

// Blocks until the row is written and returns its key, which is not the member code. Tests that
// add family rows pass this key on to addFamily.
qint64 addMember(AppDatabase& db, const Seed& seed)
{
    MembersCompanion row = MembersCompanion::insert(seed.code, seed.name);
    row.memberFamilyName = seed.family;
    row.phoneNumber = seed.phone;
    row.regionCode = seed.region;
    row.familyPhotoBase64 = seed.photo;
    row.email = seed.email;
    return db.insert(row).result();
}

// `memberId` is the key returned by addMember, while `code` is the family member's own code.
// Passing the member code as the first argument would tie the row to the wrong member or to none.
void addFamily(AppDatabase& db, qint64 memberId, qint64 code, const QString& name)
{
    db.insert(MemberFamiliesCompanion::insert(memberId, code, name)).waitForFinished();
}

// Sorted by code, so that at(0), at(1) and so on name the same members whatever order they were
// inserted in, and two snapshots can be compared as whole lists.
QList<Member> members(AppDatabase& db)
{
    return db.select<Member>({}, {{QStringLiteral("member_code")}}).result();
}

QStringList familyNames(AppDatabase& db)
{
    QStringList names;
    for (const MemberFamily& f : db.select<MemberFamily>({}, {{QStringLiteral("family_member_code")}}).result())
        names.append(f.familyMemberName);
    return names;
}

// Runs raw SQL for what the typed calls do not offer. The tests use it for triggers that make a
// later write fail with a known reason.
void execute(AppDatabase& db, const QString& sql)
{
    db.run([sql](DbSession& s) { s.connection().execute(sql); }).waitForFinished();
}

// Puts the screen up and returns once its first load is over, so a caller finds the rows in place.
// `loads` stays connected afterwards and rises with each later load, which lets a test tell
// whether the list was read again.
ManageMembersScreen* open(GuiTest::Harness& h, int& loads)
{
    auto* screen = new ManageMembersScreen(h.context());
    // Connected before the push, so that the first load cannot finish unnoticed.
    QObject::connect(screen, &ListScreenBase::loadFinished, screen, [&loads] { ++loads; });
    h.push(screen);
    [&] { QTRY_VERIFY(loads > 0); }();
    return screen;
}

// Reads the list's model, so the result holds the rows left by the current search, in list order,
// whether or not they are scrolled into view.
QStringList shownTitles(ListScreenBase* screen)
{
    QStringList titles;
    for (const RecordListItem& item : screen->listView()->recordModel()->items())
        titles.append(item.title);
    return titles;
}

// The title must be the full one, family name included, as in "A (House)". The first match wins.
// With no match an empty item comes back, so a comparison with an expected subtitle fails instead
// of crashing.
RecordListItem shownItem(ListScreenBase* screen, const QString& title)
{
    for (const RecordListItem& item : screen->listView()->recordModel()->items()) {
        if (item.title == title)
            return item;
    }
    return {};
}

// Clicks an action inside a row the way a user does. The actions are not looked up as child
// widgets: the view tells where the action lies, and the click goes to that point of the viewport.
void pressAction(ListScreenBase* screen, const QString& title, const QString& action)
{
    RecordListView* list = screen->listView();
    const int row = int(shownTitles(screen).indexOf(title));
    // On an unknown title indexOf gives -1 and this check leaves the helper only; the calling test
    // runs on, already marked as failed.
    QVERIFY2(row >= 0, qPrintable(title));
    // The row must be scrolled into view before its rectangle is asked for, because the click uses
    // viewport coordinates and a row further down would lie outside them.
    list->scrollTo(list->recordModel()->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(row, action).center());
}

// Looks the field up by object name in the open dialog. Null when no dialog is open or no field
// has that name, so callers first wait for form(h) before they use the result.
TextField* field(GuiTest::Harness& h, const char* name)
{
    return h.dialog() ? h.dialog()->findChild<TextField*>(QString::fromLatin1(name)) : nullptr;
}

// Null until a member form is open, which makes it fit as the condition of a QTRY_VERIFY after a
// click. A confirm dialog does not count, since it holds no MemberForm.
MemberForm* form(GuiTest::Harness& h)
{
    return h.dialog() ? h.dialog()->findChild<MemberForm*>() : nullptr;
}

/// Opens the add form and types `code` and `name` into it.
void fillAddForm(GuiTest::Harness& h, ListScreenBase* screen, const QString& code, const QString& name)
{
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    // The form need not be there as soon as the click returns, so it is awaited before the fields
    // are touched.
    QTRY_VERIFY(form(h));
    QCOMPARE(h.dialog()->title(), QStringLiteral("Add Member"));
    // The texts go in exactly as given, spaces and all, so that trimming and checking are left to
    // the save. Nothing is saved until the caller answers the dialog.
    field(h, "memberCode")->setText(code);
    field(h, "memberName")->setText(name);
}

// Gives an empty size both for a text that cannot be decoded and for an image that is not a JPEG,
// so one comparison with the expected size checks presence, format and dimensions together.
QSize storedJpegSize(const OptionalText& stored)
{
    const auto bytes = ImageUtils::decode(stored);
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    // The reader finds the format from the bytes themselves. The format is compared first, so a
    // PNG of the right size would still fail.
    QImageReader reader(&buffer);
    return reader.format() == "jpeg" ? reader.size() : QSize();
}

} // namespace

// Each test builds its own harness, and with it its own rows and triggers, so no test relies on
// another having run. A slot ending in _data supplies the rows for the test of the same name,
// which Qt Test then runs once per row.
class TestMembersScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once before the first test, so the isolation is in place before
    // any harness is made.
    void initTestCase() { GuiTest::isolate(); }

    void searchAndCountLine_data();
    void searchAndCountLine();
    void rowsShowFamilyNameRegionAndPhone();
    void sampleBannerFollowsMode_data();
    void sampleBannerFollowsMode();

    void addingStoresTrimmedFieldsAndReloads();
    void unusableCodeOrMissingNameKeepsForm_data();
    void unusableCodeOrMissingNameKeepsForm();
    void duplicateCodeRefusedWithFormKept_data();
    void duplicateCodeRefusedWithFormKept();
    void editFormOpenedBeforeARestoreElsewhereSaysTheMemberIsGone();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void editingNeverChangesCodeAndStoresClearedFieldsAsNull();
    void refusedWriteKeepsFormWithDatabaseReason();
    void chosenPhotoIsStoredOnSaveAndRemovedPhotoCleared();
    void editingMemberWithPhotoKeepsIt();
    void listRowsHoldNoPhotoTextAndEditsKeepTheStoredOne_data();
    void listRowsHoldNoPhotoTextAndEditsKeepTheStoredOne();
    void editingMemberDeletedElsewhereReloadsInsteadOfOpening();
    void rowsReadTheirPhotosWhenScrolledIntoView();

    void deleteRemovesMemberAndOnlyItsFamily();
    void failedDeleteLeavesMemberAndFamily();
    void deleteOffersUndoThatBringsTheFamilyBackExactly();
    void refusedUndoSaysWhyAndShowsTheMembersAsTheyAre();
    void editFormShowsTheMembersHistory();

    void placeholderRunReportsTwoThenZero();
    void failedPlaceholderRunUncoversPage();
};

void TestMembersScreen::searchAndCountLine_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("countLine");
    // The directory's name order: "anna" before "Mathew", case does not decide it.
    QTest::newRow("empty shows all in name order")
        << "" << QStringList{"anna", "Mathew (Puthenpura)", "Zacharia"} << "3 members total";
    QTest::newRow("name, any case") << "MAT" << QStringList{"Mathew (Puthenpura)"} << "1 member found";
    QTest::newRow("family name") << "puthen" << QStringList{"Mathew (Puthenpura)"} << "1 member found";
    // The digits may stand anywhere in the code: 312 and 120 both contain "12", while 7 does not,
    // nor does anna's phone number.
    QTest::newRow("code digits in a row")
        << "12" << QStringList{"Mathew (Puthenpura)", "Zacharia"} << "2 members found";
    QTest::newRow("phone part") << "-2773" << QStringList{"anna"} << "1 member found";
    // The only "example" is in anna's e-mail address, so a hit here would mean that the search had
    // begun to read that field.
    QTest::newRow("e-mail is not searched") << "example" << QStringList{} << "0 members found";
    // The query is not trimmed to nothing: two spaces in a row occur in no member, so no row is
    // left and the line says "found", not "total".
    QTest::newRow("spaces only count as a search") << "  " << QStringList{} << "0 members found";
}

void TestMembersScreen::searchAndCountLine()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QFETCH(QString, countLine);
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    // Added in an order that is neither by name nor by code. Codes alone would give anna,
    // Zacharia, Mathew, so the expected titles can only come from sorting by name.
    addMember(*db, {312, QStringLiteral("Mathew"), QStringLiteral("Puthenpura")});
    addMember(*db, {120, QStringLiteral("Zacharia")});
    addMember(*db,
        {7, QStringLiteral("anna"), {}, QStringLiteral("0484-277390"), {}, {}, QStringLiteral("anna@example.org")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    screen->searchField()->setText(query);
    // Compared without waiting: the search must filter the loaded rows at once, not through
    // another read of the database.
    QCOMPARE(shownTitles(screen), titles);
    QCOMPARE(screen->countLine()->text(), countLine);
    // Checked in every data row, also when members are listed, because the view keeps this text
    // ready for the moment it becomes empty.
    QCOMPARE(screen->listView()->emptyText(), QStringLiteral("No members match your search."));
}

void TestMembersScreen::rowsShowFamilyNameRegionAndPhone()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    // The name comes first and the code second, which is how the label "North (N1)" below comes
    // about.
    db->insert(RegionsCompanion::insert(QStringLiteral("North"), QStringLiteral("N1"))).waitForFinished();
    addMember(*db, {1, QStringLiteral("A"), QStringLiteral("House"), QStringLiteral("555"), QStringLiteral("N1")});
    // No region has the code GONE. The label then falls back to the bare code, so the member's
    // stored value stays visible.
    addMember(*db, {2, QStringLiteral("B"), {}, {}, QStringLiteral("GONE")});
    // With neither region nor phone, the region part shows a dash and the phone part is left out
    // together with its separator.
    addMember(*db, {3, QStringLiteral("C")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    const QString dot = QStringLiteral("  \u2022  ");
    QCOMPARE(shownItem(screen, QStringLiteral("A (House)")).subtitle,
        QStringLiteral("Code: 1") + dot + QStringLiteral("North (N1)") + dot + QStringLiteral("555"));
    QCOMPARE(shownItem(screen, QStringLiteral("B")).subtitle, QStringLiteral("Code: 2") + dot + QStringLiteral("GONE"));
    QCOMPARE(
        shownItem(screen, QStringLiteral("C")).subtitle, QStringLiteral("Code: 3") + dot + QStringLiteral("\u2013"));
    // The avatar is drawn for a member without a photo too.
    QVERIFY(shownItem(screen, QStringLiteral("C")).avatar);
    QCOMPARE(screen->countLine()->text(), QStringLiteral("3 members total"));
}

// The banner is the default: it goes away only when "actual" is stored and can be read.
void TestMembersScreen::sampleBannerFollowsMode_data()
{
    QTest::addColumn<QString>("storedMode");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<bool>("banner");
    QTest::newRow("sample") << "sample" << false << true;
    QTest::newRow("actual") << "actual" << false << false;
    QTest::newRow("never chosen") << "" << false << true;
    QTest::newRow("store unreadable") << "actual" << true << true;
}

// Does not use database(), because that helper waits for the Actual mode, which three of the four
// rows never reach by themselves.
void TestMembersScreen::sampleBannerFollowsMode()
{
    QFETCH(QString, storedMode);
    QFETCH(bool, unreadable);
    QFETCH(bool, banner);
    GuiTest::Harness h([&](MemoryPreferenceStore& s) {
        // An empty value in the data stands for a key that was never written, so nothing is
        // inserted; storing an empty text would be a different case.
        if (!storedMode.isEmpty())
            s.values.insert(QStringLiteral("db_mode"), storedMode);
        s.failReads = unreadable;
    });
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    // Polled, because the banner may still change after the first load has finished. The text is
    // compared even when the banner is hidden.
    QTRY_COMPARE(screen->sampleBanner()->isVisible(), banner);
    QCOMPARE(screen->sampleBanner()->text(), QStringLiteral("Sample Mode \u2014 changes will not be saved."));
    // Only the row with "sample" stored goes on to switch modes.
    if (!unreadable && storedMode == QLatin1String("sample")) {
        // Switching to Actual while the page is open takes the banner away.
        Kinfolio::waitFor(h.state->dbMode().setMode(DbMode::actual));
        QTRY_VERIFY(!screen->sampleBanner()->isVisible());
    }
}

void TestMembersScreen::addingStoresTrimmedFieldsAndReloads()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    db->insert(RegionsCompanion::insert(QStringLiteral("North"), QStringLiteral("N1"))).waitForFinished();
    db->insert(RegionsCompanion::insert(QStringLiteral("South"), QStringLiteral("S2"))).waitForFinished();
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    // The code is read as a number after trimming, so " 007 " is stored as 7, and "  Thomas  "
    // loses its outer spaces.
    fillAddForm(h, screen, QStringLiteral(" 007 "), QStringLiteral("  Thomas  "));
    // Only spaces: this must end up as null, not as an empty text or as blanks.
    field(h, "memberFamilyName")->setText(QStringLiteral("   "));
    field(h, "phoneNumber")->setText(QStringLiteral(" 98470 "));
    auto* region = h.dialog()->findChild<DropDownField*>(QStringLiteral("region"));
    QCOMPARE(region->count(), 2);
    // A new member starts with no region chosen, not with the first one in the list.
    QCOMPARE(region->currentIndex(), -1);
    region->setCurrentIndex(1);
    // Sent by hand to stand for a pick by the user: in Qt's combo boxes, setting the index in code
    // does not emit this signal. Index 1 is South, hence "S2" in the stored row.
    Q_EMIT region->activated(1);
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!h.dialog());
    // Waited for separately from the dialog, since the form may close before the list has been
    // read again.
    QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("Thomas")});
    const QList<Member> stored = members(*db);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).memberCode, 7);
    QCOMPARE(stored.at(0).memberName, QStringLiteral("Thomas"));
    QCOMPARE(stored.at(0).memberFamilyName, OptionalText());
    QCOMPARE(stored.at(0).phoneNumber, OptionalText(QStringLiteral("98470")));
    // Fields nobody touched are stored as null as well.
    QCOMPARE(stored.at(0).email, OptionalText());
    QCOMPARE(stored.at(0).address, OptionalText());
    QCOMPARE(stored.at(0).regionCode, OptionalText(QStringLiteral("S2")));
    QCOMPARE(stored.at(0).familyPhotoBase64, OptionalText());
    // The add is offered for undoing.
    QTRY_VERIFY(h.context().messageBar.isShowing());
    QCOMPARE(h.context().messageBar.text(), QStringLiteral("Member saved"));
    QVERIFY(h.context().messageBar.findChild<QPushButton*>(QStringLiteral("messageAction"))->isVisible());
}

void TestMembersScreen::unusableCodeOrMissingNameKeepsForm_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // One message covers both a missing name and a text that is not a whole number. A number
    // outside the range gets a message of its own that repeats the number.
    const QString required = QStringLiteral("Member Name and a valid numeric Member Code are required.");
    QTest::newRow("space between digits") << "1 2"
                                          << "Anna" << required;
    QTest::newRow("decimal point") << "1.0"
                                   << "Anna" << required;
    // As a floating-point number this would be 1000; a code takes plain digits only.
    QTest::newRow("exponent") << "1e3"
                              << "Anna" << required;
    // This is 2^63, one more than a signed 64-bit number can hold. It cannot be read as a number
    // at all, so it gets the general message and not the "too large" one.
    QTest::newRow("beyond 64 bits") << "9223372036854775808"
                                    << "Anna" << required;
    QTest::newRow("no digits") << "abc"
                               << "Anna" << required;
    QTest::newRow("no code") << ""
                             << "Anna" << required;
    QTest::newRow("name only spaces") << "5"
                                      << "   " << required;
    // A backup holds codes exactly up to 2^53 only.
    QTest::newRow("above 2^53") << "9007199254740993"
                                << "Anna"
                                << "Member Code 9007199254740993 is too large: codes go up to 9,007,199,254,740,992.";
    // Codes start at 1: a restore would pass over a member of code 0.
    QTest::newRow("zero") << "0"
                          << "Anna"
                          << "Member Code 0 is no code: codes start at 1.";
    // The minus sign is read as part of the number, so the message can name -5 instead of calling
    // the text not numeric.
    QTest::newRow("negative") << "-5"
                              << "Anna"
                              << "Member Code -5 is no code: codes start at 1.";
}

void TestMembersScreen::unusableCodeOrMissingNameKeepsForm()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    fillAddForm(h, screen, code, name);
    QVERIFY(h.answerDialog("dialogConfirm"));
    MessageBar& bar = h.context().messageBar;
    QTRY_VERIFY(bar.isShowing());
    QCOMPARE(bar.text(), message);
    // Input that fails the form's own checks is reported as Info; a code already taken, in the
    // next test, is an Error.
    QCOMPARE(bar.kind(), MessageBar::Kind::Info);
    QVERIFY(h.dialog());
    // The typed text stays as it was, not trimmed or replaced, so the user can correct it in
    // place.
    QCOMPARE(field(h, "memberCode")->text(), code);
    QCOMPARE(field(h, "memberName")->text(), name);
    QVERIFY(members(*db).isEmpty());
}

// Three ways to type the number 5. The comparison with stored codes must be by value, because as
// texts "005" and "5" differ.
void TestMembersScreen::duplicateCodeRefusedWithFormKept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("same digits") << "5";
    QTest::newRow("leading zeros") << "005";
    QTest::newRow("spaces around") << " 5 ";
}

void TestMembersScreen::duplicateCodeRefusedWithFormKept()
{
    QFETCH(QString, typed);
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {5, QStringLiteral("First")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    fillAddForm(h, screen, typed, QStringLiteral("Second"));
    QVERIFY(h.answerDialog("dialogConfirm"));
    MessageBar& bar = h.context().messageBar;
    QTRY_VERIFY(bar.isShowing());
    // The message shows the code as a number, whatever was typed, while the field below keeps the
    // typed text.
    QCOMPARE(bar.text(), QStringLiteral("Member Code 5 already exists."));
    QCOMPARE(bar.kind(), MessageBar::Kind::Error);
    QVERIFY(h.dialog());
    QCOMPARE(field(h, "memberCode")->text(), typed);
    QCOMPARE(field(h, "memberName")->text(), QStringLiteral("Second"));
    const QList<Member> stored = members(*db);
    // The refusal must also leave the first member alone: a write that replaced the row would keep
    // the size at 1, so the name is compared too.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).memberName, QStringLiteral("First"));
}

void TestMembersScreen::editFormOpenedBeforeARestoreElsewhereSaysTheMemberIsGone()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {5, QStringLiteral("Anna")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    // The form has to be open before the row is replaced, so that it still holds the old key when
    // it saves.
    pressAction(screen, QStringLiteral("Anna"), QStringLiteral("edit"));
    QTRY_VERIFY(form(h));
    // Another program on the same file (a restore from the command line) gives the member a new key.
    const QString file = db->run([](DbSession& s) { return s.connection().path(); }).result();
    // A second AppDatabase on the same path has its own connection, so the screen's database does
    // not learn of the change by itself.
    auto other = AppDatabase::file([file] { return file; });
    other
        ->transaction([](DbSession& s) {
            s.remove<Member>();
            // Same code and same name as before; only the key is new. A save that looked the
            // member up by code would find this row and overwrite it.
            s.insert(MembersCompanion::insert(5, QStringLiteral("Anna")));
        })
        .waitForFinished();
    other->close();
    // Taken after the replacement, since the new row is what the refused save has to leave
    // untouched.
    const QList<Member> before = members(*db);

    field(h, "memberName")->setText(QStringLiteral("Changed"));
    QVERIFY(h.answerDialog("dialogConfirm"));
    // This refusal appears inside the form, not in the message bar, so the text is read from the
    // dialog itself.
    auto* dialog = qobject_cast<ListScreenForm*>(h.dialog());
    QVERIFY(dialog);
    QTRY_VERIFY2(
        dialog->errorText().contains(QStringLiteral("This member no longer exists.")), qPrintable(dialog->errorText()));
    QCOMPARE(members(*db), before);
}

void TestMembersScreen::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("add form") << false;
    QTest::newRow("edit form") << true;
}

void TestMembersScreen::cancelWritesNothing()
{
    QFETCH(bool, editing);
    GuiTest::Harness h(actualMode());
    // Queued for the fake image picker, which answers the "choosePhoto" click further down without
    // a file dialog.
    h.fakes.imagePicker.answers.append(jpegOf(QSize(800, 600)));
    auto db = database(h);
    addMember(*db, {1, QStringLiteral("Kept"), QStringLiteral("Family")});
    const QList<Member> before = members(*db);
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    if (editing) {
        pressAction(screen, QStringLiteral("Kept (Family)"), QStringLiteral("edit"));
        QTRY_VERIFY(form(h));
        field(h, "memberName")->setText(QStringLiteral("Changed"));
    } else {
        fillAddForm(h, screen, QStringLiteral("2"), QStringLiteral("New"));
    }
    // A photo chosen and then cancelled is not stored either.
    QTest::mouseClick(h.dialog()->findChild<QPushButton*>(QStringLiteral("choosePhoto")), Qt::LeftButton);
    // Waits until the photo has reached the form. Cancelling earlier would prove nothing about a
    // photo waiting to be saved.
    QTRY_VERIFY(form(h)->photo().has_value());
    const int loadsBefore = loads;
    // The spy starts before the cancel because the signal may come while the test is still waiting
    // for the dialog to close.
    QSignalSpy formDone(screen, &Screen::operationFinished);
    QVERIFY(h.answerDialog("dialogCancel"));
    QTRY_VERIFY(!h.dialog());
    // wait() sees only signals sent after it is called, so the count is looked at first; wait()
    // alone would time out on a signal already received.
    QVERIFY(formDone.count() > 0 || formDone.wait());
    QCOMPARE(members(*db), before);
    QCOMPARE(loads, loadsBefore); // nothing written, nothing to reload
}

void TestMembersScreen::editingNeverChangesCodeAndStoresClearedFieldsAsNull()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    // No region with the code "DELETED" exists, so the drop-down has no entry that could stand for
    // the member's region.
    addMember(*db,
        {42, QStringLiteral("Joseph"), QStringLiteral("Vadakkan"), QStringLiteral("111"), QStringLiteral("DELETED")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    pressAction(screen, QStringLiteral("Joseph (Vadakkan)"), QStringLiteral("edit"));
    QTRY_VERIFY(form(h));
    QCOMPARE(h.dialog()->title(), QStringLiteral("Edit Member"));
    QCOMPARE(h.dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->text(), QStringLiteral("Update"));
    TextField* code = field(h, "memberCode");
    QVERIFY(!code->isEnabled());
    QCOMPARE(code->note(), QStringLiteral("Cannot be changed"));
    code->setText(QStringLiteral("99")); // even if the text changed, the code is not written
    field(h, "memberFamilyName")->setText(QStringLiteral("  "));
    field(h, "phoneNumber")->setText(QString());
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!h.dialog());
    // With the family name gone the title shrinks from "Joseph (Vadakkan)" to "Joseph", which also
    // shows that the list was reloaded.
    QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("Joseph")});
    const Member stored = members(*db).value(0);
    QCOMPARE(stored.memberCode, 42);
    QCOMPARE(stored.memberFamilyName, OptionalText());
    QCOMPARE(stored.phoneNumber, OptionalText());
    // The region was deleted: nothing was chosen, so the member keeps the old code.
    QCOMPARE(stored.regionCode, OptionalText(QStringLiteral("DELETED")));
}

void TestMembersScreen::refusedWriteKeepsFormWithDatabaseReason()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {1, QStringLiteral("Locked")});
    // The trigger stops every update of a member. ABORT undoes the statement, and its text is the
    // reason that must reach the form.
    execute(*db,
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON members BEGIN "
                       "SELECT RAISE(ABORT, 'members are locked'); END"));
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    pressAction(screen, QStringLiteral("Locked"), QStringLiteral("edit"));
    QTRY_VERIFY(form(h));
    field(h, "memberName")->setText(QStringLiteral("Renamed"));
    QVERIFY(h.answerDialog("dialogConfirm"));
    // The visibility is what is awaited, not just the label's presence. The form stays open with
    // the reason shown in it.
    QTRY_VERIFY(h.dialog()->findChild<QLabel*>(QStringLiteral("formError"))->isVisible());
    QVERIFY(h.dialog()
                ->findChild<QLabel*>(QStringLiteral("formError"))
                ->text()
                .contains(QStringLiteral("members are locked")));
    QCOMPARE(field(h, "memberName")->text(), QStringLiteral("Renamed"));
    QCOMPARE(members(*db).value(0).memberName, QStringLiteral("Locked"));
    // The list must go on showing what is stored, not the name that was refused.
    QCOMPARE(shownTitles(screen), QStringList{QStringLiteral("Locked")});
}

void TestMembersScreen::chosenPhotoIsStoredOnSaveAndRemovedPhotoCleared()
{
    GuiTest::Harness h(actualMode());
    // Larger than what is kept: the longer side is brought down to 500, so 4000 x 3000 is divided
    // by 8 and becomes 500 x 375.
    h.fakes.imagePicker.answers.append(jpegOf(QSize(4000, 3000)));
    auto db = database(h);
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    fillAddForm(h, screen, QStringLiteral("3"), QStringLiteral("Photo"));
    QTest::mouseClick(h.dialog()->findChild<QPushButton*>(QStringLiteral("choosePhoto")), Qt::LeftButton);
    QTRY_VERIFY(form(h)->photo().has_value());
    QVERIFY(members(*db).isEmpty()); // choosing writes nothing by itself
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!h.dialog());
    QTRY_COMPARE(members(*db).size(), 1);
    QCOMPARE(storedJpegSize(members(*db).at(0).familyPhotoBase64), QSize(500, 375));
    // Awaited on its own, because a row gets its photo by a later read, after the row itself is
    // listed.
    QTRY_VERIFY(shownItem(screen, QStringLiteral("Photo")).photoBase64.has_value());

    pressAction(screen, QStringLiteral("Photo"), QStringLiteral("edit"));
    QTRY_VERIFY(form(h));
    QTest::mouseClick(h.dialog()->findChild<QPushButton*>(QStringLiteral("removePhoto")), Qt::LeftButton);
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!h.dialog());
    // Removing the photo writes null, not an empty text, and only on saving.
    QTRY_COMPARE(members(*db).at(0).familyPhotoBase64, OptionalText());
}

void TestMembersScreen::editingMemberWithPhotoKeepsIt()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    // Encoded with the function the app offers for this, so the stored text has the form a saved
    // photo would have.
    const QString photo = *ImageUtils::resizeAndEncode(jpegOf(QSize(640, 480)));
    addMember(*db, {8, QStringLiteral("Pictured"), {}, {}, {}, photo});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    pressAction(screen, QStringLiteral("Pictured"), QStringLiteral("edit"));
    QTRY_VERIFY(form(h));
    // The list row does not carry the photo text, so the form must have read it from the database
    // by the time it opens.
    QCOMPARE(form(h)->photo(), OptionalText(photo));
    QVERIFY(h.dialog()->findChild<QPushButton*>(QStringLiteral("removePhoto"))->isVisible());
    field(h, "memberName")->setText(QStringLiteral("Renamed"));
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("Renamed")});
    // The very same text, so a photo that was not touched is neither lost nor encoded a second
    // time.
    QCOMPARE(members(*db).at(0).familyPhotoBase64, OptionalText(photo));
}

void TestMembersScreen::listRowsHoldNoPhotoTextAndEditsKeepTheStoredOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("photo") << QStringLiteral("photo");
    QTest::newRow("empty text") << QStringLiteral("empty");
    QTest::newRow("no photo") << QStringLiteral("none");
}

void TestMembersScreen::listRowsHoldNoPhotoTextAndEditsKeepTheStoredOne()
{
    QFETCH(QString, kind);
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    // Starts as null, which is the "none" case. Assigning QString() for "empty" makes it hold an
    // empty text instead, and that is stored as a value, not as null.
    OptionalText stored;
    if (kind == QLatin1String("photo"))
        stored = ImageUtils::resizeAndEncode(jpegOf(QSize(64, 48)));
    else if (kind == QLatin1String("empty"))
        stored = QString();
    addMember(*db, {8, QStringLiteral("Member"), {}, {}, {}, stored});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    // The list knows whether a photo text is stored (an empty one counts), never the text itself.
    QCOMPARE(screen->loaded().size(), 1);
    // True for "photo" and "empty", false only for "none". The flag tells of a stored value, not
    // of a picture that can be shown.
    QCOMPARE(screen->loaded().first().hasPhoto, kind != QLatin1String("none"));
    QCOMPARE(screen->loaded().first().member.familyPhotoBase64, OptionalText());

    pressAction(screen, QStringLiteral("Member"), QStringLiteral("edit"));
    QTRY_VERIFY(form(h));
    // The form takes an empty stored text for no photo, as every reader does.
    const bool empty = kind == QLatin1String("empty");
    QCOMPARE(form(h)->photo(), empty ? OptionalText() : stored);
    field(h, "memberName")->setText(QStringLiteral("Renamed"));
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("Renamed")});
    // For the empty text the save may leave it empty or turn it into null; both read as no photo.
    // The other two kinds must come back unchanged.
    if (empty)
        QVERIFY(members(*db).at(0).familyPhotoBase64.value_or(QString()).isEmpty());
    else
        QCOMPARE(members(*db).at(0).familyPhotoBase64, stored);
}

void TestMembersScreen::editingMemberDeletedElsewhereReloadsInsteadOfOpening()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {1, QStringLiteral("Stale")});
    addMember(*db, {2, QStringLiteral("Fresh")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    // Removed directly in the database, without the screen's knowledge, so "Stale" is still listed
    // and its edit action can be pressed.
    db->remove<Member>(Filter::equals(QStringLiteral("member_code"), 1)).waitForFinished();
    pressAction(screen, QStringLiteral("Stale"), QStringLiteral("edit"));
    // The press finds no such member and leads to a reload, after which only the remaining member
    // is listed.
    QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("Fresh")});
    QVERIFY(!h.dialog());
    QCOMPARE(h.context().messageBar.text(), QStringLiteral("This member no longer exists."));
}

void TestMembersScreen::rowsReadTheirPhotosWhenScrolledIntoView()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    const QString photo = *ImageUtils::resizeAndEncode(jpegOf(QSize(50, 50)));
    // All the rows are inserted within one run on the database instead of in 300 separate ones.
    db->run([photo](DbSession& s) {
          for (int i = 1; i <= 300; ++i) {
              // Padded to three digits, M001 to M300, so that name order equals number order: row
              // 0 is M001 and row 299 is M300.
              MembersCompanion row = MembersCompanion::insert(i, QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')));
              row.familyPhotoBase64 = OptionalText(photo);
              s.insert(row);
          }
      }).waitForFinished();
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    RecordListModel* model = screen->listView()->recordModel();
    // Every row is in the model from the start; only the photo texts come later.
    QCOMPARE(model->rowCount(), 300);
    QTRY_COMPARE(model->item(0).photoBase64, OptionalText(photo));
    // Only the rows in view (and a few around them) were read, not all 300.
    QCOMPARE(model->item(299).photoBase64, OptionalText());
    screen->listView()->scrollToBottom();
    QTRY_COMPARE(model->item(299).photoBase64, OptionalText(photo));
    // A search shows other rows: they get their photos too.
    screen->searchField()->setText(QStringLiteral("m15"));
    QTRY_COMPARE(model->item(0).photoBase64, OptionalText(photo));
}

void TestMembersScreen::deleteRemovesMemberAndOnlyItsFamily()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    // The keys are kept because the family rows below refer to their member by key, not by the
    // codes 12 and 13.
    const qint64 gone = addMember(*db, {12, QStringLiteral("Gone")});
    const qint64 kept = addMember(*db, {13, QStringLiteral("Kept")});
    addFamily(*db, gone, 1201, QStringLiteral("gone-wife"));
    addFamily(*db, gone, 1202, QStringLiteral("gone-son"));
    addFamily(*db, kept, 1301, QStringLiteral("kept-wife"));
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);

    // "Cancel" first: nothing goes.
    pressAction(screen, QStringLiteral("Gone"), QStringLiteral("delete"));
    QTRY_VERIFY(h.dialog());
    QCOMPARE(h.dialog()->title(), QStringLiteral("Delete Member"));
    // text() belongs to ConfirmDialog, so the cast relies on the delete action opening one. The
    // text has to warn that the family goes too.
    QCOMPARE(static_cast<ConfirmDialog*>(h.dialog())->text(),
        QStringLiteral("Delete \"Gone\" (Code: 12)?\n\nAll family members under this member will also be deleted."));
    QVERIFY(h.answerDialog("dialogCancel"));
    QTRY_VERIFY(!h.dialog());
    QCOMPARE(members(*db).size(), 2);

    pressAction(screen, QStringLiteral("Gone"), QStringLiteral("delete"));
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_COMPARE(shownTitles(screen), QStringList{QStringLiteral("Kept")});
    QCOMPARE(members(*db).size(), 1);
    // The family row of the other member must survive, which shows that the delete is limited to
    // the one member's key.
    QCOMPARE(familyNames(*db), QStringList{QStringLiteral("kept-wife")});
}

void TestMembersScreen::deleteOffersUndoThatBringsTheFamilyBackExactly()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    const QString photo = *ImageUtils::resizeAndEncode(jpegOf(QSize(60, 40)));
    const qint64 gone = addMember(*db,
        {12, QStringLiteral("Gone"), QStringLiteral("Goner"), QStringLiteral("555"), {}, photo,
            QStringLiteral("g@example.org")});
    addMember(*db, {13, QStringLiteral("Kept")});
    addFamily(*db, gone, 1201, QStringLiteral("gone-wife"));
    addFamily(*db, gone, 1202, QStringLiteral("gone-son"));
    // Whole rows are remembered, keys included, because the undo must restore the same rows and
    // not just similar ones.
    const QList<Member> membersBefore = members(*db);
    const QList<MemberFamily> familiesBefore = db->select<MemberFamily>().result();
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);

    // Serves twice: each wait() below returns at the next finished operation, first the delete and
    // then the undo.
    QSignalSpy finished(screen, &Screen::operationFinished);
    pressAction(screen, QStringLiteral("Gone (Goner)"), QStringLiteral("delete"));
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    QVERIFY(finished.wait());
    // Not polled: by the time the operation reports that it has finished, the list must already
    // have been reloaded. The same holds for the titles after the undo.
    QCOMPARE(shownTitles(screen), QStringList{QStringLiteral("Kept")});
    MessageBar& bar = h.context().messageBar;
    QVERIFY(bar.isShowing());
    QCOMPARE(bar.kind(), MessageBar::Kind::Success);
    QCOMPARE(bar.text(), QStringLiteral("Member deleted"));
    auto* undo = bar.findChild<QPushButton*>(QStringLiteral("messageAction"));
    QVERIFY(undo && undo->isVisible());
    QCOMPARE(undo->text(), QStringLiteral("Undo"));

    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(finished.wait());
    QCOMPARE(bar.text(), QStringLiteral("Undone"));
    QCOMPARE(shownTitles(screen), (QStringList{QStringLiteral("Gone (Goner)"), QStringLiteral("Kept")}));
    QCOMPARE(members(*db), membersBefore); // every field, the id and the photo included
    // The family rows must carry their old keys and their old link to the member, not new ones.
    QCOMPARE(db->select<MemberFamily>().result(), familiesBefore);
}

void TestMembersScreen::refusedUndoSaysWhyAndShowsTheMembersAsTheyAre()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {12, QStringLiteral("Gone")});
    addMember(*db, {13, QStringLiteral("Kept")});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    QSignalSpy finished(screen, &Screen::operationFinished);
    pressAction(screen, QStringLiteral("Gone"), QStringLiteral("delete"));
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    QVERIFY(finished.wait());
    MessageBar& bar = h.context().messageBar;
    auto* undo = bar.findChild<QPushButton*>(QStringLiteral("messageAction"));
    QVERIFY(undo && undo->isVisible());

    // Behind the screen's back (a restore by another program), the code is taken again.
    addMember(*db, {12, QStringLiteral("Back from a backup")});
    QTest::mouseClick(undo, Qt::LeftButton);
    // The bar still shows the successful delete, so the change of kind from Success to Error marks
    // the arrival of the undo's answer; its text can then be compared at once.
    QTRY_COMPARE(bar.kind(), MessageBar::Kind::Error);
    QCOMPARE(bar.text(), QStringLiteral("Could not undo: A member with this code already exists."));
    // A failed undo reloads the list too, so the member added from outside appears although the
    // screen did not write it.
    QTRY_COMPARE(shownTitles(screen), (QStringList{QStringLiteral("Back from a backup"), QStringLiteral("Kept")}));
    QCOMPARE(members(*db).size(), 2);
}

void TestMembersScreen::editFormShowsTheMembersHistory()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {12, QStringLiteral("Anna")});
    // Made without insert(), so only the phone number is set and the update leaves the other
    // columns alone.
    MembersCompanion phone;
    phone.phoneNumber = OptionalText(QStringLiteral("555 123"));
    // Neither this change nor the insert above went through the form, yet both must appear in the
    // history, so it cannot depend on the screen's own saves.
    db->update(phone, Where::memberCode(12)).waitForFinished();
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    pressAction(screen, QStringLiteral("Anna"), QStringLiteral("edit"));
    QTRY_VERIFY(h.dialog());
    QLabel* history = nullptr;
    // The assignment is part of the condition: the macro repeats it until the label exists, and
    // `history` then points to it. The inner parentheses mark the assignment as intended.
    QTRY_VERIFY((history = h.dialog()->findChild<QLabel*>(QStringLiteral("memberHistory"))));
    const QStringList lines = history->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    // The newest change comes first, and a dash stands for the old value that was missing. Only
    // the end of the line is compared, so whatever precedes the description may vary.
    QVERIFY2(lines[0].endsWith(QStringLiteral("  Phone — → 555 123")), qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("  Member added")), qPrintable(lines[1]));
    QVERIFY(h.answerDialog("dialogCancel"));
}

void TestMembersScreen::failedDeleteLeavesMemberAndFamily()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    const qint64 id = addMember(*db, {12, QStringLiteral("Stays")});
    addFamily(*db, id, 1201, QStringLiteral("wife"));
    // The member's row refuses to go after its family rows went: the family must come back.
    execute(*db,
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON members BEGIN "
                       "SELECT RAISE(ABORT, 'members cannot be deleted'); END"));
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    pressAction(screen, QStringLiteral("Stays"), QStringLiteral("delete"));
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    MessageBar& bar = h.context().messageBar;
    QTRY_VERIFY(bar.isShowing());
    QCOMPARE(bar.kind(), MessageBar::Kind::Error);
    // The database's own reason must get through to the user inside the bar's text.
    QVERIFY(bar.text().contains(QStringLiteral("members cannot be deleted")));
    QCOMPARE(members(*db).size(), 1);
    // The family row is still there only if both deletes belong to one transaction that was rolled
    // back as a whole.
    QCOMPARE(familyNames(*db), QStringList{QStringLiteral("wife")});
    QCOMPARE(shownTitles(screen), QStringList{QStringLiteral("Stays")});
}

void TestMembersScreen::placeholderRunReportsTwoThenZero()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    const QString ownPhoto = *ImageUtils::resizeAndEncode(jpegOf(QSize(60, 40)));
    // The three members cover the three cases: a photo, null, and an empty text. The last two
    // count as having none, which makes the first result 2.
    addMember(*db, {1, QStringLiteral("Has photo"), {}, {}, {}, ownPhoto});
    addMember(*db, {2, QStringLiteral("No photo")});
    addMember(*db, {3, QStringLiteral("Empty photo"), {}, {}, {}, QString()});
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    // The run covers every loaded member, not only those the search shows.
    screen->searchField()->setText(QStringLiteral("has"));
    QToolButton* button = screen->titleAction(QStringLiteral("placeholderButton"));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Set placeholder photo for members without one"));
    // Generated here and compared with the stored texts at the end, so the function must give the
    // same text on every call.
    const QString placeholder = ImageUtils::generatePlaceholder();

    // The first run fills members 2 and 3. The second finds a photo on everyone and must report 0,
    // without writing over the placeholders or failing.
    for (int expected : {2, 0}) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(h.dialog());
        QCOMPARE(h.dialog()->title(), QStringLiteral("Set Placeholder Photo for All Members"));
        // Made anew in each round and before the confirmation, so it counts only the busy changes
        // of this run.
        QSignalSpy busy(screen, &Screen::busyChanged);
        QVERIFY(h.answerDialog("dialogConfirm"));
        MessageBar& bar = h.context().messageBar;
        QTRY_COMPARE(bar.text(), QStringLiteral("Placeholder photo applied to %1 member(s).").arg(expected));
        QCOMPARE(bar.kind(), MessageBar::Kind::Success);
        QCOMPARE(busy.count(), 2); // covered while it ran, uncovered after
        QVERIFY(!screen->isBusy());
        QVERIFY(button->isEnabled());
        bar.dismiss();
    }
    const QList<Member> stored = members(*db);
    QCOMPARE(stored.at(0).familyPhotoBase64, OptionalText(ownPhoto));
    QCOMPARE(stored.at(1).familyPhotoBase64, OptionalText(placeholder));
    QCOMPARE(stored.at(2).familyPhotoBase64, OptionalText(placeholder));
    // The list was reloaded: the rows in view now show the placeholder.
    screen->searchField()->clear();
    // Polled, since the rows read their photos again after the reload. The search was cleared
    // first because "has" had hidden this member.
    QTRY_COMPARE(shownItem(screen, QStringLiteral("No photo")).photoBase64, OptionalText(placeholder));
    QTRY_COMPARE(shownItem(screen, QStringLiteral("Has photo")).photoBase64, OptionalText(ownPhoto));
}

void TestMembersScreen::failedPlaceholderRunUncoversPage()
{
    GuiTest::Harness h(actualMode());
    auto db = database(h);
    addMember(*db, {1, QStringLiteral("First")});
    addMember(*db, {2, QStringLiteral("Second")});
    // The trigger refuses member 2 only. Updating one member after another would already have
    // changed member 1 when the failure came, and the last checks would notice it.
    execute(*db,
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON members WHEN NEW.member_code = 2 BEGIN "
                       "SELECT RAISE(ABORT, 'disk is full'); END"));
    int loads = 0;
    ManageMembersScreen* screen = open(h, loads);
    QTest::mouseClick(screen->titleAction(QStringLiteral("placeholderButton")), Qt::LeftButton);
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    MessageBar& bar = h.context().messageBar;
    QTRY_COMPARE(bar.kind(), MessageBar::Kind::Error);
    QVERIFY(bar.text().contains(QStringLiteral("disk is full")));
    // The bar first says that nothing was applied and then gives the database's reason, so both
    // parts are checked.
    QVERIFY(bar.text().startsWith(QStringLiteral("No placeholder photo was applied")));
    // The page must become usable again after a failure as well; a cover left in place would lock
    // the user out.
    QTRY_VERIFY(!screen->isBusy());
    // One statement for all members: a failure on one leaves every member as it was.
    QCOMPARE(members(*db).at(0).familyPhotoBase64, OptionalText());
    QCOMPARE(members(*db).at(1).familyPhotoBase64, OptionalText());
}

QTEST_MAIN(TestMembersScreen)
#include "tst_members_screen.moc"
