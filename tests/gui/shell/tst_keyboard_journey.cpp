// The whole work of a volunteer done with the keyboard alone: every step below is a key sent to the
// widget that has the focus, as a keyboard would, and the test only looks (never clicks, never
// calls a slot) to know when a step has finished. Where Tab cannot reach a control, or a key does
// nothing, the journey stops there and says which control it was looking for.

#include "fakes/test_jpeg.h"
#include "gui/gui_test_support.h"
#include "gui/lists/list_test_support.h"
#include "screens/data_management_screen.h"
#include "screens/manage_member_families_screen.h"
#include "screens/manage_members_screen.h"
#include "screens/member_form.h"
#include "screens/print_directory_screen.h"
#include "screens/settings_result_dialog.h"
#include "screens/settings_screen.h"
#include "widgets/message_bar.h"
#include "widgets/record_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ListTest;

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

/// Whether the focus is on the widget named `name` (object or accessible name) or inside it (a
/// text field's line edit).
bool focusIn(const QString& name)
{
    for (QWidget* w = focused(); w; w = w->parentWidget()) {
        if (w->objectName() == name || w->accessibleName() == name)
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

QString describeFocus()
{
    QWidget* w = focused();
    if (!w)
        return QStringLiteral("(nothing)");
    QStringList chain;
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->objectName().isEmpty() || chain.isEmpty())
            chain.prepend(
                QStringLiteral("%1#%2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
    }
    return chain.join(QStringLiteral(" > "));
}

/// Sends one key to whatever has the focus (the window when nothing has).
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focused();
    QVERIFY2(target, "no widget has the keyboard focus");
    QTest::keyClick(target, k, modifiers);
}

/// Types `text` into whatever has the focus, replacing what the field held.
void typeText(const QString& text)
{
    QWidget* target = focused();
    QVERIFY2(target, "no widget has the keyboard focus");
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Backspace);
    QTest::keyClicks(focused(), text);
}

/// Presses Tab until the focus is in the control named `name`; fails with the stops passed.
void tabTo(const QString& name, bool backwards = false)
{
    QStringList passed;
    for (int i = 0; i < 80; ++i) {
        QTRY_VERIFY(focused());
        if (focusIn(name))
            return;
        passed.append(describeFocus());
        QTest::keyClick(
            focused(), backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QFAIL(
        qPrintable(QStringLiteral("Tab never reached %1; it passed: %2").arg(name, passed.join(QStringLiteral(", ")))));
}

/// Tabs to the control named `name` and presses Space on it.
void press(const QString& name)
{
    tabTo(name);
    if (QTest::currentTestFailed())
        return;
    key(Qt::Key_Space);
}

/// What the open dialog says is wrong, for a failure message.
QString dialogProblems(GuiTest::Harness& h)
{
    QStringList problems;
    if (ModalDialog* dialog = h.dialog()) {
        problems.append(dialog->title());
        if (auto* form = qobject_cast<ListScreenForm*>(dialog); form && !form->errorText().isEmpty())
            problems.append(form->errorText());
        for (TextField* field : dialog->findChildren<TextField*>()) {
            if (!field->errorText().isEmpty())
                problems.append(field->objectName() + QStringLiteral(": ") + field->errorText());
        }
    }
    if (h.window->messageBar().isShowing())
        problems.append(h.window->messageBar().text());
    problems.append(QStringLiteral("focus: ") + describeFocus());
    return problems.join(QStringLiteral("; "));
}

/// Runs one keyboard step of the journey and stops the test where a step failed.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/// Waits for the dialog to close, saying why it did not.
#define WAIT_DIALOG_CLOSED(h) QTRY_VERIFY2(!(h).dialog(), qPrintable(dialogProblems(h)))

} // namespace

class TestKeyboardJourney : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void wholeWorkWithTheKeyboardAlone()
    {
        QTemporaryDir out;
        GuiTest::Harness h(actualMode(QStringLiteral("dd/MM/yyyy")));
        auto database = db(h);
        QTRY_VERIFY(focused());
        const auto topIs = [&h](const char* className) { return h.top() && h.top()->inherits(className); };
        const auto dialogIs = [&h](const QString& title) { return h.dialog() && h.dialog()->title() == title; };

        // Home → Data Management → Members.
        STEP(press(QStringLiteral("Data Management")));
        QTRY_VERIFY(topIs("DataManagementScreen"));
        STEP(press(QStringLiteral("Members")));
        QTRY_VERIFY(topIs("ManageMembersScreen"));
        auto* members = static_cast<ListScreenBase*>(h.top());
        QTRY_VERIFY(!members->isBusy());

        // A family with a photo.
        h.fakes.imagePicker.answers = {jpegOf(QSize(640, 480))};
        STEP(press(QStringLiteral("addButton")));
        QTRY_VERIFY(dialogIs(QStringLiteral("Add Member")));
        // Saved too early: the form says what is missing and Enter stays on its button, not on Cancel.
        STEP(tabTo(QStringLiteral("dialogConfirm")));
        STEP(key(Qt::Key_Return));
        QTRY_VERIFY(!qobject_cast<ListScreenForm*>(h.dialog())->errorText().isEmpty());
        QTRY_VERIFY(focusIn(QStringLiteral("dialogConfirm")));
        STEP(tabTo(QStringLiteral("memberCode")));
        STEP(typeText(QStringLiteral("12")));
        STEP(tabTo(QStringLiteral("memberName")));
        STEP(typeText(QStringLiteral("Joseph Kurian")));
        STEP(tabTo(QStringLiteral("memberFamilyName")));
        STEP(typeText(QStringLiteral("Kurian")));
        STEP(press(QStringLiteral("choosePhoto")));
        QTRY_VERIFY(h.dialog()->findChild<MemberForm*>()->photo().has_value());
        QTRY_VERIFY(!h.dialog()->findChild<MemberForm*>()->isConvertingPhoto());
        QTRY_VERIFY(focusIn(QStringLiteral("choosePhoto")));
        STEP(tabTo(QStringLiteral("dialogConfirm")));
        STEP(key(Qt::Key_Return));
        WAIT_DIALOG_CLOSED(h);
        QTRY_COMPARE(shownTitles(members).size(), 1);
        const auto family = database->select<Member>().result();
        QCOMPARE(family.size(), 1);
        QVERIFY(!family.first().familyPhotoBase64.value_or(QString()).isEmpty());

        // Escape still goes back after the photo was saved.
        STEP(key(Qt::Key_Escape));
        QTRY_VERIFY(topIs("DataManagementScreen"));

        // Five persons of that family, each with a typed date of birth.
        STEP(press(QStringLiteral("Member Families")));
        QTRY_VERIFY(topIs("ManageMemberFamiliesScreen"));
        auto* families = static_cast<ListScreenBase*>(h.top());
        QTRY_VERIFY(!families->isBusy());
        const QStringList persons = {QStringLiteral("Mary"), QStringLiteral("Thomas"), QStringLiteral("Anna"),
            QStringLiteral("George"), QStringLiteral("Elsa")};
        for (int i = 0; i < persons.size(); ++i) {
            STEP(press(QStringLiteral("addButton")));
            QTRY_VERIFY(dialogIs(QStringLiteral("Add Family Member")));
            STEP(tabTo(QStringLiteral("memberChoice")));
            QTest::keyClicks(focused(), "Kurian");
            QTRY_VERIFY(QApplication::activePopupWidget()); // the list offers the family
            STEP(key(Qt::Key_Return));
            QTRY_VERIFY(!h.dialog()
                             ->findChild<QWidget*>(QStringLiteral("familyMemberCodeTag"))
                             ->property("text")
                             .toString()
                             .isEmpty());
            STEP(tabTo(QStringLiteral("familyMemberName")));
            STEP(typeText(persons.at(i)));
            STEP(tabTo(QStringLiteral("dateOfBirth")));
            STEP(typeText(QStringLiteral("%1/0%2/19%3").arg(10 + i).arg(i + 1).arg(60 + i * 5)));
            STEP(tabTo(QStringLiteral("phoneNumber")));
            STEP(typeText(QStringLiteral("98470%1").arg(i)));
            STEP(tabTo(QStringLiteral("dialogConfirm")));
            STEP(key(Qt::Key_Return));
            WAIT_DIALOG_CLOSED(h);
            QTRY_COMPARE(shownTitles(families).size(), i + 1);
        }
        const auto stored = database->select<MemberFamily>().result();
        QCOMPARE(stored.size(), 5);
        for (const MemberFamily& person : stored) {
            const int i = int(persons.indexOf(person.familyMemberName));
            QCOMPARE(person.dateOfBirth.value_or(QString()),
                QStringLiteral("19%1-0%2-%3").arg(60 + i * 5).arg(i + 1).arg(10 + i));
        }

        // Edit one: down the list to Thomas, Enter, a new name, Enter.
        STEP(tabTo(QStringLiteral("recordList")));
        const int thomas = rowOf(families, QStringLiteral("Thomas"));
        QVERIFY(thomas >= 0);
        STEP(key(Qt::Key_Home));
        for (int i = 0; i < thomas; ++i)
            STEP(key(Qt::Key_Down));
        STEP(key(Qt::Key_Return));
        QTRY_VERIFY(dialogIs(QStringLiteral("Edit Family Member")));
        QTRY_VERIFY(focused());
        STEP(tabTo(QStringLiteral("familyMemberName")));
        STEP(typeText(QStringLiteral("Tom")));
        STEP(key(Qt::Key_Return));
        WAIT_DIALOG_CLOSED(h);
        QTRY_VERIFY(rowOf(families, QStringLiteral("Tom")) >= 0);

        // Delete another: Delete on its row, then the confirmation's own button.
        QTRY_VERIFY(focusIn(QStringLiteral("recordList")));
        const int george = rowOf(families, QStringLiteral("George"));
        STEP(key(Qt::Key_Home));
        for (int i = 0; i < george; ++i)
            STEP(key(Qt::Key_Down));
        STEP(key(Qt::Key_Delete));
        QTRY_VERIFY(h.dialog());
        STEP(tabTo(QStringLiteral("dialogConfirm")));
        STEP(key(Qt::Key_Space));
        QTRY_COMPARE(shownTitles(families).size(), 4);
        QCOMPARE(rowOf(families, QStringLiteral("George")), -1);

        // Search.
        STEP(tabTo(QStringLiteral("searchField")));
        QTest::keyClicks(focused(), "els");
        QTRY_COMPARE(shownTitles(families), QStringList{QStringLiteral("Elsa")});
        key(Qt::Key_Escape); // clears the search
        QTRY_COMPARE(shownTitles(families).size(), 4);

        // Back home, and the four outputs of the Print Directory screen.
        STEP(key(Qt::Key_Escape));
        QTRY_VERIFY(topIs("DataManagementScreen"));
        STEP(key(Qt::Key_Escape));
        QTRY_VERIFY(topIs("HomeScreen"));
        STEP(press(QStringLiteral("Print Directory")));
        QTRY_VERIFY(topIs("PrintDirectoryScreen"));
        Screen* print = h.top();
        for (const char* output : {"wholePdfButton", "regionwisePdfButton"}) {
            const qsizetype before = h.fakes.shareSheet.shared.size();
            STEP(press(QString::fromLatin1(output)));
            QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), before + 1, 30000);
            QVERIFY(h.fakes.shareSheet.shared.last().bytes.startsWith("%PDF"));
            QTRY_VERIFY(!print->isBusy());
        }
        for (const char* output : {"wholeHtmlButton", "regionwiseHtmlButton"}) {
            const QString path = out.filePath(QString::fromLatin1(output) + QStringLiteral(".html"));
            h.fakes.fileDialogs.answers = {path};
            STEP(press(QString::fromLatin1(output)));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 30000);
            QTRY_VERIFY(!print->isBusy());
        }

        // Back up, reset, restore.
        STEP(key(Qt::Key_Escape));
        QTRY_VERIFY(topIs("HomeScreen"));
        STEP(press(QStringLiteral("Utility / Settings")));
        QTRY_VERIFY(topIs("UtilitySettingsScreen"));
        Screen* settings = h.top();
        const QString backup = out.filePath(QStringLiteral("backup.xlsx"));
        h.fakes.fileDialogs.answers = {backup};
        STEP(press(QStringLiteral("exportTile")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(backup), 30000);
        QTRY_VERIFY(!settings->isBusy());

        STEP(press(QStringLiteral("resetTile")));
        QTRY_VERIFY(dialogIs(QStringLiteral("Reset All Data")));
        STEP(press(QStringLiteral("dialogConfirm")));
        QTRY_VERIFY(dialogIs(QStringLiteral("Are you absolutely sure?")));
        STEP(press(QStringLiteral("dialogConfirm")));
        QTRY_COMPARE(h.context().messageBar.text(), QStringLiteral("All data has been reset."));
        QTRY_VERIFY(!settings->isBusy());
        QCOMPARE(database->select<MemberFamily>().result().size(), 0);

        h.fakes.fileDialogs.answers = {backup};
        STEP(press(QStringLiteral("restoreTile")));
        QTRY_VERIFY(dialogIs(QStringLiteral("Reset & Restore from Backup")));
        STEP(press(QStringLiteral("dialogConfirm")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SettingsResultDialog*>(h.dialog()), 30000);
        QCOMPARE(qobject_cast<SettingsResultDialog*>(h.dialog())->heading(), QStringLiteral("Restore Completed"));
        STEP(key(Qt::Key_Return));
        WAIT_DIALOG_CLOSED(h);
        QTRY_VERIFY(!settings->isBusy());
        QCOMPARE(database->select<MemberFamily>().result().size(), 4);
        QCOMPARE(database->select<Member>().result().size(), 1);

        // And the keyboard still leads home.
        STEP(key(Qt::Key_Escape));
        QTRY_VERIFY(topIs("HomeScreen"));
    }
};

QTEST_MAIN(TestKeyboardJourney)
#include "tst_keyboard_journey.moc"
