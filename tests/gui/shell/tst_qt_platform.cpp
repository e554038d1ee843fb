#include "gui/gui_test_support.h"
#include "platform/qt_date_picker.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_image_picker.h"
#include "platform/qt_share_sheet.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"

#include <QCalendarWidget>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

class TestQtPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void fileDialogFilterNamesEachExtension_data();
    void fileDialogFilterNamesEachExtension();
    void shareSavesUnderChosenPathThenOffersToOpen_data();
    void shareSavesUnderChosenPathThenOffersToOpen();
    void shareCancelledAtSaveDialogWritesNothing();
    void shareIntoMissingFolderFailsAndLeavesNoFile();
    void imagePickerReadsChosenFile();
    void datePickerAnswers_data();
    void datePickerAnswers();

private:
    struct Window
    {
        QMainWindow window;
        Window()
        {
            window.setCentralWidget(new QWidget);
            window.resize(800, 600);
            window.show();
            QApplication::setActiveWindow(&window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    };
};

void TestQtPlatform::fileDialogFilterNamesEachExtension_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QString>("filter");
    QTest::newRow("pdf") << QStringList{"pdf"} << "PDF document (*.pdf)";
    QTest::newRow("workbook") << QStringList{"xlsx"} << "Excel workbook (*.xlsx)";
    QTest::newRow("two kinds") << QStringList{"html", "txt"} << "Web page (*.html);;TXT file (*.txt)";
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
    dialogs.answers.append(path);
    QtShareSheet sheet(dialogs);
    QStringList opened;
    sheet.setOpener([&](const QString& p) {
        opened.append(p);
        return true;
    });

    bool done = false;
    const QByteArray bytes("%PDF-1.7 test");
    const QString name = QStringLiteral("RegionwiseDirectory_20261215.pdf");
    auto run = [&]() -> QCoro::Task<void> {
        co_await sheet.share(bytes, name);
        done = true;
    };
    run();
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
    auto* button
        = ModalDialog::topOpen(&w.window)->findChild<QAbstractButton*>(open ? "dialogConfirm" : "dialogCancel");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(done);
    QCOMPARE(opened, open ? QStringList{path} : QStringList());
}

void TestQtPlatform::shareCancelledAtSaveDialogWritesNothing()
{
    Window w;
    FakeFileDialogs dialogs; // no answer queued: the person cancels
    QtShareSheet sheet(dialogs);
    const QByteArray bytes("x");
    const QString name = QStringLiteral("MemberDirectory_20261215.pdf");
    Kinfolio::waitFor(sheet.share(bytes, name));
    QCOMPARE(dialogs.requests.size(), 1);
    QVERIFY(!ModalDialog::topOpen(&w.window));
}

void TestQtPlatform::shareIntoMissingFolderFailsAndLeavesNoFile()
{
    Window w;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.pdf"));
    FakeFileDialogs dialogs;
    dialogs.answers.append(path);
    QtShareSheet sheet(dialogs);
    bool failed = false;
    try {
        const QByteArray bytes("x");
        const QString name = QStringLiteral("out.pdf");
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
    const QByteArray bytes = file.readAll();

    FakeFileDialogs dialogs;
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
    QTest::addColumn<std::optional<QDate>>("answer");
    const QDate earliest(1900, 1, 1);
    const QDate latest(2026, 12, 15);
    Q_UNUSED(earliest);
    QTest::newRow("OK keeps the initial date")
        << QDate(1980, 5, 17) << "ok" << QDate(1980, 5, 17) << std::optional<QDate>(QDate(1980, 5, 17));
    QTest::newRow("initial after the latest starts at the latest")
        << QDate(2030, 1, 1) << "ok" << latest << std::optional<QDate>(latest);
    QTest::newRow("Cancel answers nothing")
        << QDate(1980, 5, 17) << "cancel" << QDate(1980, 5, 17) << std::optional<QDate>();
    QTest::newRow("click outside answers nothing")
        << QDate(1980, 5, 17) << "outside" << QDate(1980, 5, 17) << std::optional<QDate>();
}

void TestQtPlatform::datePickerAnswers()
{
    QFETCH(QDate, initial);
    QFETCH(QString, how);
    QFETCH(QDate, shownFirst);
    QFETCH(std::optional<QDate>, answer);
    Window w;
    QtDatePicker picker;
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
    if (how == QLatin1String("ok"))
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("dialogConfirm"), Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("dialogCancel"), Qt::LeftButton);
    else
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, answer);
}

QTEST_MAIN(TestQtPlatform)
#include "tst_qt_platform.moc"
