/*
 * Checks single widgets and dialogs, nearly all of them in bare host windows without the
 * application around them; only the busy-screen test at the end needs the full harness. Input is
 * sent as mouse and key events, signals are recorded by spies, and where the look matters a pixel
 * is read from the grabbed widget. Dialogs answer through coroutines: a test starts one, lets it
 * suspend, acts on the open dialog and then polls until the answer has arrived. Objects on the
 * stack have to be declared after their parents, or the parent would delete them.
 */
#include "gui/gui_test_support.h"
#include "theme/theme.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/message_bar.h"
#include "widgets/modal_dialog.h"
#include "widgets/record_list.h"
#include "widgets/search_field.h"
#include "widgets/searchable_drop_down_field.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "utils/wait_for.h"

class TestWidgetKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void messageBarColoursAndTimeout_data();
    void messageBarColoursAndTimeout();
    void newMessageReplacesShownOneAndRestartsTimer();
    void clickingTheBarsActionLeavesTheFocusWhereItWas();
    void confirmDialogConsentsOnlyThroughConfirmButton_data();
    void confirmDialogConsentsOnlyThroughConfirmButton();
    void confirmDialogTornDownWhileOpenAnswersNo();
    void tallFormScrollsWithItsButtonsInView_data();
    void tallFormScrollsWithItsButtonsInView();
    void searchFieldClearEmptiesAndHidesButton();
    void clickOnTheArrowOpensTheListForGood_data();
    void clickOnTheArrowOpensTheListForGood();
    void controlledSwitchMovesOnlyWhenTold();
    void textFieldCounterFollowsMaxLength();
    void recordListShowsStoredPhotoInAvatar();
    void busyScreenTakesInputOfItsBody();
};

// The kind travels as an int, which Qt Test can store in a column as it is, and is cast back to
// the enum in the test.
void TestWidgetKit::messageBarColoursAndTimeout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("goesByItself");
    const ThemeColors light = Theme::light();
    QTest::newRow("success is green and goes") << int(MessageBar::Kind::Success) << light.successBar << true;
    QTest::newRow("error is red and stays") << int(MessageBar::Kind::Error) << light.errorBar << false;
    QTest::newRow("missing input is default and goes") << int(MessageBar::Kind::Info) << light.infoBar << true;
}

void TestWidgetKit::messageBarColoursAndTimeout()
{
    QFETCH(int, kind);
    QFETCH(QColor, color);
    QFETCH(bool, goesByItself);
    // The expected colours are taken from the light theme, so that theme is applied before
    // anything is painted.
    Theme::apply(Theme::light());
    QWidget host;
    host.resize(600, 400);
    host.show();
    // Declared after its host, so it is destroyed first. The other way round the host would try to
    // delete a child that lives on the stack.
    MessageBar bar(&host);
    bar.showMessage(MessageBar::Kind(kind), QStringLiteral("Saved"));
    QVERIFY(bar.isShowing());
    QCOMPARE(MessageBar::colorFor(bar.kind()), color);
    // The bar sits at the lower edge: with a host 400 high, its bottom row must be between 321 and
    // 399.
    QVERIFY(bar.geometry().bottom() < host.height() && bar.geometry().bottom() > host.height() - 80);
    // The colour green/red must be visibly so in the painted bar, not only in the API.
    const QImage shot = bar.grab().toImage();
    // Three pixels below the top edge the bar is expected to show its plain colour, with no text
    // in the way.
    QCOMPARE(shot.pixelColor(shot.width() / 2, 3).rgb(), color.rgb());

    QCOMPARE(bar.goesByItself(), goesByItself);
    if (goesByItself) {
        // Setting up the spy only now is early enough: the timer needs the event loop, which does
        // not run before wait().
        QSignalSpy gone(&bar, &MessageBar::dismissed);
        QVERIFY(gone.wait(MessageBar::timeoutMs + 1000));
    }
    // For an error there is no waiting. That it stays is concluded from goesByItself() being false
    // while the bar is still showing.
    QCOMPARE(bar.isShowing(), !goesByItself);
}

void TestWidgetKit::newMessageReplacesShownOneAndRestartsTimer()
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    MessageBar bar(&host);
    // Starts the timer that the following error message has to stop.
    bar.showSuccess(QStringLiteral("first"));
    QVERIFY(bar.goesByItself());
    bar.showError(QStringLiteral("Export failed"));
    // The success timer must not hide the error that replaced it: it no longer runs.
    QVERIFY(!bar.goesByItself());
    QVERIFY(bar.isShowing());
    QCOMPARE(bar.text(), QStringLiteral("Export failed"));
    // An error does not go by itself, so the close button must be able to dismiss it, and at once.
    QTest::mouseClick(bar.findChild<QWidget*>(QStringLiteral("messageClose")), Qt::LeftButton);
    QVERIFY(!bar.isShowing());
}

// When a widget that has the focus is hidden, Qt passes the focus on to another one. If the action
// button took the focus on being clicked, hiding the bar would make it jump; the button therefore
// must not take it in the first place.
void TestWidgetKit::clickingTheBarsActionLeavesTheFocusWhereItWas()
{
    QWidget host;
    host.resize(600, 400);
    // Gives a stray focus somewhere to land, so that a jump can be seen in the last check.
    auto* back = new QPushButton(QStringLiteral("Back"), &host);
    auto* field = new QLineEdit(&host);
    field->move(0, 40);
    host.show();
    host.activateWindow();
    // A widget reports hasFocus() only in an active window, so everything below depends on this.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    MessageBar bar(&host);
    int undone = 0;
    // The action counts its calls, which shows that one click runs it exactly once.
    bar.showSuccess(QStringLiteral("Member deleted"), QStringLiteral("Undo"), &host, [&undone] { ++undone; });
    QTest::mouseClick(bar.findChild<QPushButton*>(QStringLiteral("messageAction")), Qt::LeftButton);
    QCOMPARE(undone, 1);
    QVERIFY(!bar.isShowing());
    QVERIFY(field->hasFocus());
    QVERIFY(!back->hasFocus());
}

// The "enter" row covers pressing Return without looking: the dialog must open with the focus
// somewhere that does not consent.
void TestWidgetKit::confirmDialogConsentsOnlyThroughConfirmButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("consent");
    QTest::newRow("confirm button") << "confirm" << true;
    QTest::newRow("cancel button") << "cancel" << false;
    QTest::newRow("click on the scrim") << "outside" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("enter with the focus where it opens") << "enter" << false;
}

void TestWidgetKit::confirmDialogConsentsOnlyThroughConfirmButton()
{
    QFETCH(QString, how);
    QFETCH(bool, consent);
    QMainWindow window;
    window.resize(700, 500);
    window.setCentralWidget(new QWidget);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Empty until the dialog has answered, so "no answer yet" can be told apart from "no".
    std::optional<bool> answer;
    // Kept in a named variable, because the coroutine reaches its captures through the lambda
    // object and still needs them after the dialog is answered.
    auto ask = [&]() -> QCoro::Task<void> {
        answer = co_await ConfirmDialog::ask(window.centralWidget(), QStringLiteral("Delete Region"),
            QStringLiteral("Delete \"North (N)\"?"), QStringLiteral("Delete"), true);
    };
    // Runs until the dialog is open and then suspends. The dialog can therefore be looked up in
    // the next line without polling.
    ask();
    ModalDialog* dialog = ModalDialog::topOpen(&window);
    QVERIFY(dialog);
    // The dialog covers the whole window although the central widget was passed in, so no part of
    // the window beside the card can be clicked.
    QCOMPARE(dialog->geometry(), window.rect());
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("dialogConfirm"));
    QCOMPARE(confirm->text(), QStringLiteral("Delete"));
    // The last argument of ask() was true, which must mark the confirm button as destructive.
    QCOMPARE(confirm->property("kfRole").toString(), QStringLiteral("destructive"));

    // The point (5, 5) hits the dialog itself beside its card. Both keys go to whatever has the
    // focus, so the test does not choose the target for them.
    if (how == QLatin1String("confirm"))
        QTest::mouseClick(confirm, Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel")), Qt::LeftButton);
    else if (how == QLatin1String("outside"))
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    else if (how == QLatin1String("escape"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // The coroutine need not have resumed when the click or key press returns, so the answer is
    // polled for.
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, consent);
    QVERIFY(!ModalDialog::topOpen(&window));
}

// A window can go away while a question is open. The waiting coroutine must then still be resumed,
// with a rejection, or its caller would hang for good.
void TestWidgetKit::confirmDialogTornDownWhileOpenAnswersNo()
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.show();
    std::optional<int> result;
    // On the heap, so that the test can delete it while run() is still being awaited.
    auto* dialog = new ModalDialog(window.centralWidget());
    auto wait = [&]() -> QCoro::Task<void> { result = co_await dialog->run(); };
    wait();
    // Makes sure that the coroutine really is suspended before the dialog is deleted.
    QVERIFY(!result);
    delete dialog;
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, int(ModalDialog::Rejected));
}

void TestWidgetKit::tallFormScrollsWithItsButtonsInView_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("pastTheScreen");
    // The height of 0 is a placeholder: the screen's height is known only at run time, and the
    // test fills it in.
    QTest::newRow("low window") << QSize(560, 380) << false;
    // A window taller than the screen (a high scale on a small screen): the part below is not seen.
    QTest::newRow("window past the screen's bottom") << QSize(560, 0) << true;
}

void TestWidgetKit::tallFormScrollsWithItsButtonsInView()
{
    QFETCH(QSize, windowSize);
    QFETCH(bool, pastTheScreen);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    // The area without task bars and the like, since a part hidden behind those is not seen
    // either.
    const QRect screen = window.screen()->availableGeometry();
    // On a screen with 800 usable pixels the window becomes 1200 high.
    if (pastTheScreen)
        windowSize.setHeight(screen.height() + 400);
    window.resize(windowSize);
    // Starts at the top left of the screen, so that whatever does not fit hangs over the bottom
    // edge.
    window.move(screen.topLeft());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* dialog = new ModalDialog(window.centralWidget());
    dialog->setTitle(QStringLiteral("Add Family Member"));
    dialog->setCardWidth(520);
    QList<TextField*> fields;
    // Enough fields to need scrolling; the check on the scroll bar's maximum below confirms it.
    for (int i = 0; i < 12; ++i) {
        fields.append(
            FormFields::textField(QStringLiteral("field%1").arg(i), QStringLiteral("Field %1").arg(i), dialog->card()));
        dialog->contentLayout()->addWidget(fields.last());
    }
    auto* cancel = dialog->addButton(QStringLiteral("Cancel"), ModalDialog::ButtonRole::Cancel);
    auto* save = dialog->addButton(QStringLiteral("Add"), ModalDialog::ButtonRole::Confirm);
    dialog->open();
    // Opening the dialog puts the focus into the first field, which is where the tabbing further
    // down starts.
    QTRY_COMPARE(QApplication::focusWidget(), fields.first()->lineEdit());

    // The card and both buttons are where they can be seen: inside the window and on the screen.
    const QRect seen = window.rect() & QRect(window.mapFromGlobal(screen.topLeft()), screen.size());
    // Converts to window coordinates, the same ones that "seen" uses. Leaving the frame aside, a
    // window 1200 high on a screen with 800 usable pixels has only its upper 800 seen, and the
    // card has to fit into those.
    const auto shownRect = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
    // Polled because the layout may settle only after some events. On failure the message gives
    // the card's position and size.
    QTRY_VERIFY2(seen.contains(shownRect(dialog->card())),
        qPrintable(QStringLiteral("card %1,%2 %3x%4")
                       .arg(dialog->card()->x())
                       .arg(dialog->card()->y())
                       .arg(dialog->card()->width())
                       .arg(dialog->card()->height())));
    // The card is known to be in view by now, so a button whose rectangle lies inside the card is
    // in view as well.
    for (QPushButton* button : {cancel, save}) {
        QVERIFY(button->isVisible());
        QVERIFY(dialog->card()->rect().contains(QRect(button->mapTo(dialog->card(), QPoint(0, 0)), button->size())));
    }
    // The fields scroll rather than being squeezed out of their boxes.
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // In a layout that is too small the fields would be pressed below the height they ask for.
    // Having exactly that height shows that the scroll area takes up the shortage.
    for (TextField* field : std::as_const(fields))
        QCOMPARE(field->height(), field->sizeHint().height());

    // Tabbing to the last field, below the fold, brings the whole field into view.
    const auto inView = [&](QWidget* w) {
        // Measured against the viewport, which is the part of the scroll area that shows. The
        // whole field has to fit; a part of it is not enough.
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    // Has to be false at first, or the same check after tabbing would say nothing about scrolling.
    QVERIFY(!inView(fields.last()));
    // Eleven key presses lead from the first of twelve fields to the last. This holds only while
    // each field is a single tab stop.
    for (int i = 1; i < fields.size(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fields.last()->lineEdit());
    QVERIFY(inView(fields.last()));
    // And back up to the first: Shift+Tab through the buttons the other way round.
    for (int i = 1; i < fields.size(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), fields.first()->lineEdit());
    QVERIFY(inView(fields.first()));
    // The last field has left the view again, so the area did scroll back and is not simply
    // showing everything.
    QVERIFY(!inView(fields.last()));
    // Deleted here, while the window that holds it still exists.
    delete dialog;
}

void TestWidgetKit::searchFieldClearEmptiesAndHidesButton()
{
    SearchField field(QStringLiteral("Search by name or code…"));
    field.show();
    // Set up before any typing, so its last entry is the one that clearing the field causes.
    QSignalSpy edits(&field, &QLineEdit::textChanged);
    QVERIFY(!field.clearAction()->isVisible());
    QTest::keyClicks(&field, "no");
    QVERIFY(field.clearAction()->isVisible());
    // Triggers the action directly; where the button is painted plays no part in this test.
    field.clearAction()->trigger();
    QCOMPARE(field.text(), QString());
    QVERIFY(!field.clearAction()->isVisible());
    // Screens re-apply their filter on textChanged; clearing must reach them like typing does.
    QCOMPARE(edits.last().first().toString(), QString());
}

// Both kinds of field share the arrow but fill their lists differently, and the typed-in one also
// has a text box that takes input.
void TestWidgetKit::clickOnTheArrowOpensTheListForGood_data()
{
    QTest::addColumn<bool>("searchable");
    QTest::newRow("drop-down") << false;
    QTest::newRow("typed-in drop-down (the member picker)") << true;
}

void TestWidgetKit::clickOnTheArrowOpensTheListForGood()
{
    QFETCH(bool, searchable);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The picker is needed under its own type only for setEntries(). From then on both kinds are
    // handled through the common base, so the same steps are checked for each.
    DropDownField* field = nullptr;
    if (searchable) {
        auto* picker = new SearchableDropDownField(QStringLiteral("Member"), &window);
        picker->setEntries({{QStringLiteral("Anna — Code 1"), 1}, {QStringLiteral("Ben — Code 2"), 2}});
        field = picker;
    } else {
        field = new DropDownField(QStringLiteral("Date Format"), &window);
        for (const char* entry : {"dd/MM/yyyy", "MM/dd/yyyy", "yyyy-MM-dd", "dd-MMM-yyyy"})
            field->addItem(QString::fromLatin1(entry));
    }
    layout->addWidget(field);
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The arrow is drawn by the field beside its box, outside the combo box's own area.
    const QRect combo = field->comboBox()->geometry();
    const QPoint arrow(field->width() - 22, combo.center().y());
    // Guards the aim: if the arrow ever moved into the combo box, the click below would no longer
    // test the field's own handling.
    QVERIFY(!combo.contains(arrow));
    QTest::mouseClick(field, Qt::LeftButton, {}, arrow);
    QTRY_VERIFY(field->comboBox()->view()->isVisible());
    // Still open once the click's own events are all delivered.
    QCoreApplication::processEvents();
    QVERIFY(field->comboBox()->view()->isVisible());
    // Closes the popup before the local window goes out of scope.
    field->comboBox()->hidePopup();
}

// A plain switch turns by itself on a click. A controlled one only asks, and its owner moves it
// with setChecked() once the change has gone through; this is how a switch can wait for a write or
// a confirmation.
void TestWidgetKit::controlledSwitchMovesOnlyWhenTold()
{
    ToggleSwitch plain;
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    QVERIFY(plain.isChecked());

    ToggleSwitch controlled;
    controlled.setControlled(true);
    controlled.show();
    QSignalSpy requests(&controlled, &ToggleSwitch::toggleRequested);
    QTest::mouseClick(&controlled, Qt::LeftButton);
    QTest::keyClick(&controlled, Qt::Key_Space);
    QVERIFY(!controlled.isChecked());
    // The click and the space key ask once each. Both ask for true, because a request is the
    // opposite of the current state, and the first one did not change that.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).first().toBool(), true);
    // The owner's setChecked() moves the switch. The next click then asks for false, and the
    // switch stays on until told otherwise.
    controlled.setChecked(true);
    QTest::mouseClick(&controlled, Qt::LeftButton);
    QCOMPARE(requests.last().first().toBool(), false);
    QVERIFY(controlled.isChecked());
}

void TestWidgetKit::textFieldCounterFollowsMaxLength()
{
    TextField field(QStringLiteral("Phone"));
    field.setMaxLength(5);
    field.show();
    // Seven characters are typed into a field limited to five: the last two are dropped and the
    // counter stops at 5/5.
    QTest::keyClicks(field.lineEdit(), "1234567");
    QCOMPARE(field.text(), QStringLiteral("12345"));
    QCOMPARE(field.findChild<QLabel*>(QStringLiteral("fieldCounter"))->text(), QStringLiteral("5/5"));
    field.setReadOnly(true);
    QTest::keyClicks(field.lineEdit(), "x");
    QCOMPARE(field.text(), QStringLiteral("12345"));
}

void TestWidgetKit::recordListShowsStoredPhotoInAvatar()
{
    // A red 40×40 JPEG as the stored photo of every row of a long list.
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "JPEG");
    // A row takes its photo as Base64 text of the JPEG bytes.
    const QString stored = QString::fromLatin1(jpeg.toBase64());

    RecordListView list;
    list.resize(400, 300);
    QList<RecordListItem> items;
    // All 2000 rows carry the photo, while a list 300 pixels high can show only a few of them at a
    // time.
    for (int i = 0; i < 2000; ++i)
        items.append({i, QStringLiteral("Member %1").arg(i), QStringLiteral("Code: %1").arg(i), {}, true, stored});
    list.setItems(items);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The rows are painted in the viewport, so that is what gets grabbed and what the coordinates
    // below refer to.
    const QImage shot = list.viewport()->grab().toImage();
    // The avatar of the first row shows the photo (red), not the fallback tint.
    const QColor centre = shot.pixelColor(16 + 22, 36);
    // Thresholds instead of an exact colour, because JPEG compression and scaling may shift the
    // red slightly. On failure the colour found is printed.
    QVERIFY2(centre.red() > 200 && centre.green() < 80, qPrintable(centre.name()));
}

void TestWidgetKit::busyScreenTakesInputOfItsBody()
{
    GuiTest::Harness h;
    auto* screen = h.push(new Screen(h.context(), QStringLiteral("Busy")));
    auto* action = screen->addAction(QStringLiteral("add"), QStringLiteral("Add"));
    auto* button = new QPushButton(QStringLiteral("Press"), screen->body());
    auto* edit = new QLineEdit(screen->body());
    screen->bodyLayout()->addWidget(button);
    screen->bodyLayout()->addWidget(edit);
    screen->bodyLayout()->addStretch(1);
    // The pushed screen must be showing before the focus is set and before positions are mapped.
    QTRY_VERIFY(edit->isVisible());
    // Puts the focus into the body on purpose: if the busy state left it there, the letters typed
    // below would end up in this field.
    edit->setFocus();
    QSignalSpy presses(button, &QPushButton::clicked);

    screen->setBusy(true, QStringLiteral("Generating PDF…"));
    // The screen's action is checked separately from the body: it has to be disabled while the
    // work runs.
    QVERIFY(!action->isEnabled());
    // Through the window, so the click lands on whatever is on top at that point.
    QWindow* window = h.window->windowHandle();
    // Mapped to window coordinates, because the click is delivered to the window and not to the
    // button.
    const QPoint onButton = button->mapTo(h.window.get(), button->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    // Typed twice, with Tab in between: the first round shows that the focus has left the field,
    // the second that Tab does not lead back into the body.
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QCOMPARE(presses.size(), 0);
    QCOMPARE(edit->text(), QString());

    screen->setBusy(false);
    QVERIFY(action->isEnabled());
    // The same click at the same point now reaches the button. This also proves that the earlier
    // one was aimed correctly and was really held back by the busy state.
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    QCOMPARE(presses.size(), 1);
}

QTEST_MAIN(TestWidgetKit)
#include "tst_widget_kit.moc"
