// The members screen's own rules without a database: reading a typed member code, the wording of
// rows and what the search matches, and the form's fields and photo handling through the image picker.

#include "fakes/test_jpeg.h"
#include "fakes/test_records.h"
#include "gui/gui_test_support.h"
#include "screens/member_address_field.h"
#include "screens/member_code.h"
#include "screens/member_form.h"
#include "screens/member_photo_box.h"
#include "screens/member_rows.h"
#include "services/workbook/backup_limits.h"
#include "utils/image_utils.h"
#include "widgets/drop_down_field.h"
#include "widgets/text_field.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

/// Format and size of a stored photo, read back from its Base64 text.
std::pair<QByteArray, QSize> storedImage(const OptionalText& stored)
{
    // Stored photos are optional text, so decoding can give nothing. The empty pair returned then
    // has no format and an invalid size, so a comparison with a real format and size fails instead
    // of crashing.
    const auto bytes = ImageUtils::decode(stored);
    if (!bytes)
        return {};
    QBuffer buffer;
    // The buffer is left closed here because QImageReader opens a closed device itself. With no
    // format set, the reader works it out from the bytes, so the result shows what was really
    // stored.
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    return {reader.format(), reader.size()};
}

} // namespace

// Qt Test runs each private slot as a test, except initTestCase, which runs once before them, and
// the slots ending in _data, which supply the rows for the test of the same name. The first tests
// call the parsing and row functions directly; the later ones build a MemberForm, drive its child
// widgets by object name and check form.values() or form.photo(). Each test makes its own records
// and form, so the tests share no state.
class TestMemberForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    // The pairing is by name: renaming a test without its _data slot leaves it without rows, and
    // its QFETCH calls then fail.
    void memberCodeReadsOnlyWholeNumbers_data();
    void memberCodeReadsOnlyWholeNumbers();
    void regionLabelResolvesOnlyExactCodes_data();
    void regionLabelResolvesOnlyExactCodes();
    void titleAndSubtitleShowOnlyWhatIsThere();
    void searchMatchesNameFamilyCodeAndPhoneOnly_data();
    void searchMatchesNameFamilyCodeAndPhoneOnly();

    void formValuesAreTrimmedWithEmptyOptionalsAsNull();
    void noFieldTakesMoreThanAWorkbookCellHolds();
    void editFormLocksCodeAndKeepsUnresolvedRegion();
    void choosingPhotoStoresResizedJpeg();
    void choosingNoImageOrCancellingKeepsPhoto();
    void removePhotoClearsIt();
    void unreadableStoredPhotoStillOpensAndCanBeRemoved();
};

void TestMemberForm::memberCodeReadsOnlyWholeNumbers_data()
{
    // QFETCH looks a column up by this name and type, so both must agree with the test function.
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("code");
    // A typed empty optional is needed because each value streamed into a row must have exactly
    // the column's type, which a bare std::nullopt does not.
    const std::optional<qint64> none;
    QTest::newRow("plain") << "12" << std::optional<qint64>(12);
    QTest::newRow("spaces around") << " 7 " << std::optional<qint64>(7);
    QTest::newRow("tab and newline around") << "\t7\n" << std::optional<qint64>(7);
    QTest::newRow("leading zeros") << "007" << std::optional<qint64>(7);
    QTest::newRow("plus sign") << "+5" << std::optional<qint64>(5);
    QTest::newRow("negative") << "-3" << std::optional<qint64>(-3);
    QTest::newRow("largest 64-bit") << "9223372036854775807" << std::optional<qint64>(9223372036854775807LL);
    // The expected value comes from numeric_limits because C++ reads a written minimum as a minus
    // applied to 9223372036854775808, which does not fit in a signed 64-bit literal.
    QTest::newRow("smallest 64-bit") << "-9223372036854775808"
                                     << std::optional<qint64>(std::numeric_limits<qint64>::min());
    // One above the largest value: it must be refused, not wrapped round to a negative code or
    // clamped.
    QTest::newRow("beyond 64 bits") << "9223372036854775808" << none;
    QTest::newRow("far beyond 64 bits") << "123456789012345678901234567890" << none;
    QTest::newRow("below 64 bits") << "-9223372036854775809" << none;
    // White space is accepted around the number but not inside it, so this must not become 12.
    QTest::newRow("space inside") << "1 2" << none;
    QTest::newRow("decimal point") << "1.0" << none;
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("hexadecimal") << "0x1F" << none;
    QTest::newRow("thousands separator") << "1,000" << none;
    QTest::newRow("sign only") << "-" << none;
    QTest::newRow("sign then space") << "- 4" << none;
    QTest::newRow("two signs") << "+-4" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("spaces only") << "   " << none;
    QTest::newRow("letters") << "abc" << none;
    // These are the digits one and two in another script. They count as digits in Unicode, yet the
    // parser must refuse them.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << none;
}

void TestMemberForm::memberCodeReadsOnlyWholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, code);
    // Comparing optionals keeps a refused text apart from a valid number: an empty optional equals
    // no code, not even 0.
    QCOMPARE(parseMemberCode(text), code);
}

void TestMemberForm::regionLabelResolvesOnlyExactCodes_data()
{
    QTest::addColumn<OptionalText>("code");
    QTest::addColumn<QString>("label");
    QTest::newRow("known code") << OptionalText(QStringLiteral("N1")) << QStringLiteral("North (N1)");
    QTest::newRow("second region") << OptionalText(QStringLiteral("S2")) << QStringLiteral("South (S2)");
    // E9 is not in the region list the test passes, so the label falls back to the code as stored.
    QTest::newRow("deleted region shows bare code") << OptionalText(QStringLiteral("E9")) << QStringLiteral("E9");
    QTest::newRow("case differs") << OptionalText(QStringLiteral("n1")) << QStringLiteral("n1");
    QTest::newRow("spaces are not trimmed") << OptionalText(QStringLiteral(" N1")) << QStringLiteral(" N1");
    // Null and empty differ: a missing code gives the dash, while a code that is present but empty
    // gives an empty label.
    QTest::newRow("no code is an en dash") << OptionalText() << QStringLiteral("\u2013");
    QTest::newRow("empty code is a code") << OptionalText(QString()) << QString();
}

void TestMemberForm::regionLabelResolvesOnlyExactCodes()
{
    QFETCH(OptionalText, code);
    QFETCH(QString, label);
    const QList<Region> regions{
        {1, QStringLiteral("North"), QStringLiteral("N1")}, {2, QStringLiteral("South"), QStringLiteral("S2")}};
    QCOMPARE(MemberRows::regionLabel(code, regions), label);
}

void TestMemberForm::titleAndSubtitleShowOnlyWhatIsThere()
{
    const QList<Region> regions{{1, QStringLiteral("North"), QStringLiteral("N1")}};
    Member bare = TestRecords::member(12, 12, QStringLiteral("Thomas"));
    QCOMPARE(MemberRows::title(bare), QStringLiteral("Thomas"));
    // A missing region still takes its place as a dash, but a missing phone number drops out along
    // with its separator.
    QCOMPARE(MemberRows::subtitle(bare, regions), QStringLiteral("Code: 12  \u2022  \u2013"));

    Member full = bare;
    full.memberFamilyName = QStringLiteral("Kallarackal");
    full.regionCode = QStringLiteral("N1");
    full.phoneNumber = QStringLiteral("+91 98470 12345");
    QCOMPARE(MemberRows::title(full), QStringLiteral("Thomas (Kallarackal)"));
    QCOMPARE(
        MemberRows::subtitle(full, regions), QStringLiteral("Code: 12  \u2022  North (N1)  \u2022  +91 98470 12345"));

    Member negative = TestRecords::member(-4, -4, QStringLiteral("Test"));
    // The two spaces after the number are part of the check: without them, a code such as -42
    // would pass too.
    QVERIFY(MemberRows::subtitle(negative, regions).startsWith(QStringLiteral("Code: -4  ")));
}

void TestMemberForm::searchMatchesNameFamilyCodeAndPhoneOnly_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    // The member: "Mathew" of family "Puthenpura", code 312, phone "0484-2771234", e-mail and address set.
    QTest::newRow("name part") << "thew" << true;
    // The family name is stored as "Puthenpura", so this row also requires the search to ignore
    // case.
    QTest::newRow("family name part") << "puthen" << true;
    QTest::newRow("code digits in a row") << "12" << true;
    // 312 contains both digits, but the 1 stands between them; the query must appear as one
    // unbroken run, as "12" does.
    QTest::newRow("code digits not in a row") << "32" << false;
    QTest::newRow("phone part") << "-2771" << true;
    QTest::newRow("e-mail part") << "example" << false;
    QTest::newRow("address part") << "kochi" << false;
    // The member's region is N1 and case is ignored, so this fails to match because the region is
    // not searched, not because of the spelling.
    QTest::newRow("region") << "n1" << false;
    QTest::newRow("leading space is part of the query") << " mathew" << false;
}

void TestMemberForm::searchMatchesNameFamilyCodeAndPhoneOnly()
{
    QFETCH(QString, query);
    QFETCH(bool, matches);
    Member m = TestRecords::member(312, 312, QStringLiteral("Mathew"));
    m.memberFamilyName = QStringLiteral("Puthenpura");
    m.phoneNumber = QStringLiteral("0484-2771234");
    // The e-mail, address and region are filled in so that the rows expecting no match prove these
    // fields are left out, not merely empty.
    m.email = QStringLiteral("mathew@example.org");
    m.address = QStringLiteral("Kochi");
    m.regionCode = QStringLiteral("N1");
    QCOMPARE(MemberRows::matches(m, query), matches);
}

void TestMemberForm::formValuesAreTrimmedWithEmptyOptionalsAsNull()
{
    QWidget host;
    // The host is declared before the form so that the form is destroyed first and detaches
    // itself. In the other order the host would try to delete a child that lives on the stack.
    MemberForm form(std::nullopt, {{1, QStringLiteral("North"), QStringLiteral("N1")}}, nullptr, &host);
    form.findChild<TextField*>(QStringLiteral("memberCode"))->setText(QStringLiteral(" 007 "));
    form.findChild<TextField*>(QStringLiteral("memberName"))->setText(QStringLiteral("  Anna  "));
    // A text of spaces trims to nothing, and an optional field must then give null rather than an
    // empty string.
    form.findChild<TextField*>(QStringLiteral("memberFamilyName"))->setText(QStringLiteral("   "));
    form.findChild<TextField*>(QStringLiteral("phoneNumber"))->setText(QStringLiteral(" 123 "));
    const MemberFormValues v = form.values();
    QCOMPARE(v.code, std::optional<qint64>(7));
    QCOMPARE(v.name, QStringLiteral("Anna"));
    QCOMPARE(v.familyName, OptionalText());
    QCOMPARE(v.phoneNumber, OptionalText(QStringLiteral("123")));
    QCOMPARE(v.email, OptionalText());
    QCOMPARE(v.address, OptionalText());
    QCOMPARE(v.regionCode, OptionalText());
    QCOMPARE(v.photo, OptionalText());
    // The host is never shown, so isVisible() would be false for any child. isVisibleTo() asks
    // whether the button would appear if the form were shown.
    QVERIFY(!form.findChild<QPushButton*>(QStringLiteral("removePhoto"))->isVisibleTo(&form));
    QCOMPARE(form.findChild<TextField*>(QStringLiteral("memberCode"))->note(), QStringLiteral("Unique number"));
}

void TestMemberForm::noFieldTakesMoreThanAWorkbookCellHolds()
{
    QWidget host;
    MemberForm form(std::nullopt, {}, nullptr, &host);
    const QString tooLong(BackupLimits::maxTextLength + 100, u'x');
    const QList<TextField*> fields = form.findChildren<TextField*>();
    // Without this check the loop below would pass even if the lookup found no fields.
    QVERIFY(fields.size() >= 5);
    for (TextField* field : fields) {
        field->setText(tooLong);
        // The limit is an upper bound, so a field may stop earlier. The object name in the message
        // tells which field failed.
        QVERIFY2(field->text().size() <= BackupLimits::maxTextLength, qPrintable(field->objectName()));
    }

    auto* address = form.findChild<MemberAddressField*>();
    address->setText(tooLong);
    QCOMPARE(address->text(), tooLong.left(BackupLimits::maxTextLength));
    // What is pasted in the middle of a box with room for five more is cut after five characters, and
    // the text after it is kept.
    address->setText(QString(BackupLimits::maxTextLength - 12, u'a') + QStringLiteral("1234567"));
    // textCursor() returns a copy, so the moved cursor must be set back on the editor before the
    // insertion uses it.
    QTextCursor cursor = address->textEdit()->textCursor();
    cursor.setPosition(10);
    address->textEdit()->setTextCursor(cursor);
    address->textEdit()->insertPlainText(QStringLiteral("pasted text"));
    // The start text is maxTextLength - 12 + 7 characters, which leaves room for five. "pasted
    // text" has eleven, so "paste" goes in at position 10 and the box is exactly full.
    QCOMPARE(address->text().size(), BackupLimits::maxTextLength);
    QVERIFY(address->text().startsWith(QString(10, u'a') + QStringLiteral("paste") + u'a'));
    QVERIFY(address->text().endsWith(QStringLiteral("a1234567")));
    QCOMPARE(form.values().address, OptionalText(address->text()));
}

void TestMemberForm::editFormLocksCodeAndKeepsUnresolvedRegion()
{
    Member m = TestRecords::member(42, 42, QStringLiteral("Joseph"));
    m.regionCode = QStringLiteral("GONE");
    m.memberFamilyName = QStringLiteral("Old");
    QWidget host;
    MemberForm form(m, {{1, QStringLiteral("North"), QStringLiteral("N1")}}, nullptr, &host);
    auto* code = form.findChild<TextField*>(QStringLiteral("memberCode"));
    QCOMPARE(code->text(), QStringLiteral("42"));
    QVERIFY(!code->isEnabled());
    QCOMPARE(code->note(), QStringLiteral("Cannot be changed"));
    auto* region = form.findChild<DropDownField*>(QStringLiteral("region"));
    // The member's region GONE is not in the list and gets no entry of its own; the form still has
    // to remember it for values().
    QCOMPARE(region->count(), 1);
    QCOMPARE(region->currentIndex(), -1); // a deleted region: nothing chosen
    // Typing into the locked field cannot change the code that is saved.
    code->setText(QStringLiteral("99"));
    // Clearing a field that held "Old" must give null, so an edit can remove a stored value.
    form.findChild<TextField*>(QStringLiteral("memberFamilyName"))->setText(QString());
    const MemberFormValues v = form.values();
    QCOMPARE(v.code, std::optional<qint64>(42));
    QCOMPARE(v.regionCode, OptionalText(QStringLiteral("GONE")));
    QCOMPARE(v.familyName, OptionalText());

    // Choosing a region replaces the code.
    region->comboBox()->setCurrentIndex(0);
    // Qt emits activated() for a choice made by the user, not for setCurrentIndex(), so the test
    // emits it by hand to complete the simulated choice.
    Q_EMIT region->comboBox()->activated(0);
    QCOMPARE(form.values().regionCode, OptionalText(QStringLiteral("N1")));
}

void TestMemberForm::choosingPhotoStoresResizedJpeg()
{
    // The form is given a pointer to the picker, so the picker is declared first and outlives it.
    FakeImagePicker picker;
    picker.answers.append(jpegOf(QSize(4000, 3000)));
    QWidget host;
    host.resize(700, 700);
    MemberForm form(std::nullopt, {}, &picker, &host);
    host.show();
    // The spy is connected before the click so that the first change of state is not missed.
    QSignalSpy busy(&form, &MemberForm::convertingPhotoChanged);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("choosePhoto")), Qt::LeftButton);
    // The photo arrives after the click has returned, so this keeps the event loop running until
    // it is there or the time limit is reached.
    QTRY_VERIFY(form.photo().has_value());
    QCOMPARE(picker.calls, 1);
    QCOMPARE(busy.count(), 2); // shown while converting, then cleared
    // 4000 by 3000 is scaled down by 8 to 500 by 375, which keeps the 4:3 shape.
    QCOMPARE(storedImage(form.photo()), std::make_pair(QByteArray("jpeg"), QSize(500, 375)));
    QVERIFY(form.findChild<MemberPhotoBox*>()->showsImage());
    QVERIFY(form.findChild<QPushButton*>(QStringLiteral("removePhoto"))->isVisible());
    QCOMPARE(form.values().photo, form.photo());
}

void TestMemberForm::choosingNoImageOrCancellingKeepsPhoto()
{
    Member m = TestRecords::member(1, 1, QStringLiteral("A"));
    m.familyPhotoBase64 = ImageUtils::resizeAndEncode(jpegOf(QSize(40, 30)));
    // If encoding had failed, the final comparison would be null against null and would prove
    // nothing.
    QVERIFY(m.familyPhotoBase64);
    FakeImagePicker picker;
    picker.answers.append(QByteArray("this is a text file, not a picture\n"));
    picker.answers.append(std::nullopt); // cancelled
    QWidget host;
    MemberForm form(m, {}, &picker, &host);
    host.show();
    auto* box = form.findChild<MemberPhotoBox*>();
    QVERIFY(box->showsImage());
    // A click on the photo box itself opens the picker, just as the button does in the previous
    // test.
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_COMPARE(picker.calls, 1);
    // The first pick must be over before the second click, so that the two answers are handled one
    // after the other.
    QTRY_VERIFY(!form.isConvertingPhoto());
    // A cancelled pick changes neither photo nor picture, so this signal is what tells the test
    // that it has ended.
    QSignalSpy picked(&form, &MemberForm::photoPickFinished);
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_COMPARE(picker.calls, 2);
    // The signal may already have come while the line above was waiting. wait() returns true only
    // for a new emission, so the count is checked first.
    QVERIFY(picked.count() > 0 || picked.wait());
    // The stored text must come back identical, neither cleared nor encoded again.
    QCOMPARE(form.photo(), m.familyPhotoBase64);
    QVERIFY(box->showsImage());
}

void TestMemberForm::removePhotoClearsIt()
{
    Member m = TestRecords::member(1, 1, QStringLiteral("A"));
    m.familyPhotoBase64 = ImageUtils::generatePlaceholder();
    QWidget host;
    MemberForm form(m, {}, nullptr, &host);
    host.show();
    auto* remove = form.findChild<QPushButton*>(QStringLiteral("removePhoto"));
    QVERIFY(remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton);
    // Removal gives null, not an empty text, in both photo() and values().
    QCOMPARE(form.photo(), OptionalText());
    QCOMPARE(form.values().photo, OptionalText());
    QVERIFY(!remove->isVisible());
    QVERIFY(!form.findChild<MemberPhotoBox*>()->showsImage());
}

void TestMemberForm::unreadableStoredPhotoStillOpensAndCanBeRemoved()
{
    Member m = TestRecords::member(1, 1, QStringLiteral("A"));
    m.familyPhotoBase64 = QStringLiteral("not Base64 at all!"); // e.g. damaged by hand in the database
    QWidget host;
    MemberForm form(m, {}, nullptr, &host);
    host.show();
    QVERIFY(!form.findChild<MemberPhotoBox*>()->showsImage());
    auto* remove = form.findChild<QPushButton*>(QStringLiteral("removePhoto"));
    // The button depends on there being stored text, not on whether it can be shown as a picture;
    // otherwise a damaged photo could not be removed.
    QVERIFY(remove->isVisible());
    // Saving untouched keeps what is stored; removing it stores null.
    QCOMPARE(form.values().photo, m.familyPhotoBase64);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(form.values().photo, OptionalText());
}

// This supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMemberForm)
#include "tst_member_form.moc"
