// Keys, focus and dialogs across the screens: what Escape closes and in which order, the question
// before a changed form is thrown away, where the focus goes when a form opens, `&` shown as typed,
// dialogs as tall as their wrapped text, the message bar above dialogs, and the contrast of the
// colours that carry white text.

#include "fakes/test_jpeg.h"
#include "gui/gui_test_support.h"
#include "gui/lists/list_test_support.h"
#include "kinfolio_app.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_image_picker.h"
#include "screens/data_management_screen.h"
#include "screens/manage_member_families_screen.h"
#include "screens/manage_members_screen.h"
#include "screens/manage_regions_screen.h"
#include "screens/manage_relationships_screen.h"
#include "screens/member_form.h"
#include "screens/settings_screen.h"
#include "theme/theme.h"
#include "widgets/clickable_card.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/searchable_drop_down_field.h"

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ListTest;

namespace {

double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Screen* makeScreen(const QString& name, ScreenContext& context)
{
    if (name == QLatin1String("regions"))
        return new ManageRegionsScreen(context);
    if (name == QLatin1String("relationships"))
        return new ManageRelationshipsScreen(context);
    if (name == QLatin1String("members"))
        return new ManageMembersScreen(context);
    return new ManageMemberFamiliesScreen(context);
}

/// Pushes a list screen over the data management screen and waits for its first load.
ListScreenBase* openList(GuiTest::Harness& h, const QString& name)
{
    h.push(new DataManagementScreen(h.context()));
    auto* screen = static_cast<ListScreenBase*>(makeScreen(name, h.context()));
    int loads = 0;
    open(h, screen, loads);
    return screen;
}

void pressEscape(GuiTest::Harness& h)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : h.window.get();
    QTest::keyClick(target, Qt::Key_Escape);
}

} // namespace

class TestKeysAndDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void escapeClearsSearchBeforeLeaving()
    {
        GuiTest::Harness h(actualMode());
        ListScreenBase* screen = openList(h, QStringLiteral("regions"));
        screen->searchField()->setFocus();
        QTest::keyClicks(screen->searchField(), "north");

        pressEscape(h);
        QCOMPARE(h.top(), screen);
        QCOMPARE(screen->searchField()->text(), QString());
        QVERIFY(screen->searchField()->hasFocus());

        pressEscape(h);
        QTRY_VERIFY(h.top() != screen);
        QVERIFY(qobject_cast<DataManagementScreen*>(h.top()));
    }

    void listsAreBusyUntilTheirFirstLoad_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char* name : {"regions", "relationships", "members", "families"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void listsAreBusyUntilTheirFirstLoad()
    {
        QFETCH(QString, screen);
        GuiTest::Harness h(actualMode());
        h.push(new DataManagementScreen(h.context()));
        auto* list = static_cast<ListScreenBase*>(makeScreen(screen, h.context()));
        // Before the first load has ended nothing says "empty": the busy layer covers the list.
        QVERIFY(list->isBusy());
        QCOMPARE(list->listView()->emptyText(), QString());
        QCOMPARE(list->countLine()->text(), QString());
        h.push(list);
        QTRY_VERIFY(!list->isBusy());
        QVERIFY(!list->listView()->emptyText().isEmpty());
    }

    void escapeClosesOpenListOnly_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("throughWindow"); // as the window system delivers it, or to the list
        for (bool throughWindow : {false, true}) {
            const char* route = throughWindow ? "key from the window system" : "key to the list";
            QTest::addRow("member filter, %s", route) << QStringLiteral("families") << throughWindow;
            QTest::addRow("date format, %s", route) << QStringLiteral("settings") << throughWindow;
        }
    }

    void escapeClosesOpenListOnly()
    {
        QFETCH(QString, screen);
        QFETCH(bool, throughWindow);
        GuiTest::Harness h(actualMode());
        db(h)->insert(MembersCompanion::insert(1, QStringLiteral("Anna"))).waitForFinished();
        QComboBox* list = nullptr;
        if (screen == QLatin1String("settings")) {
            h.push(new DataManagementScreen(h.context()));
            h.push(new UtilitySettingsScreen(h.context()));
            list = h.top()->findChild<DropDownField*>(QStringLiteral("dateFormatField"))->comboBox();
        } else {
            list = static_cast<ManageMemberFamiliesScreen*>(openList(h, screen))->filterField()->comboBox();
        }
        Screen* shown = h.top();
        list->setFocus();
        list->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());

        if (throughWindow)
            QTest::keyClick(h.window->windowHandle(), Qt::Key_Escape);
        else
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(h.top(), shown);

        if (screen == QLatin1String("families")) {
            // With a search typed, which Escape would clear if it reached the screen, the window's own
            // Escape (the navigator's) still asks the open list first.
            auto* families = static_cast<ManageMemberFamiliesScreen*>(shown);
            families->searchField()->setFocus();
            QTest::keyClicks(families->searchField(), "anna");
            list->setFocus();
            list->showPopup();
            QTRY_VERIFY(QApplication::activePopupWidget());
            QVERIFY(h.navigator().escape());
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(families->searchField()->text(), QStringLiteral("anna"));
            QCOMPARE(h.top(), shown);
        }
    }

    void escapeInFormAsksOnlyWhenChanged_data()
    {
        QTest::addColumn<QString>("change"); // "typed" in the regions form, a "photo" picked in the members form
        QTest::addColumn<QString>("answer"); // the button pressed in "Discard changes?", if asked
        QTest::addColumn<bool>("formStaysOpen");
        QTest::newRow("untouched form closes at once") << QString() << QString() << false;
        QTest::newRow("changed form, keep editing") << "typed" << QStringLiteral("dialogCancel") << true;
        QTest::newRow("changed form, discard") << "typed" << QStringLiteral("dialogConfirm") << false;
        QTest::newRow("photo picked, nothing typed") << "photo" << QStringLiteral("dialogConfirm") << false;
    }

    void escapeInFormAsksOnlyWhenChanged()
    {
        QFETCH(QString, change);
        QFETCH(QString, answer);
        QFETCH(bool, formStaysOpen);
        GuiTest::Harness h(actualMode());
        h.fakes.imagePicker.answers.append(jpegOf(QSize(80, 60)));
        ListScreenBase* screen = openList(h, change == "photo" ? QStringLiteral("members") : QStringLiteral("regions"));
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        QTRY_VERIFY(h.dialog());
        ModalDialog* form = h.dialog();
        if (change == "typed")
            QTest::keyClicks(form->findChild<TextField*>(QStringLiteral("regionName"))->lineEdit(), "West");
        if (change == "photo") {
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("choosePhoto")), Qt::LeftButton);
            QTRY_VERIFY(form->findChild<MemberForm*>()->photo().has_value());
        }

        pressEscape(h);
        if (!change.isEmpty()) {
            QTRY_VERIFY(h.dialog() && h.dialog() != form);
            QCOMPARE(h.dialog()->title(), QStringLiteral("Discard changes?"));
            QVERIFY(form->isOpen());
            QVERIFY(h.answerDialog(answer.toLatin1().constData()));
        }
        QTRY_COMPARE(form->isOpen(), formStaysOpen);
        // Escape never reaches the screen while a form or its question is open.
        QCOMPARE(h.top(), screen);
        if (formStaysOpen) {
            QCOMPARE(h.dialog(), form);
            QCOMPARE(form->findChild<TextField*>(QStringLiteral("regionName"))->text(), QStringLiteral("West"));
        }
    }

    void keysStillWorkAfterAPhotoIsChosenInTheFileDialog()
    {
        // The whole path through the desktop's own file dialog: edit a member, Choose Photo, type
        // the file's name (its completer lists the folder), Enter, Update, then Escape.
        QTemporaryDir photos;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = photos.filePath(QStringLiteral("portrait.jpg"));
        QVERIFY(picture.save(path, "JPG"));
        GuiTest::Harness h(actualMode());
        QtFileDialogs dialogs;
        QtImagePicker picker(dialogs);
        h.context().platform.imagePicker = &picker;
        db(h)->insert(MembersCompanion::insert(7, QStringLiteral("Anna"))).waitForFinished();
        ListScreenBase* screen = openList(h, QStringLiteral("members"));
        pressAction(screen, QStringLiteral("Anna"), QStringLiteral("edit"));
        QTRY_VERIFY(h.dialog());
        ModalDialog* form = h.dialog();
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("choosePhoto")), Qt::LeftButton);

        QFileDialog* fileDialog = nullptr;
        QTRY_VERIFY((fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
        // The keys below go where the window system sends them: wait until the dialog has the keyboard.
        QTRY_COMPARE(QApplication::activeWindow(), fileDialog);
        auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), name);
        QTest::keyClicks(name, QString(photos.path() + QStringLiteral("/por")).toUtf8().constData());
        // The completer lists the folders on a thread of the file dialog's own, which a loaded machine
        // can hold up for seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 30000); // it offers portrait.jpg
        QTest::keyClicks(QApplication::focusWidget(), "trait.jpg");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (fileDialog->isVisible()) // the completer's list took that Enter to complete the name
            QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!fileDialog->isVisible());
        // What the window manager does next: the keyboard goes back to the main window.
        h.window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), h.window.get());

        QTRY_VERIFY(!form->findChild<MemberForm*>()->photo().value_or(QString()).isEmpty());
        QTRY_VERIFY(!form->findChild<MemberForm*>()->isConvertingPhoto());
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!h.dialog());

        pressEscape(h);
        QTRY_VERIFY(qobject_cast<DataManagementScreen*>(h.top()));
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : h.window.get(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(h.navigator().depth(), 1);
    }

    void formOpensWithFocusInFirstTextField_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("field");
        QTest::newRow("regions") << QStringLiteral("regions") << QStringLiteral("regionName");
        QTest::newRow("relationships") << QStringLiteral("relationships") << QStringLiteral("relation");
        QTest::newRow("members (photo box first in the form)")
            << QStringLiteral("members") << QStringLiteral("memberCode");
    }

    void formOpensWithFocusInFirstTextField()
    {
        QFETCH(QString, screen);
        QFETCH(QString, field);
        GuiTest::Harness h(actualMode());
        ListScreenBase* list = openList(h, screen);
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        QTRY_VERIFY(h.dialog());
        auto* expected = h.dialog()->findChild<TextField*>(field);
        QVERIFY(expected);
        QTRY_VERIFY(expected->lineEdit()->hasFocus());
        // Typing goes into the field at once.
        QTest::keyClicks(QApplication::focusWidget(), "42");
        QCOMPARE(expected->text(), QStringLiteral("42"));
    }

    void ampersandIsShownNotTakenAsMnemonic()
    {
        GuiTest::Harness h(actualMode());
        auto* screen = h.push(new UtilitySettingsScreen(h.context()));
        QTRY_VERIFY(screen->workbookEnabled());
        QTest::mouseClick(screen->findChild<ClickableCard*>(QStringLiteral("restoreTile")), Qt::LeftButton);
        QTRY_VERIFY(h.dialog());
        auto* confirm = h.dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"));
        // "&&" is how a button shows one "&"; a single one would vanish and underline the next letter.
        QCOMPARE(confirm->text(), QStringLiteral("Select File && Restore"));
        QVERIFY(QKeySequence::mnemonic(confirm->text()).isEmpty());
        QVERIFY(h.answerDialog("dialogCancel"));

        // A text of the person (a title-bar action named after data) is shown the same way.
        QToolButton* action = screen->addAction(QStringLiteral("add"), QStringLiteral("Smith & Sons"));
        QVERIFY(QKeySequence::mnemonic(action->text()).isEmpty());
        QCOMPARE(action->text(), QStringLiteral("Smith && Sons"));
        auto* tile = screen->findChild<ClickableCard*>(QStringLiteral("restoreTile"));
        QVERIFY(QKeySequence::mnemonic(tile->text()).isEmpty());
    }

    void dialogIsAsTallAsItsWrappedText_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide window") << 900;
        QTest::newRow("narrow window") << 380;
    }

    void dialogIsAsTallAsItsWrappedText()
    {
        QFETCH(int, windowWidth);
        GuiTest::Harness h(actualMode());
        h.window->resize(windowWidth, 760);
        auto* screen = h.push(new UtilitySettingsScreen(h.context()));
        QTRY_VERIFY(screen->workbookEnabled());
        QTest::mouseClick(screen->findChild<ClickableCard*>(QStringLiteral("resetTile")), Qt::LeftButton);
        QTRY_VERIFY(h.dialog());
        ModalDialog* dialog = h.dialog();
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("dialogText"));
        QVERIFY(text->text().endsWith(QStringLiteral("Are you sure?")));
        QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(dialog->card()->width() <= windowWidth);
        // The buttons sit inside the card, below the whole text.
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("dialogCancel"));
        QVERIFY(cancel->geometry().top() >= text->geometry().bottom());
        QVERIFY(cancel->geometry().bottom() <= dialog->card()->height());
        QVERIFY(h.answerDialog("dialogCancel"));
    }

    void messageBarStaysAboveDialogsAndErrorsLeaveWithTheirScreen()
    {
        GuiTest::Harness h(actualMode());
        ListScreenBase* screen = openList(h, QStringLiteral("regions"));
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        QTRY_VERIFY(h.dialog());
        MessageBar& bar = h.window->messageBar();
        bar.showError(QStringLiteral("Could not load the list: the disk is full"));
        const QObjectList& stack = h.window->children();
        QVERIFY(stack.indexOf(&bar) > stack.indexOf(h.dialog()));
        QVERIFY(h.answerDialog("dialogCancel"));
        QVERIFY(bar.isShowing());

        h.navigator().back();
        QVERIFY(!bar.isShowing());
        bar.showSuccess(QStringLiteral("Saved."));
        h.navigator().push(new ManageRegionsScreen(h.context()));
        QVERIFY(bar.isShowing()); // only errors belong to a screen; a success runs out on its own
    }

    void whiteTextAndWeekendsMeetContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void whiteTextAndWeekendsMeetContrast()
    {
        QFETCH(bool, dark);
        const ThemeColors c = Theme::forDarkMode(dark);
        QVERIFY(contrast(Qt::white, c.errorBar) >= 4.5);
        QVERIFY(contrast(Qt::white, c.successBar) >= 4.5);
        QVERIFY(contrast(c.weekendText, c.surface) >= 4.5);
    }

    void focusedListRowStandsOutFromItsNeighbours_data() { whiteTextAndWeekendsMeetContrast_data(); }

    void focusedListRowStandsOutFromItsNeighbours()
    {
        // The colours a record list paints: the list on the surface, a hovered row and the focused
        // row tinted over it, and the focus ring around the focused row. The ring is what tells the
        // focused row from the rows beside it (hovered or not) and from its own tint: 3:1 at least.
        QFETCH(bool, dark);
        const ThemeColors c = Theme::forDarkMode(dark);
        const auto over = [](const QColor& base, const QColor& tint, double alpha) {
            return QColor::fromRgbF(float(base.redF() * (1 - alpha) + tint.redF() * alpha),
                float(base.greenF() * (1 - alpha) + tint.greenF() * alpha),
                float(base.blueF() * (1 - alpha) + tint.blueF() * alpha));
        };
        const QColor neighbour = c.surface;
        const QColor hoveredNeighbour = over(c.surface, c.onSurface, 0.04);
        const QColor focusedTint = over(c.surface, c.primary, 0.08);
        for (const QColor& beside : {neighbour, hoveredNeighbour, focusedTint})
            QVERIFY2(contrast(c.focusRing, beside) >= 3.0,
                qPrintable(QStringLiteral("%1 against %2: %3")
                               .arg(c.focusRing.name(), beside.name())
                               .arg(contrast(c.focusRing, beside))));
    }

    void firstWindowSizeFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::newRow("1400 x 1000") << QRect(0, 0, 1400, 1000);
        QTest::newRow("scale 2 on 1400 x 1000") << QRect(0, 0, 700, 500);
        QTest::newRow("scale 2, panel on top") << QRect(0, 15, 700, 485);
        QTest::newRow("small laptop") << QRect(0, 0, 1024, 700);
    }

    void firstWindowSizeFitsTheScreen()
    {
        QFETCH(QRect, available);
        const QRect first = KinfolioApp::firstGeometry(available);
        QCOMPARE(first, QRect(first.topLeft(), QSize(1000, 720).boundedTo(first.size()))); // never larger than usual
        // The whole frame is on the screen: a title bar as tall as the room kept for it above the
        // window, and thin borders.
        const QRect frame(first.topLeft(), first.size() + QSize(8, KinfolioApp::frameRoom.height() + 4));
        QVERIFY2(available.contains(frame),
            qPrintable(QStringLiteral("frame %1,%2 %3 x %4")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(frame.width())
                           .arg(frame.height())));
        QVERIFY(first.top() >= available.top());
    }

    void windowSizeAndPositionAreRemembered()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("window.ini"));
        QRect closedAt;
        {
            GuiTest::Harness h(actualMode());
            h.window->rememberGeometry(file);
            h.window->resize(640, 520);
            closedAt = h.window->geometry();
            h.window->close();
        }
        GuiTest::Harness h(actualMode());
        h.window->rememberGeometry(file);
        QCOMPARE(h.window->size(), closedAt.size());
    }
};

QTEST_MAIN(TestKeysAndDialogs)
#include "tst_keys_and_dialogs.moc"
