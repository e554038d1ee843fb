/*
 * Exercises the Qt side of sharing, file dialogs, image picking and date picking against real
 * widgets in a shown window. Tests that need a person's answer start a coroutine, which runs up to
 * its first suspension, then spin the event loop until the dialog is open, act on it, and wait
 * until the coroutine has stored its outcome in a local. File choices mostly come from a fake that
 * records each request and hands out queued answers, so the share sheet and image picker can be
 * tested without a system dialog. Where nothing has to be clicked, the task is simply waited for.
 */
#include "gui/gui_test_support.h"
#include "platform/qt_date_picker.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_image_picker.h"
#include "platform/qt_share_sheet.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"
#include "widgets/clickable_card.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TestQtPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once, before the first test function, so the isolation is in place
    // for all of them.
    void initTestCase() { GuiTest::isolate(); }

    // Qt Test pairs a slot with the one of the same name plus _data and runs the test once for
    // each row, so renaming one half means renaming the other.
    void fileDialogFilterNamesEachExtension_data();
    void fileDialogFilterNamesEachExtension();
    void shareSavesUnderChosenPathThenOffersToOpen_data();
    void shareSavesUnderChosenPathThenOffersToOpen();
    void shareCancelledAtSaveDialogWritesNothing();
    void savedDialogKeepsBothEndsOfALongNameAndFolder();
    void fileDialogOpensWideEnoughForItsColumns();
    void shareIntoMissingFolderFailsAndLeavesNoFile();
    void imagePickerReadsChosenFile();
    void datePickerAnswers_data();
    void datePickerAnswers();
    void datePickerTypedYearMovesTheGridBeforeTheClick();
    void datePickerDimsTheDaysOfOtherMonths_data();
    void datePickerDimsTheDaysOfOtherMonths();
    void datePickerMonthStepsKeepTheDayWithinRange_data();
    void datePickerMonthStepsKeepTheDayWithinRange();

private:
    // Gives a test a visible, active top-level window in which the dialogs open; tests later ask
    // ModalDialog::topOpen for the dialog in this window. Declared as a local, it is torn down
    // with the test.
    struct Window
    {
        QMainWindow window;
        Window()
        {
            // The main window takes ownership of the central widget, so nothing here deletes it.
            window.setCentralWidget(new QWidget);
            window.resize(800, 600);
            window.show();
            QApplication::setActiveWindow(&window);
            // Exposure is asynchronous: without the wait, a test could send clicks or read
            // geometry before the window is on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    };
};

void TestQtPlatform::fileDialogFilterNamesEachExtension_data()
{
    QTest::addColumn<QStringList>("extensions");
    // Rows may give plain string literals for this column, since Qt Test stores a char literal as
    // a QString.
    QTest::addColumn<QString>("filter");
    QTest::newRow("pdf") << QStringList{"pdf"} << "PDF document (*.pdf)";
    QTest::newRow("workbook") << QStringList{"xlsx"} << "Excel workbook (*.xlsx)";
    // Separate kinds become separate entries joined by ";;", the separator QFileDialog splits on.
    // The txt entry expects a label made from the upper-cased extension, where html has a
    // descriptive one.
    QTest::newRow("two kinds") << QStringList{"html", "txt"} << "Web page (*.html);;TXT file (*.txt)";
    // Image extensions are expected to share one entry, so that a folder shows all its pictures
    // without switching the filter.
    QTest::newRow("images in one entry") << QStringList{"jpg", "jpeg", "png", "webp"}
                                         << "Images (*.jpg *.jpeg *.png *.webp)";
}

void TestQtPlatform::fileDialogFilterNamesEachExtension()
{
    QFETCH(QStringList, extensions);
    QFETCH(QString, filter);
    QCOMPARE(QtFileDialogs::nameFilter(extensions), filter);
}

void TestQtPlatform::shareSavesUnderChosenPathThenOffersToOpen_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("open it") << true;
    QTest::newRow("keep it closed") << false;
}

void TestQtPlatform::shareSavesUnderChosenPathThenOffersToOpen()
{
    QFETCH(bool, open);
    Window w;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RegionwiseDirectory_20261215.pdf"));
    FakeFileDialogs dialogs;
    // The queued answer is the path the fake returns for the save request, so the bytes should
    // land in the temporary folder.
    dialogs.answers.append(path);
    QtShareSheet sheet(dialogs);
    QStringList opened;
    // Replaces the real opener, so no viewer starts and the paths passed to it can be compared at
    // the end.
    sheet.setOpener([&](const QString& p) {
        opened.append(p);
        return true;
    });

    bool done = false;
    const QByteArray bytes("%PDF-1.7 test");
    const QString name = QStringLiteral("RegionwiseDirectory_20261215.pdf");
    // The closure is a named local because a lambda coroutine reaches its captures through the
    // closure object. It and everything it captures must stay alive until done is true, or the
    // resumed coroutine would touch dead objects.
    auto run = [&]() -> QCoro::Task<void> {
        co_await sheet.share(bytes, name);
        done = true;
    };
    run();
    // No wait is needed here: a QCoro task starts at once, so the save request has already been
    // made when run() returns.
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(dialogs.requests.first().kind, QStringLiteral("save"));
    QCOMPARE(dialogs.requests.first().proposedName, QStringLiteral("RegionwiseDirectory_20261215.pdf"));
    QCOMPARE(dialogs.requests.first().extensions, QStringList{QStringLiteral("pdf")});

    // The file is on disk before the offer to open it appears; sharing completes only after the answer.
    QTRY_VERIFY(ModalDialog::topOpen(&w.window));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("%PDF-1.7 test"));
    QVERIFY(!done);
    // Both rows follow the same path up to this button. Confirm must pass the saved path to the
    // opener once, while cancel must leave the list empty; in both cases the share then completes.
    auto* button
        = ModalDialog::topOpen(&w.window)->findChild<QAbstractButton*>(open ? "dialogConfirm" : "dialogCancel");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(done);
    QCOMPARE(opened, open ? QStringList{path} : QStringList());
}

void TestQtPlatform::savedDialogKeepsBothEndsOfALongNameAndFolder()
{
    Window w;
    // Narrows the window from 800 to 480 pixels so that neither the name nor the folder fits on
    // one line and both have to be shortened.
    w.window.resize(480, 600);
    const QString folder = QStringLiteral("/home/office/Documents/Parish office/Directories of the year/December");
    const QString name = QStringLiteral("St_Mary_and_St_Joseph_Parish_Council_RegionwiseDirectory_20261215.pdf");
    FakeFileDialogs dialogs;
    QtShareSheet sheet(dialogs);
    sheet.setOpener([](const QString&) { return true; });
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        // Goes straight to the offer, without a save, so the long path need not exist on disk.
        co_await sheet.offerToOpen(folder + u'/' + name);
        done = true;
    };
    run();
    QTRY_VERIFY(ModalDialog::topOpen(&w.window));
    ModalDialog* dialog = ModalDialog::topOpen(&w.window);
    QCOMPARE(dialog->title(), QStringLiteral("Saved"));
    QVERIFY(dialog->card()->geometry().right() <= w.window.width());

    // One line each, their middle given up: the start and the extension of the name, the start
    // and the last folder of the path stay readable, and the whole of each is the tool tip.
    const QList<std::pair<const char*, QString>> lines = {{"savedFileName", name}, {"savedFolder", folder}};
    for (const auto& [objectName, full] : lines) {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(objectName));
        QVERIFY2(label, objectName);
        // Retried because the shortened text depends on the width the layout gives the label,
        // which may settle only after the dialog opens. U+2026 is the ellipsis character.
        QTRY_VERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(!label->wordWrap());
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        QVERIFY(label->geometry().right() <= dialog->card()->contentsRect().right());
        // For the name these two checks compare "St_Mar" and ".pdf"; for the folder, "/home/" and
        // "mber" from December.
        QCOMPARE(label->text().left(6), full.left(6));
        QCOMPARE(label->text().right(4), full.right(4));
        QCOMPARE(label->toolTip(), full);
    }
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("dialogCancel"), Qt::LeftButton);
    QTRY_VERIFY(done);
}

void TestQtPlatform::fileDialogOpensWideEnoughForItsColumns()
{
    Window w;
    // Uses the real dialogs instead of the fake, because the size of the actual QFileDialog is
    // what is measured.
    QtFileDialogs dialogs;
    bool done = false;
    const QString title = QStringLiteral("Save PDF");
    const QString name = QStringLiteral("Directory.pdf");
    const QStringList extensions = {QStringLiteral("pdf")};
    auto run = [&]() -> QCoro::Task<void> {
        co_await dialogs.saveFile(title, name, extensions);
        done = true;
    };
    run();
    QFileDialog* fileDialog = nullptr;
    // The assignment is evaluated again on each retry, so the pointer stays null until a modal
    // QFileDialog is active and then keeps that dialog for the checks below.
    QTRY_VERIFY((fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
    const QSize available = fileDialog->screen()->availableGeometry().size();
    // The bound shrinks with the screen: 1920 available pixels demand at least 800, while 800
    // available pixels demand only 760.
    QVERIFY2(
        fileDialog->width() >= std::min(800, available.width() - 40), qPrintable(QString::number(fileDialog->width())));
    QVERIFY(fileDialog->width() <= available.width());
    QVERIFY(fileDialog->height() <= available.height());
    // Rejecting lets saveFile finish. The wait after it matters because the coroutine still has to
    // write to done, a local of this function.
    fileDialog->reject();
    QTRY_VERIFY(done);
}

void TestQtPlatform::shareCancelledAtSaveDialogWritesNothing()
{
    Window w;
    FakeFileDialogs dialogs; // no answer queued: the person cancels
    QtShareSheet sheet(dialogs);
    const QByteArray bytes("x");
    const QString name = QStringLiteral("MemberDirectory_20261215.pdf");
    // Waiting directly works because a cancelled save opens no dialog that would need a click; the
    // check below confirms that no offer to open follows.
    Kinfolio::waitFor(sheet.share(bytes, name));
    QCOMPARE(dialogs.requests.size(), 1);
    QVERIFY(!ModalDialog::topOpen(&w.window));
}

void TestQtPlatform::shareIntoMissingFolderFailsAndLeavesNoFile()
{
    Window w;
    QTemporaryDir dir;
    // The temporary folder exists but "missing/folder" below it does not, so the file cannot be
    // created there.
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.pdf"));
    FakeFileDialogs dialogs;
    dialogs.answers.append(path);
    QtShareSheet sheet(dialogs);
    bool failed = false;
    try {
        const QByteArray bytes("x");
        const QString name = QStringLiteral("out.pdf");
        // An exception thrown inside the coroutine comes out of waitFor, so it can be caught here.
        // The test passes only if the message also names the file.
        Kinfolio::waitFor(sheet.share(bytes, name));
    } catch (const KinfolioError& e) {
        failed = e.message().contains(QStringLiteral("out.pdf"));
    }
    QVERIFY(failed);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!ModalDialog::topOpen(&w.window));
}

void TestQtPlatform::imagePickerReadsChosenFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The encoded bytes are read back from disk because the picker must return the file's content
    // unchanged, not a decoded or re-encoded picture.
    const QByteArray bytes = file.readAll();

    FakeFileDialogs dialogs;
    // One answer for each of the three picks below, used in order: a real file, a cancel, and a
    // path that was never created. Both of the latter must give an empty optional instead of an
    // error.
    dialogs.answers = {path, std::nullopt, dir.filePath(QStringLiteral("gone.png"))};
    QtImagePicker picker(dialogs);
    QCOMPARE(Kinfolio::waitFor(picker.pickImage()), std::optional<QByteArray>(bytes));
    QCOMPARE(dialogs.requests.first().kind, QStringLiteral("open"));
    QVERIFY(dialogs.requests.first().extensions.contains(QStringLiteral("jpg")));
    QCOMPARE(Kinfolio::waitFor(picker.pickImage()), std::nullopt); // cancelled
    QCOMPARE(Kinfolio::waitFor(picker.pickImage()), std::nullopt); // unreadable file
}

void TestQtPlatform::datePickerAnswers_data()
{
    QTest::addColumn<QDate>("initial");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("shownFirst");
    // Rows must spell out std::optional<QDate>, even for a plain date, because Qt Test checks the
    // type of each value against its column at run time.
    QTest::addColumn<std::optional<QDate>>("answer");
    const QDate earliest(1900, 1, 1);
    const QDate latest(2026, 12, 15);
    Q_UNUSED(earliest);
    QTest::newRow("OK keeps the initial date")
        << QDate(1980, 5, 17) << "ok" << QDate(1980, 5, 17) << std::optional<QDate>(QDate(1980, 5, 17));
    // An initial date past the end of the range is pulled back: 1 January 2030 is shown, and
    // answered, as 15 December 2026.
    QTest::newRow("initial after the latest starts at the latest")
        << QDate(2030, 1, 1) << "ok" << latest << std::optional<QDate>(latest);
    QTest::newRow("Cancel answers nothing")
        << QDate(1980, 5, 17) << "cancel" << QDate(1980, 5, 17) << std::optional<QDate>();
    QTest::newRow("click outside answers nothing")
        << QDate(1980, 5, 17) << "outside" << QDate(1980, 5, 17) << std::optional<QDate>();
}

void TestQtPlatform::datePickerDimsTheDaysOfOtherMonths_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestQtPlatform::datePickerDimsTheDaysOfOtherMonths()
{
    QFETCH(bool, dark);
    // The theme is applied before the picker opens, so the calendar is built with the colours
    // under test.
    Theme::apply(Theme::forDarkMode(dark));
    // A failing check returns from the function early; the guard still puts the light theme back,
    // so later tests don't inherit the dark one.
    const auto restore = qScopeGuard([] { Theme::apply(Theme::light()); });
    Window w;
    QtDatePicker picker;
    auto run = [&]() -> QCoro::Task<void> {
        co_await picker.pickDate(QDate(1962, 7, 11), QDate(1900, 1, 1), QDate(2026, 12, 15));
    };
    run();
    QTRY_VERIFY(ModalDialog::topOpen(&w.window));
    ModalDialog* dialog = ModalDialog::topOpen(&w.window);
    auto* view = dialog->findChild<QCalendarWidget*>()->findChild<QAbstractItemView*>();
    QAbstractItemModel* model = view->model();
    // July 1962 starts on a Sunday: the first row of days is 24 to 30 June, the last ends on 4 August.
    const auto colourOf = [&](int row, int column) {
        return model->data(model->index(row, column), Qt::ForegroundRole).value<QColor>();
    };
    // The model may carry the weekday names in its first row. Such a name converts to 0, so the
    // days start at row 1; a number there means they start at row 0.
    const int firstRow = model->data(model->index(0, 0)).toString().toInt() > 0 ? 0 : 1;
    QCOMPARE(model->data(model->index(firstRow, 1)).toString(), QStringLiteral("25"));
    QCOMPARE(model->data(model->index(firstRow + 1, 1)).toString(), QStringLiteral("2"));
    const QColor june = colourOf(firstRow, 1);
    const QColor july = colourOf(firstRow + 1, 1);
    // Five rows below the June row the week runs 29, 30, 31 July, then 1 August in column 3.
    const QColor august = colourOf(firstRow + 5, 3);
    QCOMPARE(model->data(model->index(firstRow + 5, 3)).toString(), QStringLiteral("1"));
    const QColor surface = Theme::current().surface;
    QCOMPARE(june, Theme::current().otherMonthText);
    QCOMPARE(august, Theme::current().otherMonthText);
    // Dimmed days must differ clearly from the current month, not just slightly: their contrast
    // with the surface has to be more than 3 lower.
    QVERIFY(contrastRatio(june, surface) < contrastRatio(july, surface) - 3);
    dialog->reject();
}

void TestQtPlatform::datePickerAnswers()
{
    QFETCH(QDate, initial);
    QFETCH(QString, how);
    QFETCH(QDate, shownFirst);
    QFETCH(std::optional<QDate>, answer);
    Window w;
    QtDatePicker picker;
    // The outer optional tells whether the coroutine has finished, the inner one holds the answer.
    // After a cancel the outer has a value and the inner is empty, which a single optional could
    // not tell from still waiting.
    std::optional<std::optional<QDate>> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await picker.pickDate(initial, QDate(1900, 1, 1), QDate(2026, 12, 15));
    };
    run();
    QTRY_VERIFY(ModalDialog::topOpen(&w.window));
    ModalDialog* dialog = ModalDialog::topOpen(&w.window);
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    QCOMPARE(calendar->selectedDate(), shownFirst);
    QCOMPARE(calendar->maximumDate(), QDate(2026, 12, 15));
    // The remaining case clicks the dialog itself at (3, 3), near its corner and away from the
    // card in the middle, which counts as a click outside.
    if (how == QLatin1String("ok"))
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("dialogConfirm"), Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("dialogCancel"), Qt::LeftButton);
    else
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, answer);
}

void TestQtPlatform::datePickerTypedYearMovesTheGridBeforeTheClick()
{
    // A year typed in the box moves the grid at once, while the box still has the focus: the click on
    // a day that follows lands on that day of the typed year, and Enter in the box only commits it.
    Window w;
    QtDatePicker picker;
    std::optional<std::optional<QDate>> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await picker.pickDate(QDate(1990, 1, 1), QDate(1900, 1, 1), QDate(2026, 12, 15));
    };
    run();
    QTRY_VERIFY(ModalDialog::topOpen(&w.window));
    ModalDialog* dialog = ModalDialog::topOpen(&w.window);
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    auto* year = dialog->findChild<QSpinBox*>(QStringLiteral("datePickerYear"));
    QCOMPARE(year->value(), 1990);
    year->setFocus();
    // Selecting the text makes the typed digits replace 1990 instead of being added to it.
    year->selectAll();
    QTest::keyClicks(year, QStringLiteral("1965"));
    QCOMPARE(calendar->yearShown(), 1965);
    QCOMPARE(calendar->selectedDate(), QDate(1965, 1, 1));
    QTest::keyClick(year, Qt::Key_Return);
    // Enter must not reach the confirm button: the dialog stays open and no answer has been given
    // yet.
    QVERIFY(dialog->isOpen());
    QVERIFY(!result.has_value());

    auto* grid = calendar->findChild<QTableView*>();
    // The 15th is a good target because it appears only once in the grid. Low and high day numbers
    // can also belong to the neighbouring months shown around this one.
    QModelIndex day15;
    for (int row = 0; row < grid->model()->rowCount() && !day15.isValid(); ++row) {
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            const QModelIndex index = grid->model()->index(row, column);
            if (index.data().toString() == QLatin1String("15"))
                day15 = index;
        }
    }
    QVERIFY(day15.isValid());
    // Item views receive mouse events on their viewport, and visualRect is in viewport
    // coordinates, so the click goes there and not to the view.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(day15).center());
    QCOMPARE(calendar->selectedDate(), QDate(1965, 1, 15));
    QVERIFY(dialog->isOpen());
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("dialogConfirm"), Qt::LeftButton);
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, std::optional<QDate>(QDate(1965, 1, 15)));
}

void TestQtPlatform::datePickerMonthStepsKeepTheDayWithinRange_data()
{
    QTest::addColumn<QDate>("initial");
    QTest::addColumn<QString>("steps"); // '>' next month, '<' previous month, 'm' + digit: month n (1-9)
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("31 January to February of a leap year") << QDate(1980, 1, 31) << ">" << QDate(1980, 2, 29) << true;
    // The day is not remembered across steps: 31 January becomes 29 February, and going back gives
    // 29 January, not the 31st.
    QTest::newRow("and back keeps the 29th") << QDate(1980, 1, 31) << "><" << QDate(1980, 1, 29) << true;
    QTest::newRow("month list") << QDate(1980, 1, 31) << "m4" << QDate(1980, 4, 30) << true;
    // 20 December would lie past the latest date, so the day drops to the 15th. No later month is
    // in range, hence the disabled next button.
    QTest::newRow("the last month stops at the latest day")
        << QDate(2026, 11, 20) << ">" << QDate(2026, 12, 15) << false;
    QTest::newRow("the first month stops at the earliest day") << QDate(1900, 2, 1) << "<" << QDate(1900, 1, 1) << true;
}

void TestQtPlatform::datePickerMonthStepsKeepTheDayWithinRange()
{
    QFETCH(QDate, initial);
    QFETCH(QString, steps);
    QFETCH(QDate, chosen);
    QFETCH(bool, nextEnabled);
    Window w;
    QtDatePicker picker;
    std::optional<std::optional<QDate>> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await picker.pickDate(initial, QDate(1900, 1, 1), QDate(2026, 12, 15));
    };
    run();
    QTRY_VERIFY(ModalDialog::topOpen(&w.window));
    ModalDialog* dialog = ModalDialog::topOpen(&w.window);
    auto* next = dialog->findChild<QToolButton*>(QStringLiteral("datePickerNext"));
    auto* previous = dialog->findChild<QToolButton*>(QStringLiteral("datePickerPrevious"));
    auto* month = dialog->findChild<QComboBox*>(QStringLiteral("datePickerMonth"));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == u'>') {
            QTest::mouseClick(next, Qt::LeftButton);
        } else if (steps.at(i) == u'<') {
            QTest::mouseClick(previous, Qt::LeftButton);
        } else {
            // Steps over the 'm' to its digit and turns the month into a zero-based index: "m4"
            // gives index 3, April.
            const int index = steps.at(++i).digitValue() - 1;
            month->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user,
            // so the test emits it to imitate picking from the list.
            Q_EMIT month->activated(index);
        }
    }
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    QCOMPARE(calendar->selectedDate(), chosen);
    QCOMPARE(calendar->yearShown(), chosen.year());
    QCOMPARE(calendar->monthShown(), chosen.month());
    // The expected name is English whatever the system locale is.
    QCOMPARE(month->currentText(), QLocale(QLocale::English).standaloneMonthName(chosen.month()));
    QCOMPARE(dialog->findChild<QSpinBox*>(QStringLiteral("datePickerYear"))->value(), chosen.year());
    QCOMPARE(next->isEnabled(), nextEnabled);
    // Closes the dialog so that the coroutine finishes while result, which it writes by reference,
    // still exists.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(result.has_value());
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is declared in this source file, not in a header.
QTEST_MAIN(TestQtPlatform)
#include "tst_qt_platform.moc"
