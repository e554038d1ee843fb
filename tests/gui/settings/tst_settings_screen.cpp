/*
 * Drives the settings screen with clicks and key presses, then checks what the person sees, what
 * the preference store holds and what is left in the database. Tests that open the screen build a
 * harness of their own, whose store can be seeded by a Prepare function before the screen exists.
 * File dialogs take their answers from a queue that must be filled before the click, while modal
 * dialogs are answered as they appear. Operations finish later than the click that starts them, so
 * the tests wait for a message, a dialog or operationFinished before they look at the outcome.
 * Append and restore read workbooks that the real export wrote, apart from the failure cases.
 */
#include "database/app_database.h"
#include "database/db_session.h"
#include "database/filter.h"
#include "gui/gui_test_support.h"
#include "screens/photo_import_result_dialog.h"
#include "screens/settings_result_dialog.h"
#include "screens/settings_screen.h"
#include "services/workbook/excel_service.h"
#include "services/workbook/import_result.h"
#include "theme/theme.h"
#include "utils/image_utils.h"
#include "utils/wait_for.h"
#include "widgets/busy_overlay.h"
#include "widgets/clickable_card.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using Prepare = std::function<void(MemoryPreferenceStore&)>;

// These four rows work on the actual database and are enabled or disabled together with the mode.
// A new row that follows the mode belongs in this list, or the checks and clicks that loop over it
// will pass it by.
const QStringList workbookTiles = {QStringLiteral("exportTile"), QStringLiteral("appendTile"),
    QStringLiteral("restoreTile"), QStringLiteral("resetTile")};

// Seeds the mode before the screen is built, so that its workbook rows start enabled. A harness
// without it starts in Sample, where they are disabled.
Prepare actualMode()
{
    return [](MemoryPreferenceStore& s) { s.values.insert(QStringLiteral("db_mode"), QStringLiteral("actual")); };
}

ClickableCard* tile(QWidget* screen, const QString& name)
{
    return screen->findChild<ClickableCard*>(name);
}

/// Clicks a tile of the screen the way a person does (a disabled tile ignores it).
void clickTile(QWidget* screen, const QString& name)
{
    ClickableCard* t = tile(screen, name);
    // A failed check returns from this helper alone: the test is marked as failed, but the caller
    // runs on.
    QVERIFY2(t, qPrintable(name));
    // The point lies 40 pixels from the left edge at half the height; without a point, mouseClick
    // would take the centre of the row.
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(40, t->height() / 2));
}

// True if the four tiles are all in the wanted state. With a mix of enabled and disabled tiles the
// answer is false for either value, so a negated call does not prove the opposite state.
bool allTilesEnabled(QWidget* screen, bool enabled)
{
    for (const QString& name : workbookTiles) {
        if (tile(screen, name)->isEnabled() != enabled)
            return false;
    }
    return true;
}

std::shared_ptr<AppDatabase> actualDb(GuiTest::Harness& h)
{
    return h.state->databases().actual();
}

int regionCount(GuiTest::Harness& h)
{
    // result() waits for the query, so the count is that of the database at this moment and needs
    // no retry by the caller.
    return int(actualDb(h)->select<Region>().result().size());
}

void addRegion(GuiTest::Harness& h, const QString& name, const QString& code)
{
    // Waiting for the result makes sure that the row is stored before the test goes on to build
    // the screen or click.
    actualDb(h)->insert(RegionsCompanion::insert(name, code)).result();
}

/// A backup workbook written by the export, from a database of its own holding `regions` regions
/// and `orphans` family rows whose member no longer exists (each comes back as a row error).
QString writeBackup(const QString& dir, int regions, int orphans)
{
    const QString dbPath = dir + QStringLiteral("/source.db");
    // The source is a database file of its own inside the given folder, so the database of the
    // test's harness is not touched.
    auto db = AppDatabase::file([dbPath] { return dbPath; });
    for (int i = 1; i <= regions; ++i)
        db->insert(RegionsCompanion::insert(QStringLiteral("Region %1").arg(i), QStringLiteral("R%1").arg(i))).result();
    // No member is inserted here, so the member reference 999 leads nowhere, while 5000 + i and
    // the name differ from row to row.
    for (int i = 1; i <= orphans; ++i)
        db->insert(MemberFamiliesCompanion::insert(999, 5000 + i, QStringLiteral("Person %1").arg(i))).result();
    FakeFileDialogs dialogs;
    dialogs.answers.append(dir + QStringLiteral("/backup.xlsx"));
    // Runs the real export to its end, with the fake dialog giving the path. If nothing was saved
    // the function returns an empty string, which a caller can catch with QFile::exists.
    const auto path = Kinfolio::waitFor(ExcelService::exportAll(db, dialogs));
    return path.value_or(QString());
}

// Null if no dialog is open and also if the open one is of another kind. A test can therefore wait
// on this while a confirmation is still closing and will not take it for the result.
SettingsResultDialog* resultDialog(GuiTest::Harness& h)
{
    return qobject_cast<SettingsResultDialog*>(h.dialog());
}

// The labels of a list share one object name. The tests compare them by position, so they rely on
// findChildren giving them in the order shown. An empty list means that there is no such label.
QStringList labelTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    const auto labels = root->findChildren<QLabel*>(name);
    for (QLabel* l : labels)
        texts.append(l->text());
    return texts;
}

} // namespace

class TestSettingsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot ahead of the tests, so the isolation is in place before the first
    // harness is built.
    void initTestCase() { GuiTest::isolate(); }

    // Qt Test pairs a test with the slot of the same name ending in _data and runs the test once
    // for each row made there.
    void workbookRowsFollowTheMode_data();
    void workbookRowsFollowTheMode();
    void modeSwitchedElsewhereEnablesRows();

    void blankOrgNameSavesNothingAndSaysWhy();
    void savingOrgNameStoresTrimmedNameAndReports();
    void orgNameFieldIsFilledOnlyOnce();
    void failedSaveOfNameIsReported();
    void choosingDateFormatSavesIt();
    void darkModeSwitchTogglesSetting();

    void resultDialogListsAtMostTwentyErrors_data();
    void resultDialogListsAtMostTwentyErrors();
    void appendWithRowErrorsShowsThemWhileStayingBusy();
    void restoreReplacesDataAndReportsCompleted();
    void exportSavesAndReportsPath();
    void photosGoWithTheBackupAndComeBackWithTheRestore();
    void closingScreenBehindResultDialogIsSafe();

    void cancellingLeavesEverythingAsItWas_data();
    void cancellingLeavesEverythingAsItWas();
    void resetAsksTwiceAndOnlySecondConsentResets();
    void failingOperationShowsErrorAndKeepsData_data();
    void failingOperationShowsErrorAndKeepsData();
};

void TestSettingsScreen::workbookRowsFollowTheMode_data()
{
    // The column holds a function, so each row can bring the store into a state of its own,
    // including one where reading fails.
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<bool>("enabled");
    // An empty function stands for a store with nothing put into it.
    QTest::newRow("first start (no mode stored)") << Prepare() << false;
    QTest::newRow("sample") << Prepare([](MemoryPreferenceStore& s) { s.values.insert("db_mode", "sample"); }) << false;
    // An unreadable store leaves the mode without a value, which must count as Sample.
    QTest::newRow("mode without value") << Prepare([](MemoryPreferenceStore& s) {
        // The stored value is "actual" on purpose: with it in the store, disabled rows can only
        // come from the failed read.
        s.values.insert("db_mode", "actual");
        s.failReads = true;
    }) << false;
    QTest::newRow("actual") << actualMode() << true;
}

void TestSettingsScreen::workbookRowsFollowTheMode()
{
    QFETCH(Prepare, prepare);
    QFETCH(bool, enabled);
    GuiTest::Harness h(prepare);
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));

    QVERIFY(allTilesEnabled(screen, enabled));
    // The notice is the counterpart of the rows: it shows exactly while they are disabled.
    QCOMPARE(screen->findChild<Notice*>("sampleNotice")->isVisible(), !enabled);
    // The settings stay usable in every mode.
    QVERIFY(screen->findChild<TextField*>("orgNameField")->isEnabled());
    QVERIFY(screen->findChild<QPushButton*>("saveOrgNameButton")->isEnabled());
    QVERIFY(screen->findChild<ToggleSwitch*>("darkModeSwitch")->isEnabled());
    QVERIFY(screen->findChild<DropDownField*>("dateFormatField")->isEnabled());

    // A click on a disabled row asks nothing.
    if (enabled) {
        // No answer is queued, so the fake dialog counts as cancelled. The request itself proves
        // that the click started the export, and no file is written.
        clickTile(screen, "exportTile");
        QTRY_COMPARE(h.fakes.fileDialogs.requests.size(), 1);
        QTRY_VERIFY(allTilesEnabled(screen, true)); // the save dialog was cancelled
        return;
    }
    // A disabled row emits nothing, so nothing can start later either.
    QSignalSpy started(screen, &Screen::operationFinished);
    // The clicks are delivered before clickTile returns, so the checks below can follow at once
    // without waiting.
    for (const QString& name : workbookTiles)
        clickTile(screen, name);
    QCOMPARE(started.count(), 0);
    QVERIFY(h.fakes.fileDialogs.requests.isEmpty());
    QVERIFY(!h.dialog());
    QVERIFY(!screen->isBusy());
}

void TestSettingsScreen::modeSwitchedElsewhereEnablesRows()
{
    GuiTest::Harness h;
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    QVERIFY(allTilesEnabled(screen, false));
    // The mode changes through the shared state, not through the screen. The checks that follow do
    // not retry, so the open screen must have followed by the time waitFor returns.
    Kinfolio::waitFor(h.state->dbMode().setMode(DbMode::actual));
    QVERIFY(allTilesEnabled(screen, true));
    QVERIFY(!screen->findChild<Notice*>("sampleNotice")->isVisible());
    // The way back matters too: rows that were enabled once must not stay enabled in Sample.
    Kinfolio::waitFor(h.state->dbMode().setMode(DbMode::sample));
    QVERIFY(allTilesEnabled(screen, false));
    QVERIFY(screen->findChild<Notice*>("sampleNotice")->isVisible());
}

void TestSettingsScreen::blankOrgNameSavesNothingAndSaysWhy()
{
    GuiTest::Harness h;
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    auto* field = screen->findChild<TextField*>("orgNameField");
    // Spaces and a tab, so the name is not empty as typed but is empty once trimmed.
    field->setText(QStringLiteral(" \t  "));
    QSignalSpy finished(screen, &Screen::operationFinished);
    QTest::mouseClick(screen->findChild<QPushButton*>("saveOrgNameButton"), Qt::LeftButton);
    // Return in the field must act like the button. Each of the two attempts reports its end,
    // which makes the count 2 although neither stores anything.
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 2);
    QVERIFY(h.store->writes.isEmpty());
    // Nothing is saved, and the person is told why rather than left guessing.
    QVERIFY(h.window->context().messageBar.isShowing());
    QCOMPARE(h.window->context().messageBar.kind(), MessageBar::Kind::Info);
    // With no name stored the default is in force, and a refused save leaves it so.
    QCOMPARE(h.state->settings().current().orgName, QStringLiteral("My Organization"));
}

void TestSettingsScreen::savingOrgNameStoresTrimmedNameAndReports()
{
    // Date format and dark mode get values other than the defaults, so that a save which reset
    // them would show. The delay of 30 ms keeps the write pending long enough to see that no
    // message has come yet.
    GuiTest::Harness h([](MemoryPreferenceStore& s) {
        s.values.insert("date_format", "yyyy-MM-dd");
        s.values.insert("dark_mode", true);
        s.writeDelayMs = 30;
    });
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    auto* field = screen->findChild<TextField*>("orgNameField");
    // The field already holds the current name, so without this the keys would be added to it.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), "  St. Anne's Parish  ");
    QTest::mouseClick(screen->findChild<QPushButton*>("saveOrgNameButton"), Qt::LeftButton);

    // The message comes only once the store has the name.
    QVERIFY(!h.context().messageBar.isShowing());
    QTRY_COMPARE(h.context().messageBar.text(), QStringLiteral("Organization name saved."));
    QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Success);
    // The two spaces at either end are dropped, while the space and the apostrophe inside the name
    // stay.
    QCOMPARE(h.store->values.value("org_name").toString(), QStringLiteral("St. Anne's Parish"));
    // The other settings are saved as they were, not reset to the defaults.
    QCOMPARE(h.store->values.value("date_format").toString(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(h.store->values.value("dark_mode").toBool(), true);
    QCOMPARE(h.state->settings().current().orgName, QStringLiteral("St. Anne's Parish"));
}

void TestSettingsScreen::orgNameFieldIsFilledOnlyOnce()
{
    // The stored name differs from the half-typed one below by its last letters, so a second
    // filling of the field would be noticed.
    GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values.insert("org_name", "Riverside Club"); });
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    auto* field = screen->findChild<TextField*>("orgNameField");
    QCOMPARE(field->text(), QStringLiteral("Riverside Club"));

    // What is being typed survives a change of the settings made meanwhile (dark mode here).
    field->setText(QStringLiteral("Riverside Cl"));
    QTest::mouseClick(screen->findChild<ToggleSwitch*>("darkModeSwitch"), Qt::LeftButton);
    // The wait makes sure that the changed settings have arrived before the field is read;
    // compared earlier, the text would prove nothing.
    QTRY_VERIFY(h.state->settings().current().darkMode);
    QCOMPARE(field->text(), QStringLiteral("Riverside Cl"));
}

void TestSettingsScreen::failedSaveOfNameIsReported()
{
    // Writing fails for this one key, so the save goes wrong in the store and not in the check of
    // the name.
    GuiTest::Harness h([](MemoryPreferenceStore& s) { s.failWriteOfKey = QStringLiteral("org_name"); });
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    screen->findChild<TextField*>("orgNameField")->setText(QStringLiteral("New Name"));
    QTest::mouseClick(screen->findChild<QPushButton*>("saveOrgNameButton"), Qt::LeftButton);
    QTRY_VERIFY(h.context().messageBar.isShowing());
    QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Error);
    QVERIFY(h.context().messageBar.text().startsWith(QStringLiteral("Error: ")));
    // The settings in use must not run ahead of the store: after a failed write the old name still
    // holds.
    QCOMPARE(h.state->settings().current().orgName, QStringLiteral("My Organization"));
}

void TestSettingsScreen::choosingDateFormatSavesIt()
{
    // The name is stored as well, to see that choosing a format does not overwrite it with the
    // default.
    GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values.insert("org_name", "Riverside Club"); });
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    auto* field = screen->findChild<DropDownField*>("dateFormatField");
    auto* row = tile(screen, "dateFormatTile");
    // The entries must match dateFormats() in number and order. The End key below counts on
    // "yyyy-MM-dd" being the last of them.
    QCOMPARE(field->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(field->comboBox()->itemText(i), UtilitySettingsScreen::dateFormats().at(i));
    // No format is stored, so this is the default, and both the field and the row's subtitle must
    // show it.
    QCOMPARE(field->currentText(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(row->subtitle(), QStringLiteral("Used for Date of Birth display: dd/MM/yyyy"));

    // The person picks the last entry with the keyboard.
    field->comboBox()->setFocus();
    QTest::keyClick(field->comboBox(), Qt::Key_End);
    QTRY_COMPARE(h.store->values.value("date_format").toString(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(h.state->settings().current().dateFormat, QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(h.store->values.value("org_name").toString(), QStringLiteral("Riverside Club"));
    QCOMPARE(row->subtitle(), QStringLiteral("Used for Date of Birth display: yyyy-MM-dd"));
    // Unlike the name, a chosen format is saved without a message; the new subtitle is the sign
    // that it took effect.
    QVERIFY(!h.context().messageBar.isShowing());
}

void TestSettingsScreen::darkModeSwitchTogglesSetting()
{
    GuiTest::Harness h;
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    auto* toggle = screen->findChild<ToggleSwitch*>("darkModeSwitch");
    QVERIFY(!toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);
    // A missing key reads as false, so the comparison keeps waiting until the write has really
    // been made. The switch and the theme in use must then agree with the store.
    QTRY_COMPARE(h.store->values.value("dark_mode").toBool(), true);
    QTRY_VERIFY(toggle->isChecked());
    QVERIFY(Theme::current().dark);

    // A click anywhere on the row does the same.
    clickTile(screen, "darkModeTile");
    // The stored value is true from the first click, so false can only come from the second one.
    QTRY_COMPARE(h.store->values.value("dark_mode").toBool(), false);
    QTRY_VERIFY(!toggle->isChecked());
    QVERIFY(!Theme::current().dark);
}

// The rows sit on both sides of the limit of twenty. At exactly 20 errors there is no closing
// line; 21 leaves 21 - 20 = 1 more, and 25 leaves 5.
void TestSettingsScreen::resultDialogListsAtMostTwentyErrors_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("errorCount");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("more");
    QTest::addColumn<int>("passedOver");
    QTest::newRow("clean restore") << "Restore" << 0 << "Restore Completed"
                                   << "check_circle"
                                   << "" << 0;
    // Rows passed over are not errors: four of them still give the plain heading and the check
    // mark.
    QTest::newRow("rows passed over, no errors") << "Restore" << 0 << "Restore Completed"
                                                 << "check_circle"
                                                 << "" << 4;
    QTest::newRow("one error") << "Append" << 1 << "Append Completed with Warnings"
                               << "warning"
                               << "" << 1;
    QTest::newRow("exactly twenty") << "Append" << 20 << "Append Completed with Warnings"
                                    << "warning"
                                    << "" << 0;
    QTest::newRow("twenty-one") << "Restore" << 21 << "Restore Completed with Warnings"
                                << "warning"
                                << "... and 1 more" << 0;
    QTest::newRow("twenty-five") << "Append" << 25 << "Append Completed with Warnings"
                                 << "warning"
                                 << "... and 5 more" << 0;
}

void TestSettingsScreen::resultDialogListsAtMostTwentyErrors()
{
    QFETCH(QString, label);
    QFETCH(int, errorCount);
    QFETCH(QString, heading);
    QFETCH(QString, icon);
    QFETCH(QString, more);
    QFETCH(int, passedOver);
    GuiTest::Harness h;
    // Seven imported, three skipped and an empty error list, which the loop below fills. The
    // numbers stay fixed, so only the error and passed-over counts change the summary.
    ImportResult result{7, 3, {}, passedOver};
    for (int i = 1; i <= errorCount; ++i)
        result.errors.append(QStringLiteral("Regions row %1: <b>bad</b>").arg(i));

    // The dialog is built directly, without the screen or an import, so that any count of errors
    // can be tried.
    auto* dialog = new SettingsResultDialog(h.window.get(), label, result);
    dialog->open();
    QCOMPARE(dialog->heading(), heading);
    QCOMPARE(dialog->findChild<QLabel*>("resultIcon")->property("kfIcon").toString(), icon);
    // The last part appears only for a count above zero. With no errors and four rows passed over
    // the text reads "7 records imported, 3 skipped, 0 errors, 4 passed over".
    QCOMPARE(dialog->findChild<QLabel*>("resultSummary")->text(),
        QStringLiteral("7 records imported, 3 skipped, %1 errors").arg(errorCount)
            + (passedOver > 0 ? QStringLiteral(", %1 passed over").arg(passedOver) : QString()));
    // Without errors the heading label is not merely hidden but does not exist, so the lookup
    // gives null.
    QCOMPARE(bool(dialog->findChild<QLabel*>("resultErrorsHeading")), errorCount > 0);

    const QStringList listed = labelTexts(dialog, "resultError");
    QCOMPARE(listed.size(), qMin(errorCount, 20));
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(listed.at(i), QStringLiteral("• Regions row %1: <b>bad</b>").arg(i + 1));
    // Texts from the file are shown as they are, never read as markup.
    for (QLabel* l : dialog->findChildren<QLabel*>("resultError"))
        QCOMPARE(l->textFormat(), Qt::PlainText);
    // An empty column value stands for no label at all, not for a label with an empty text.
    QCOMPARE(labelTexts(dialog, "resultMore"), more.isEmpty() ? QStringList() : QStringList{more});

    QVERIFY(h.answerDialog("dialogConfirm"));
    // The dialog is still read after it was answered, so closing it must not delete it. The test
    // deletes it itself, ahead of the window that is its parent.
    QVERIFY(!dialog->isOpen());
    delete dialog;
}

void TestSettingsScreen::appendWithRowErrorsShowsThemWhileStayingBusy()
{
    QTemporaryDir dir;
    // Two regions and 25 family rows without a member: enough errors to pass the limit of twenty
    // by five.
    const QString file = writeBackup(dir.path(), 2, 25);
    QVERIFY(QFile::exists(file));
    GuiTest::Harness h(actualMode());
    addRegion(h, "Region 1", "R1"); // the first region is there already: skipped
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    h.fakes.fileDialogs.answers.append(file);

    clickTile(screen, "appendTile");
    QTRY_VERIFY(resultDialog(h));
    const auto& request = h.fakes.fileDialogs.requests.last();
    QCOMPARE(request.kind, QStringLiteral("open"));
    QCOMPARE(request.title, QStringLiteral("Select Excel File to Append From"));
    QCOMPARE(request.extensions, QStringList{QStringLiteral("xlsx")});

    SettingsResultDialog* dialog = resultDialog(h);
    QCOMPARE(dialog->heading(), QStringLiteral("Append Completed with Warnings"));
    // Of the two regions in the file R1 is skipped and R2 imported, and each of the 25 orphans
    // counts as an error.
    QCOMPARE(dialog->findChild<QLabel*>("resultSummary")->text(),
        QStringLiteral("1 records imported, 1 skipped, 25 errors"));
    const QStringList listed = labelTexts(dialog, "resultError");
    QCOMPARE(listed.size(), 20);
    // The missing member comes back from the workbook as code 0. The numbering starts at row 2, so
    // the twentieth and last error listed is row 21.
    QCOMPARE(listed.first(), QStringLiteral("• MemberFamilies row 2: Member code 0 not found."));
    QCOMPARE(listed.last(), QStringLiteral("• MemberFamilies row 21: Member code 0 not found."));
    QCOMPARE(labelTexts(dialog, "resultMore"), QStringList{QStringLiteral("... and 5 more")});

    // Busy behind the dialog until it is closed.
    QVERIFY(screen->isBusy());
    QVERIFY(allTilesEnabled(screen, false));
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!screen->isBusy());
    QVERIFY(allTilesEnabled(screen, true));
    // The region that was there plus the one imported. The 25 row errors did not undo the rows
    // that were good.
    QCOMPARE(regionCount(h), 2);
    QVERIFY(!h.context().messageBar.isShowing());
}

void TestSettingsScreen::restoreReplacesDataAndReportsCompleted()
{
    QTemporaryDir dir;
    const QString file = writeBackup(dir.path(), 3, 0);
    GuiTest::Harness h(actualMode());
    // This region is not in the backup, so a restore that merely added rows would leave it behind.
    addRegion(h, "Old", "OLD");
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    h.fakes.fileDialogs.answers.append(file);

    clickTile(screen, "restoreTile");
    QTRY_VERIFY(h.dialog());
    QCOMPARE(h.dialog()->title(), QStringLiteral("Reset & Restore from Backup"));
    auto* confirm = h.dialog()->findChild<QPushButton*>("dialogConfirm");
    QCOMPARE(confirm->text(), QStringLiteral("Select File && Restore") /* "&&" is how a button shows one "&" */);
    QCOMPARE(confirm->property("kfRole").toString(), QStringLiteral("destructive"));
    QVERIFY(h.answerDialog("dialogConfirm"));

    QTRY_VERIFY(resultDialog(h));
    // The file is asked for after the consent, so the request exists by the time the result is
    // shown.
    QCOMPARE(h.fakes.fileDialogs.requests.last().title, QStringLiteral("Select Backup File to Restore"));
    QCOMPARE(resultDialog(h)->heading(), QStringLiteral("Restore Completed"));
    QCOMPARE(resultDialog(h)->findChild<QLabel*>("resultSummary")->text(),
        QStringLiteral("3 records imported, 0 skipped, 0 errors"));
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!screen->isBusy());

    // Sorted by code, "OLD" would come before "R1". The count of three and the first code together
    // show that the old region is gone.
    const auto regions = actualDb(h)->select<Region>({}, {{"region_code"}}).result();
    QCOMPARE(regions.size(), 3);
    QCOMPARE(regions.first().regionCode, QStringLiteral("R1"));
}

void TestSettingsScreen::exportSavesAndReportsPath()
{
    QTemporaryDir dir;
    GuiTest::Harness h(actualMode());
    addRegion(h, "North", "N");
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    // The name is given without an extension; the file and the message must both have ".xlsx"
    // added.
    h.fakes.fileDialogs.answers.append(dir.filePath("office-backup"));

    clickTile(screen, "exportTile");
    QTRY_VERIFY(h.context().messageBar.isShowing());
    const QString written = dir.filePath("office-backup.xlsx");
    QCOMPARE(h.context().messageBar.text(), QStringLiteral("Saved to: ") + written);
    QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Success);
    QVERIFY(QFile::exists(written));
    const auto& request = h.fakes.fileDialogs.requests.first();
    QCOMPARE(request.kind, QStringLiteral("save"));
    QCOMPARE(request.title, QStringLiteral("Save Kinfolio Backup"));
    // Just the beginning is compared, because this test does not fix the rest of the proposed
    // name.
    QVERIFY(request.proposedName.startsWith(QStringLiteral("Kinfolio_Backup_")));
    // The message may appear while the screen is still busy, so the end of the work is waited for
    // separately.
    QTRY_VERIFY(!screen->isBusy());
    QVERIFY(allTilesEnabled(screen, true));
}

void TestSettingsScreen::photosGoWithTheBackupAndComeBackWithTheRestore()
{
    QTemporaryDir dir;
    GuiTest::Harness h(actualMode());
    const QString photo = ImageUtils::generatePlaceholder();
    // The member code 5 also names the picture: the export writes it as 5.jpg.
    MembersCompanion member = MembersCompanion::insert(5, QStringLiteral("Anna"));
    member.familyPhotoBase64 = OptionalText(photo);
    actualDb(h)->insert(member).result();
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));

    // The switch is off until it is turned on, by the row's click as by the switch itself.
    auto* photos = screen->findChild<ToggleSwitch*>("backupPhotosSwitch");
    QVERIFY(photos);
    QVERIFY(!photos->isChecked());
    clickTile(screen, "backupPhotosTile");
    QVERIFY(photos->isChecked());

    h.fakes.fileDialogs.answers.append(dir.filePath("office.xlsx"));
    clickTile(screen, "exportTile");
    QTRY_VERIFY(h.context().messageBar.isShowing());
    // The folder takes its name from the workbook and lies beside it: office.xlsx gives
    // office-photos.
    QCOMPARE(h.context().messageBar.text(),
        QStringLiteral("Saved to: %1 and 1 photo to %2")
            .arg(dir.filePath("office.xlsx"), dir.filePath("office-photos")));
    QVERIFY(QFile::exists(dir.filePath("office-photos/5.jpg")));
    QTRY_VERIFY(!screen->isBusy());

    // A restore from that backup into a database that lost the photo takes it from the folder.
    actualDb(h)
        ->run([](DbSession& s) {
            // Only the photo is assigned, to an empty value, and the filter limits the update to
            // member 5. What the restore brings back later must then come from the folder.
            MembersCompanion none;
            none.familyPhotoBase64 = OptionalText();
            s.update(none, Filter::equals(QStringLiteral("member_code"), 5));
        })
        .waitForFinished();
    // One answer is queued, for the workbook. The photo folder is found from that path without a
    // second question.
    h.fakes.fileDialogs.answers.append(dir.filePath("office.xlsx"));
    clickTile(screen, "restoreTile");
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    // Three dialogs follow one another: the consent, the result of the rows and the result of the
    // photos. Each must be answered before the next can come, and the screen stays busy until the
    // last is closed.
    QTRY_VERIFY(resultDialog(h));
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(qobject_cast<PhotoImportResultDialog*>(h.dialog())); // the photos' own result
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!screen->isBusy());
    const auto members = actualDb(h)->select<Member>().result();
    QCOMPARE(members.size(), 1);
    // Byte for byte: a stored photo is taken back as it was written out.
    QCOMPARE(members.first().familyPhotoBase64, OptionalText(photo));
}

void TestSettingsScreen::closingScreenBehindResultDialogIsSafe()
{
    QTemporaryDir dir;
    const QString file = writeBackup(dir.path(), 1, 1);
    GuiTest::Harness h(actualMode());
    // The QPointer turns null when the screen is deleted, which lets the test wait for that
    // without touching a dead object.
    QPointer<UtilitySettingsScreen> screen = h.push(new UtilitySettingsScreen(h.context()));
    h.fakes.fileDialogs.answers.append(file);
    clickTile(screen, "appendTile");
    QTRY_VERIFY(resultDialog(h));

    // Leaves the screen while its operation still waits on the open dialog, so what follows the
    // dialog must not use the screen any more.
    h.navigator().back();
    QTRY_VERIFY(!screen);
    // The import deletes its result dialog when it goes on after it, as its last step.
    QSignalSpy gone(resultDialog(h), &QObject::destroyed);
    QVERIFY(h.answerDialog("dialogConfirm"));
    // The signal may already have come while the dialog was being answered. wait() notices only
    // later ones, so the count is looked at first.
    QVERIFY(gone.count() > 0 || gone.wait());
    QVERIFY(!h.dialog());
    QVERIFY(!h.context().messageBar.isShowing());
    // The import was complete before the dialog opened, and leaving the screen does not take the
    // region back.
    QCOMPARE(regionCount(h), 1);
}

void TestSettingsScreen::cancellingLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("tileName");
    QTest::addColumn<QStringList>("answers"); ///< the dialog buttons pressed, in order; "" = Escape
    QTest::addColumn<int>("fileRequests");
    // An empty list means that no modal dialog is expected. The file dialog gets no queued answer
    // and so counts as cancelled.
    QTest::newRow("export: save dialog cancelled") << "exportTile" << QStringList{} << 1;
    QTest::newRow("append: open dialog cancelled") << "appendTile" << QStringList{} << 1;
    // Zero file requests: a refused confirmation must end the restore before any file is asked
    // for. The row that confirms and then cancels the file dialog expects one.
    QTest::newRow("restore: confirmation cancelled") << "restoreTile" << QStringList{"dialogCancel"} << 0;
    QTest::newRow("restore: confirmation escaped") << "restoreTile" << QStringList{""} << 0;
    QTest::newRow("restore: open dialog cancelled") << "restoreTile" << QStringList{"dialogConfirm"} << 1;
    QTest::newRow("reset: first question cancelled") << "resetTile" << QStringList{"dialogCancel"} << 0;
    QTest::newRow("reset: second question cancelled")
        << "resetTile" << QStringList{"dialogConfirm", "dialogCancel"} << 0;
    QTest::newRow("reset: second question escaped") << "resetTile" << QStringList{"dialogConfirm", ""} << 0;
}

void TestSettingsScreen::cancellingLeavesEverythingAsItWas()
{
    QFETCH(QString, tileName);
    QFETCH(QStringList, answers);
    QFETCH(int, fileRequests);
    GuiTest::Harness h(actualMode());
    addRegion(h, "North", "N");
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));

    // The spy must exist before the click, as an operation cancelled at once could finish before a
    // later one was listening.
    QSignalSpy finished(screen, &Screen::operationFinished);
    clickTile(screen, tileName);
    for (const QString& answer : answers) {
        QTRY_VERIFY(h.dialog());
        ModalDialog* asked = h.dialog();
        if (answer.isEmpty())
            QTest::keyClick(asked, Qt::Key_Escape);
        else
            QVERIFY(h.answerDialog(answer.toLatin1().constData()));
        // Waits until the answered dialog has gone or given way to the next one. Without this the
        // next round could answer the same dialog twice.
        QTRY_VERIFY(h.dialog() != asked);
    }
    QVERIFY(finished.count() > 0 || finished.wait());
    QVERIFY(!screen->isBusy());
    QVERIFY(!h.dialog());
    QVERIFY(allTilesEnabled(screen, true));
    // The overlay may not exist at all if nothing has needed it; if it does exist it must no
    // longer be busy.
    QVERIFY(!screen->findChild<BusyOverlay*>() || !screen->findChild<BusyOverlay*>()->isBusy());
    QVERIFY(!h.context().messageBar.isShowing());
    QCOMPARE(h.fakes.fileDialogs.requests.size(), fileRequests);
    QCOMPARE(regionCount(h), 1);
}

void TestSettingsScreen::resetAsksTwiceAndOnlySecondConsentResets()
{
    GuiTest::Harness h(actualMode());
    addRegion(h, "North", "N");
    // A member beside the region shows that the reset empties more than one table.
    actualDb(h)->insert(MembersCompanion::insert(12, QStringLiteral("Joseph"))).result();
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));

    clickTile(screen, "resetTile");
    QTRY_VERIFY(h.dialog());
    ModalDialog* first = h.dialog();
    QCOMPARE(first->title(), QStringLiteral("Reset All Data"));
    QCOMPARE(first->findChild<QPushButton*>("dialogConfirm")->text(), QStringLiteral("Reset All Data"));
    QCOMPARE(
        first->findChild<QPushButton*>("dialogConfirm")->property("kfRole").toString(), QStringLiteral("destructive"));
    QVERIFY(h.answerDialog("dialogConfirm"));

    // A dialog is open already, so waiting for any dialog would be met too early. Comparing with
    // the first pointer makes sure that the second question is up.
    QTRY_VERIFY(h.dialog() && h.dialog() != first);
    ModalDialog* second = h.dialog();
    QCOMPARE(second->title(), QStringLiteral("Are you absolutely sure?"));
    QCOMPARE(second->findChild<QPushButton*>("dialogConfirm")->text(), QStringLiteral("Yes, Wipe Everything"));
    // The second question is settled by its buttons alone; there is no word to type.
    QVERIFY(!second->findChild<QLineEdit*>());
    // The reset waits on the second answer: the first consent alone has deleted nothing.
    QCOMPARE(regionCount(h), 1);
    QVERIFY(h.answerDialog("dialogConfirm"));

    QTRY_COMPARE(h.context().messageBar.text(), QStringLiteral("All data has been reset."));
    QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Success);
    QCOMPARE(regionCount(h), 0);
    QCOMPARE(actualDb(h)->select<Member>().result().size(), 0);
    QVERIFY(!screen->isBusy());
    QVERIFY(allTilesEnabled(screen, true));
}

void TestSettingsScreen::failingOperationShowsErrorAndKeepsData_data()
{
    QTest::addColumn<QString>("tileName");
    // The number of consents before the work begins: none for export and append, one for restore
    // and two for reset.
    QTest::addColumn<int>("confirmations");
    QTest::addColumn<QString>("file"); ///< relative to a temporary folder; empty: no file asked
    // The folders in this path are never created, so the save has nowhere to write.
    QTest::newRow("export into a missing folder") << "exportTile" << 0 << "no/such/folder/backup.xlsx";
    QTest::newRow("append from a file that is not a workbook") << "appendTile" << 0 << "garbage.xlsx";
    QTest::newRow("restore from a file that is not a workbook") << "restoreTile" << 1 << "garbage.xlsx";
    QTest::newRow("restore from a missing file") << "restoreTile" << 1 << "gone.xlsx";
    // The database refuses the deletion: the test adds a trigger for this row, standing in for a locked
    // or damaged file.
    QTest::newRow("reset refused by the database") << "resetTile" << 2 << "";
}

void TestSettingsScreen::failingOperationShowsErrorAndKeepsData()
{
    QFETCH(QString, tileName);
    QFETCH(int, confirmations);
    QFETCH(QString, file);
    QTemporaryDir dir;
    // The file is written for every row, though just two rows open it. It has the right extension
    // but plain text inside, so the failure comes from reading it and not from choosing it.
    QFile garbage(dir.filePath("garbage.xlsx"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a zip file at all");
    garbage.close();

    GuiTest::Harness h(actualMode());
    // The region is what must survive. The reset row also needs it to fail at all, since the
    // trigger below fires for a row being deleted and not on an empty table.
    addRegion(h, "North", "N");
    if (tileName == QStringLiteral("resetTile")) {
        actualDb(h)
            ->run([](DbSession& session) {
                // RAISE(ABORT) makes SQLite end the DELETE with this error and undo what the
                // statement had changed.
                session.connection().execute(QStringLiteral("CREATE TRIGGER keep_regions BEFORE DELETE ON regions "
                                                            "BEGIN SELECT RAISE(ABORT, 'regions are locked'); "
                                                            "END"));
            })
            .waitForFinished();
    }
    auto* screen = h.push(new UtilitySettingsScreen(h.context()));
    // The reset asks for no file, so nothing is queued for it.
    if (!file.isEmpty())
        h.fakes.fileDialogs.answers.append(dir.filePath(file));

    clickTile(screen, tileName);
    for (int i = 0; i < confirmations; ++i) {
        QTRY_VERIFY(h.dialog());
        ModalDialog* asked = h.dialog();
        QVERIFY(h.answerDialog("dialogConfirm"));
        // The reset asks twice, so the next round must not start until the dialog just answered is
        // no longer the current one.
        QTRY_VERIFY(h.dialog() != asked);
    }
    QTRY_VERIFY(h.context().messageBar.isShowing());
    QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Error);
    const QString text = h.context().messageBar.text();
    // "Error: " is 7 characters long, so a longer text means that a reason follows the prefix.
    QVERIFY2(text.startsWith(QStringLiteral("Error: ")) && text.size() > 7, qPrintable(text));
    QTRY_VERIFY(!screen->isBusy());
    QVERIFY(allTilesEnabled(screen, true));
    QVERIFY(!h.dialog());
    // The region is still there even where the consent to replace or wipe the data had already
    // been given.
    QCOMPARE(regionCount(h), 1);
}

QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
