/*
 * Drives the application's main window through a test harness and checks what a user would see:
 * titles, the mode card, dialogs, messages, theme colours and the stack of screens. Each test
 * builds its own harness around an in-memory preference store, which can be filled beforehand,
 * slowed down or told to fail, and which lists the keys written. Input goes in as mouse and key
 * events on real widgets. Dialogs, delayed writes and screen changes finish through the event
 * loop, so the tests poll for them before comparing the state behind the window with what it
 * shows.
 */
#include "gui/gui_test_support.h"
#include "screens/data_management_screen.h"
#include "screens/home_screen.h"
#include "theme/theme.h"
#include "utils/wait_for.h"
#include "widgets/clickable_card.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"
#include "widgets/title_bar.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using Prepare = std::function<void(MemoryPreferenceStore&)>;

// Looked up by object name on every call instead of being kept, so a test reads the switch that
// the window holds at that moment.
ToggleSwitch* modeSwitch(GuiTest::Harness& h)
{
    return h.window->findChild<ToggleSwitch*>(QStringLiteral("modeSwitch"));
}

// The window must hold a label of this object name, because the result of the lookup is used
// without a check.
QString modeTitle(GuiTest::Harness& h)
{
    return h.window->findChild<QLabel*>(QStringLiteral("modeTitle"))->text();
}

// Searches below the given screen only. Callers pass the top screen, so a card of the same title
// on a screen further down the stack is not picked up. Returns the first match, or null when no
// card has the title.
ClickableCard* card(QWidget* screen, const QString& title)
{
    const auto cards = screen->findChildren<ClickableCard*>();
    for (ClickableCard* c : cards) {
        if (c->title() == title)
            return c;
    }
    return nullptr;
}

// Gives the harness a function that puts the stored mode in place while it is being constructed.
// The window therefore stands in Actual mode as soon as the constructor returns, with no switch
// click and no dialog.
Prepare actualMode()
{
    return [](MemoryPreferenceStore& s) { s.values.insert(QStringLiteral("db_mode"), QStringLiteral("actual")); };
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test function runs.
    void initTestCase() { GuiTest::isolate(); }

    void firstStartShowsSampleModeUnderDefaultName();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it, and runs the
    // latter once for each row. Renaming one of the two breaks the pair.
    void titlesFollowStoredSettings_data();
    void titlesFollowStoredSettings();
    void switchNotConfirmedChangesNothing_data();
    void switchNotConfirmedChangesNothing();
    void confirmedSwitchMovesOnlyAfterModeIsStored();
    void switchBackToSampleAsksWithSampleText();
    void failingStoreLeavesSwitchAndShowsError();
    void sampleBannerOnlyInSampleMode_data();
    void sampleBannerOnlyInSampleMode();
    void togglingDarkModeWritesAllKeysBeforeThemeChanges();
    void themeChangeFadesOver();
    void goingBackReturnsToHome_data();
    void goingBackReturnsToHome();
    void cardsOpenTheirScreens_data();
    void cardsOpenTheirScreens();
};

// The store starts without any values, so everything shown here comes from the defaults. The last
// check makes sure that falling back to a default does not also write it to the store.
void TestShell::firstStartShowsSampleModeUnderDefaultName()
{
    GuiTest::Harness h;
    // The cast gives null for any other kind of screen, so the next check also proves which screen
    // the application starts on.
    auto* home = qobject_cast<HomeScreen*>(h.top());
    QVERIFY(home);
    QCOMPARE(home->title(), QStringLiteral("My Organization"));
    QCOMPARE(h.window->windowTitle(), QStringLiteral("My Organization"));
    QCOMPARE(h.window->findChild<QLabel*>(QStringLiteral("orgNameLabel"))->text(), QStringLiteral("My Organization"));
    QVERIFY(!home->titleBar()->isBackVisible());
    QVERIFY(!modeSwitch(h)->isChecked());
    QCOMPARE(modeTitle(h), QStringLiteral("Sample Mode — Demo Data"));
    // The card is amber in Sample mode: look at its painted background, not at a property.
    auto* modeCard = h.window->findChild<QWidget*>(QStringLiteral("modeCard"));
    const QImage shot = modeCard->grab().toImage();
    // Samples a point 6 pixels in from the bottom right corner, where background is expected and
    // not text. Comparing rgb() values leaves out differences in how the two QColor objects hold
    // the same colour.
    QCOMPARE(shot.pixelColor(shot.width() - 6, shot.height() - 6).rgb(), Theme::light().amberBackground.rgb());
    QVERIFY(!h.window->isDarkTheme());
    QVERIFY(h.store->writes.isEmpty());
}

// Window title and home title have separate columns because they part ways when the settings
// cannot be read: the two fall back to different names.
void TestShell::titlesFollowStoredSettings_data()
{
    QTest::addColumn<QVariant>("storedName");
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QString>("homeTitle");
    QTest::newRow("stored name") << QVariant(QStringLiteral("St. Mary's Parish")) << "St. Mary's Parish"
                                 << "St. Mary's Parish";
    // A name that is present but empty counts as a value. Only a missing one brings up the default
    // that the first-start test expects.
    QTest::newRow("stored empty name is used as it is") << QVariant(QString()) << ""
                                                        << "";
    // A value of the wrong type fails the load: the application title falls back to "Kinfolio",
    // the screens to the default settings.
    QTest::newRow("unreadable settings") << QVariant(true) << "Kinfolio"
                                         << "My Organization";
}

void TestShell::titlesFollowStoredSettings()
{
    QFETCH(QVariant, storedName);
    QFETCH(QString, windowTitle);
    QFETCH(QString, homeTitle);
    GuiTest::Harness h([&](MemoryPreferenceStore& s) {
        // Only strings are wrapped anew. The bool has to reach the store as a bool: toString()
        // would turn it into the text "true", a perfectly readable name, and the load would not
        // fail.
        s.values.insert(QStringLiteral("org_name"),
            storedName.typeId() == QMetaType::QString ? QVariant(storedName.toString()) : storedName);
    });
    QCOMPARE(h.window->windowTitle(), windowTitle);
    QCOMPARE(h.window->applicationTitle(), windowTitle);
    QCOMPARE(h.top()->title(), homeTitle);
    QCOMPARE(h.window->findChild<QLabel*>(QStringLiteral("orgNameLabel"))->text(), homeTitle);
    // Holds for the unreadable row too: a failed load ends in the light theme.
    QVERIFY(!h.window->isDarkTheme());
}

void TestShell::switchNotConfirmedChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("click outside the dialog") << "outside";
    QTest::newRow("Escape") << "escape";
}

void TestShell::switchNotConfirmedChangesNothing()
{
    QFETCH(QString, how);
    GuiTest::Harness h;
    // The spy is set up before the click, so that no finish signal can slip by unrecorded. It
    // watches the home screen, which is on top here.
    QSignalSpy finished(h.top(), &Screen::operationFinished);
    QTest::mouseClick(modeSwitch(h), Qt::LeftButton);
    QTRY_VERIFY(h.dialog());
    QCOMPARE(h.dialog()->title(), QStringLiteral("Switch to Actual Mode?"));
    QCOMPARE(qobject_cast<ConfirmDialog*>(h.dialog())->text(),
        QStringLiteral("You will now work with your real, saved data. Any changes you make here will be "
                       "permanently stored."));
    // With the dialog open and no answer given, the click alone must not have moved the switch.
    QVERIFY(!modeSwitch(h)->isChecked());

    // The point (4, 4) belongs to the dialog widget but lies outside its card, so it stands for a
    // click beside the dialog. Escape is sent to the widget that has the focus, the way a real key
    // press would arrive.
    if (how == QLatin1String("cancel"))
        QVERIFY(h.answerDialog("dialogCancel"));
    else if (how == QLatin1String("outside"))
        QTest::mouseClick(h.dialog(), Qt::LeftButton, {}, QPoint(4, 4));
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    QTRY_VERIFY(!h.dialog());
    // The signal may already have come while the line above was running the event loop. wait()
    // counts new emissions only and would then time out, so the recorded count is looked at first.
    QVERIFY(finished.count() > 0 || finished.wait());
    QVERIFY(!modeSwitch(h)->isChecked());
    QCOMPARE(h.state->dbMode().current(), DbMode::sample);
    QCOMPARE(modeTitle(h), QStringLiteral("Sample Mode — Demo Data"));
    // Declining must not write the old mode back either: the store sees no write at all.
    QVERIFY(h.store->writes.isEmpty());
    // Escape closed the dialog only; it must not also have left the home screen.
    QCOMPARE(h.navigator().depth(), 1);
}

void TestShell::confirmedSwitchMovesOnlyAfterModeIsStored()
{
    GuiTest::Harness h;
    // The delay has to be clearly longer than the 100 ms pause below, so that the test looks at
    // the window while the write is still under way.
    h.store->writeDelayMs = 300;
    QTest::mouseClick(modeSwitch(h), Qt::LeftButton);
    QTRY_VERIFY(h.dialog());
    QCOMPARE(
        h.dialog()->findChild<QAbstractButton*>(QStringLiteral("dialogConfirm"))->text(), QStringLiteral("Switch"));
    QVERIFY(h.answerDialog("dialogConfirm"));

    // The write is still on its way: the switch and the card keep showing Sample mode.
    QTest::qWait(100);
    // The store lists a key only once its write is through. About 100 of the 300 ms have passed
    // here, so the list is still empty.
    QVERIFY(h.store->writes.isEmpty());
    QVERIFY(!modeSwitch(h)->isChecked());
    QCOMPARE(modeTitle(h), QStringLiteral("Sample Mode — Demo Data"));

    QTRY_VERIFY(modeSwitch(h)->isChecked());
    // Comparing the whole list shows that the mode was written once and that no other key was
    // written along with it.
    QCOMPARE(h.store->writes, QStringList{QStringLiteral("db_mode")});
    QCOMPARE(h.store->values.value(QStringLiteral("db_mode")).toString(), QStringLiteral("actual"));
    QCOMPARE(modeTitle(h), QStringLiteral("Actual Mode — Your Data"));
    QCOMPARE(h.window->findChild<QLabel*>(QStringLiteral("modeText"))->text(),
        QStringLiteral("Working with your real, saved data."));
}

void TestShell::switchBackToSampleAsksWithSampleText()
{
    GuiTest::Harness h(actualMode());
    // Checks the starting point: if the stored mode had not been taken up, the click below would
    // ask the opposite question.
    QVERIFY(modeSwitch(h)->isChecked());
    QTest::mouseClick(modeSwitch(h), Qt::LeftButton);
    QTRY_VERIFY(h.dialog());
    QCOMPARE(h.dialog()->title(), QStringLiteral("Switch to Sample Mode?"));
    QCOMPARE(qobject_cast<ConfirmDialog*>(h.dialog())->text(),
        QStringLiteral("You will now see fictitious sample data for demonstration. Any changes you make in "
                       "Sample mode will NOT be saved and will reset the next time you open the app."));
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(!modeSwitch(h)->isChecked());
    // Can be compared without polling, since the switch moves only after the write has finished.
    QCOMPARE(h.store->values.value(QStringLiteral("db_mode")).toString(), QStringLiteral("sample"));
}

void TestShell::failingStoreLeavesSwitchAndShowsError()
{
    GuiTest::Harness h;
    // Makes the write of this one key fail.
    h.store->failWriteOfKey = QStringLiteral("db_mode");
    QTest::mouseClick(modeSwitch(h), Qt::LeftButton);
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    // The message is the sign that the attempt is over. Checking the switch and the mode any
    // earlier would prove nothing, because they stay put during a pending write as well.
    QTRY_VERIFY(h.window->messageBar().isShowing());
    QCOMPARE(h.window->messageBar().kind(), MessageBar::Kind::Error);
    QVERIFY(!modeSwitch(h)->isChecked());
    QCOMPARE(h.state->dbMode().current(), DbMode::sample);
    QCOMPARE(modeTitle(h), QStringLiteral("Sample Mode — Demo Data"));

    // The switch still works afterwards (the failed attempt left nothing half-done behind).
    h.store->failWriteOfKey.clear();
    QTest::mouseClick(modeSwitch(h), Qt::LeftButton);
    QTRY_VERIFY(h.dialog());
    QVERIFY(h.answerDialog("dialogConfirm"));
    QTRY_VERIFY(modeSwitch(h)->isChecked());
}

void TestShell::sampleBannerOnlyInSampleMode_data()
{
    QTest::addColumn<bool>("actual");
    QTest::newRow("sample") << false;
    QTest::newRow("actual") << true;
}

void TestShell::sampleBannerOnlyInSampleMode()
{
    QFETCH(bool, actual);
    // An empty Prepare leaves the store without values, and that means Sample mode. The
    // conditional needs both branches to be of the type Prepare.
    GuiTest::Harness h(actual ? actualMode() : Prepare());
    QTest::mouseClick(card(h.top(), QStringLiteral("Data Management")), Qt::LeftButton);
    // Polls on the type of the top screen, as the new screen need not be there when the click
    // returns.
    QTRY_VERIFY(qobject_cast<DataManagementScreen*>(h.top()));
    auto* banner = h.top()->findChild<Notice*>(QStringLiteral("sampleBanner"));
    QVERIFY(banner);
    // The banner exists in both modes and is merely hidden in Actual mode, which is why its text
    // can be compared in either row.
    QCOMPARE(banner->isVisible(), !actual);
    QCOMPARE(banner->text(), QStringLiteral("Sample Mode — changes you make here will not be saved."));
    if (!actual) {
        // Directly under the title bar, across the whole width, above the cards.
        QCOMPARE(banner->width(), h.top()->width());
        QVERIFY(banner->mapTo(h.top(), QPoint(0, 0)).y() == h.top()->titleBar()->height());
    }

    // The banner follows a mode switch made while the screen is open.
    Kinfolio::waitFor(h.state->dbMode().setMode(actual ? DbMode::sample : DbMode::actual));
    // The same banner pointer is used as before, so the open screen itself must react and not be
    // built again. In the "sample" row it started visible and is hidden now; in the "actual" row
    // it is the other way round.
    QCOMPARE(banner->isVisible(), actual);
}

// Watches a toggle from the outside while its three writes are running, to pin down the order: all
// settings are stored first, then the theme changes.
void TestShell::togglingDarkModeWritesAllKeysBeforeThemeChanges()
{
    GuiTest::Harness h;
    // Slows each write down so that the 5 ms polling below gets to see the time in between.
    h.store->writeDelayMs = 60;
    const QColor lightBackground = Theme::light().background;
    bool done = false;
    // The lambda is kept in a named variable because its captures live in the lambda object, not
    // in the coroutine. That object has to exist until the coroutine has finished; calling a
    // temporary one would leave the references dangling after the first suspension.
    auto toggle = [&]() -> QCoro::Task<void> {
        co_await h.state->settings().toggleDarkMode();
        done = true;
    };
    // Runs up to the first suspension and returns. The task is not waited for, so that the loop
    // can look at the theme meanwhile.
    toggle();
    // Until the third write has finished the theme stays light.
    while (h.store->writes.size() < 3) {
        // No events are handled between the loop condition and these checks. A theme change that
        // follows the third write during qWait() therefore ends the loop and is not taken for an
        // early one.
        QVERIFY(!h.window->isDarkTheme());
        QCOMPARE(QApplication::palette().color(QPalette::Window), lightBackground);
        QTest::qWait(5);
    }
    QTRY_VERIFY(done);
    // The order counts as well as the keys. All three settings are written although only the dark
    // mode has changed.
    QCOMPARE(h.store->writes,
        (QStringList{QStringLiteral("org_name"), QStringLiteral("dark_mode"), QStringLiteral("date_format")}));
    QVERIFY(h.window->isDarkTheme());
    QCOMPARE(QApplication::palette().color(QPalette::Window), Theme::dark().background);
    // The name was never stored before, so the default name is written out as a value here.
    QCOMPARE(h.store->values.value(QStringLiteral("org_name")).toString(), QStringLiteral("My Organization"));

    // The app bar takes the dark theme's colour.
    const QImage bar = h.top()->titleBar()->grab().toImage();
    // The expected colour is spelled out, so a change to the dark theme's bar colour shows up
    // here.
    QCOMPARE(bar.pixelColor(bar.width() - 3, 3).rgb(), QColor(0x00, 0x4D, 0x40).rgb());

    // Twice returns to the light theme.
    Kinfolio::waitFor(h.state->settings().toggleDarkMode());
    QVERIFY(!h.window->isDarkTheme());
    QCOMPARE(QApplication::palette().color(QPalette::Window), lightBackground);
}

void TestShell::themeChangeFadesOver()
{
    GuiTest::Harness h;
    // The fade depends on this setting, so it is switched on before the toggle.
    h.window->setThemeAnimation(true);
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    Kinfolio::waitFor(h.state->settings().toggleDarkMode());
    // waitFor() returns once the toggle has finished, and the fading widget must exist at that
    // moment. It has to be gone again after the animation time, with 800 ms of slack for slow
    // machines.
    QVERIFY(h.window->findChild<QWidget*>(QStringLiteral("themeFade")));
    QTRY_VERIFY_WITH_TIMEOUT(
        !h.window->findChild<QWidget*>(QStringLiteral("themeFade")), KinfolioApp::themeAnimationMs + 800);
}

void TestShell::goingBackReturnsToHome_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("title bar back arrow") << "arrow";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+Left") << "altleft";
}

void TestShell::goingBackReturnsToHome()
{
    QFETCH(QString, how);
    GuiTest::Harness h;
    // A plain pointer will do for the home screen, since it is never popped. The screens above it
    // are held in QPointers, which turn null on deletion and so let the test see it.
    Screen* home = h.top();
    QTest::mouseClick(card(home, QStringLiteral("Data Management")), Qt::LeftButton);
    QTRY_COMPARE(h.navigator().depth(), 2);
    QPointer<Screen> menu = h.top();
    QVERIFY(menu->titleBar()->isBackVisible());
    QTest::mouseClick(card(menu, QStringLiteral("Regions")), Qt::LeftButton);
    QTRY_COMPARE(h.navigator().depth(), 3);
    QPointer<Screen> regions = h.top();

    // The arrow belongs to the title bar of the screen being left, whereas both keys are sent to
    // the window and must work whatever screen is on top.
    auto goBack = [&](Screen* from) {
        if (how == QLatin1String("arrow"))
            QTest::mouseClick(from->titleBar()->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(h.window.get(), Qt::Key_Escape);
        else
            QTest::keyClick(h.window.get(), Qt::Key_Left, Qt::AltModifier);
    };
    goBack(regions);
    QTRY_COMPARE(h.navigator().depth(), 2);
    // It must be the very screen that was left before, not a fresh copy of it.
    QCOMPARE(h.top(), menu.data());
    QTRY_VERIFY(!regions); // a popped screen is deleted
    goBack(menu);
    QTRY_COMPARE(h.navigator().depth(), 1);
    QCOMPARE(h.top(), home);
    QTRY_VERIFY(!menu);
    // The first screen stays.
    // Escape is handled as it is pressed: nothing is left to happen afterwards.
    QVERIFY(!h.navigator().escape());
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCOMPARE(h.navigator().depth(), 1);
}

// A filled menu column names a card on the home screen that has to be opened first; the other rows
// start from the home screen itself.
void TestShell::cardsOpenTheirScreens_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("cardTitle");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("screenTitle");
    QTest::newRow("data management") << ""
                                     << "Data Management"
                                     << "Regions, Members, Member Families, Relationships"
                                     << "Data Management";
    QTest::newRow("print") << ""
                           << "Print Directory"
                           << "Generate Whole Organization or Regionwise PDF"
                           << "Print Directory";
    QTest::newRow("settings") << ""
                              << "Utility / Settings"
                              << "Dark Mode, Excel Import/Export, Organization Name"
                              << "Utility / Settings";
    QTest::newRow("regions") << "Data Management"
                             << "Regions"
                             << "Add, edit or delete regions"
                             << "Regions";
    QTest::newRow("members") << "Data Management"
                             << "Members"
                             << "Head of family — photo, contact, address"
                             << "Members";
    QTest::newRow("member families") << "Data Management"
                                     << "Member Families"
                                     << "Family members, relation, date of birth"
                                     << "Member Families";
    QTest::newRow("relationships") << "Data Management"
                                   << "Relationships"
                                   << "Relation codes (HD, WI, SO, DA, etc.)"
                                   << "Relationships";
}

void TestShell::cardsOpenTheirScreens()
{
    QFETCH(QString, menu);
    QFETCH(QString, cardTitle);
    QFETCH(QString, subtitle);
    QFETCH(QString, screenTitle);
    GuiTest::Harness h;
    if (!menu.isEmpty()) {
        QTest::mouseClick(card(h.top(), menu), Qt::LeftButton);
        QTRY_COMPARE(h.navigator().depth(), 2);
    }
    // Read after the optional menu step, so the same check fits both kinds of row: 1 becomes 2
    // from the home screen, 2 becomes 3 from the menu.
    const int depth = h.navigator().depth();
    ClickableCard* target = card(h.top(), cardTitle);
    QVERIFY(target);
    QCOMPARE(target->subtitle(), subtitle);
    QTest::mouseClick(target, Qt::LeftButton);
    QTRY_COMPARE(h.navigator().depth(), depth + 1);
    QCOMPARE(h.top()->title(), screenTitle);
}

// Supplies main() with an application object. The .moc file has to be included after it because
// the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
