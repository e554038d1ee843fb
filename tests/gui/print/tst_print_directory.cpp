#include "core/directory/pdf_probe.h"
#include "gui/gui_test_support.h"
#include "screens/print_directory_screen.h"
#include "services/directory/directory_rules.h"
#include "utils/kinfolio_error.h"
#include "utils/wait_for.h"
#include "widgets/busy_overlay.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPromise>
#include <QtTest>

namespace {

/// A save dialog that stays open until the test releases it, so a generation can be caught midway.
class GatedFileDialogs : public FileDialogs
{
public:
    // Counts the save requests. A test that sees 1 knows that the generation has reached the
    // dialog and is waiting there.
    int asked = 0;
    // Read after the gate opens. Left unset, it means that the dialog was cancelled.
    std::optional<QString> answer;

    // The promise is started here and stays unfinished until release(), so a saveFile() call made
    // before then suspends.
    GatedFileDialogs() { m_gate.start(); }
    // Resumes the waiting saveFile(). The gate does not close again, so later calls on the same
    // object would go straight through.
    void release() { m_gate.finish(); }

    QCoro::Task<std::optional<QString>> saveFile(QString, QString, QStringList) override
    {
        ++asked;
        // Kept in a named local, so the future lives in the coroutine's frame for as long as it is
        // suspended.
        QFuture<void> gate = m_gate.future();
        co_await gate;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> openFile(QString, QStringList) override { co_return std::nullopt; }

private:
    QPromise<void> m_gate;
};

class FailingShareSheet : public ShareSheet
{
public:
    QCoro::Task<void> share(QByteArray, QString) override
    {
        throw KinfolioError(QStringLiteral("the disk is full"));
        // Never reached, but it makes this function a coroutine. The exception is therefore kept
        // in the task and comes out where the task is awaited, as from a real asynchronous
        // failure; without this line it would be thrown by the call itself.
        co_return;
    }
};

// Gives null when no button has this name; click() checks for that before using it.
QAbstractButton* button(Screen* screen, const char* name)
{
    return screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

void click(Screen* screen, const char* name)
{
    QAbstractButton* b = button(screen, name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The two PDF and two HTML buttons of the directory itself; the supplement button is not among
// them.
const char* const s_allButtons[] = {"wholePdfButton", "regionwisePdfButton", "wholeHtmlButton", "regionwiseHtmlButton"};

} // namespace

class TestPrintDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }
    // Runs after each test function and data row, even a failed one, so a date fixed by one test
    // does not leak into the next.
    void cleanup() { DirectoryClock::setOverride({}); }

    void noteFollowsTheDatabaseMode_data()
    {
        QTest::addColumn<QVariant>("storedMode");
        QTest::addColumn<bool>("noteShown");
        QTest::newRow("sample") << QVariant(QStringLiteral("sample")) << true;
        QTest::newRow("actual") << QVariant(QStringLiteral("actual")) << false;
        // An invalid QVariant stands for "no such key". The expected result is the same as for
        // "sample", so that is the mode a new installation starts in.
        QTest::newRow("not stored yet") << QVariant() << true;
    }

    void noteFollowsTheDatabaseMode()
    {
        QFETCH(QVariant, storedMode);
        QFETCH(bool, noteShown);
        GuiTest::Harness h([&](MemoryPreferenceStore& s) {
            // The key is left out altogether, since storing an invalid value would not be the same
            // as having none.
            if (storedMode.isValid())
                s.values[QStringLiteral("db_mode")] = storedMode;
        });
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        auto* note = screen->findChild<Notice*>(QStringLiteral("sampleNote"));
        QVERIFY(note);
        QTRY_COMPARE(note->isVisible(), noteShown);
        QCOMPARE(note->text(), QStringLiteral("This preview uses fictitious demo data."));
        // Switching the mode while the screen is open updates it.
        Kinfolio::waitFor(h.state->dbMode().setMode(noteShown ? DbMode::actual : DbMode::sample));
        QTRY_COMPARE(note->isVisible(), !noteShown);
    }

    void htmlIsSavedAndReportedWithItsFullPath_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("proposed");
        // The proposed name starts with the organisation's name, its spaces turned into
        // underscores, and ends with the fixed date.
        QTest::newRow("whole") << "wholeHtmlButton"
                               << "St_Mary_Parish_Directory_20260305.html";
        QTest::newRow("regionwise") << "regionwiseHtmlButton"
                                    << "St_Mary_Parish_RegionwiseDirectory_20260305.html";
    }

    void htmlIsSavedAndReportedWithItsFullPath()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, proposed);
        DirectoryClock::setOverride([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
        GuiTest::Harness h(
            [](MemoryPreferenceStore& s) { s.values[QStringLiteral("org_name")] = QStringLiteral("St Mary Parish"); });
        QTemporaryDir out;
        // The answer has no extension on purpose: the screen must save to "parish.html" and report
        // that full path.
        h.fakes.fileDialogs.answers = {out.filePath(QStringLiteral("parish"))};
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("orgNameLabel"))->text(), QStringLiteral("St Mary Parish"));

        click(screen, qPrintable(buttonName));
        const QString saved = out.filePath(QStringLiteral("parish.html"));
        QTRY_VERIFY(h.window->messageBar().isShowing());
        QCOMPARE(h.window->messageBar().text(), QStringLiteral("Saved: ") + saved);
        QCOMPARE(h.window->messageBar().kind(), MessageBar::Kind::Success);
        QVERIFY(QFile::exists(saved));
        QCOMPARE(h.fakes.fileDialogs.requests.size(), 1);
        // The name offered in the dialog is checked apart from the saved one, because the answer
        // above replaces it.
        QCOMPARE(h.fakes.fileDialogs.requests.first().proposedName, proposed);
        QTRY_VERIFY(!screen->isBusy());
    }

    void pdfGoesToTheShareSheetWithoutMessage_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("whole") << "wholePdfButton"
                               << "MemberDirectory_20260305.pdf";
        QTest::newRow("regionwise") << "regionwisePdfButton"
                                    << "RegionwiseDirectory_20260305.pdf";
    }

    void pdfGoesToTheShareSheetWithoutMessage()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, fileName);
        DirectoryClock::setOverride([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
        GuiTest::Harness h;
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        click(screen, qPrintable(buttonName));
        // Waits longer than the QTRY default because a whole PDF is laid out first.
        QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 1, 30000);
        QCOMPARE(h.fakes.shareSheet.shared.first().fileName, fileName);
        // PDF files begin with this signature, so the check shows that real output was handed over
        // and not an empty or HTML buffer.
        QVERIFY(h.fakes.shareSheet.shared.first().bytes.startsWith("%PDF"));
        QTRY_VERIFY(!screen->isBusy());
        // Sharing gives its own feedback, so unlike a saved HTML file a PDF must leave the message
        // bar hidden.
        QVERIFY(!h.window->messageBar().isShowing());
    }

    void cancellingTheSaveDialogShowsNothing()
    {
        GuiTest::Harness h; // the fake dialog has no answer: cancelled
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        // Created before the click so that an early signal is counted too.
        QSignalSpy finished(screen, &Screen::operationFinished);
        click(screen, "regionwiseHtmlButton");
        QTRY_COMPARE(h.fakes.fileDialogs.requests.size(), 1);
        // wait() returns true just for a signal that arrives after it is called. If the operation
        // has already finished, the count answers first and the test does not sit out the timeout.
        QVERIFY(finished.count() > 0 || finished.wait());
        QVERIFY(!screen->isBusy());
        for (const char* name : s_allButtons)
            QVERIFY(button(screen, name)->isEnabled());
        QVERIFY(!h.window->messageBar().isShowing());
    }

    void secondPressWhileBusyDoesNothing()
    {
        GuiTest::Harness h;
        GatedFileDialogs dialogs;
        QTemporaryDir out;
        dialogs.answer = out.filePath(QStringLiteral("first"));
        // Must be in place before the click; from here on the harness's own fake dialogs see no
        // requests.
        h.context().platform.fileDialogs = &dialogs;
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));

        click(screen, "wholeHtmlButton");
        // From here the generation is suspended inside saveFile(), which gives the checks below a
        // steady busy state.
        QTRY_COMPARE(dialogs.asked, 1);
        QVERIFY(screen->isBusy());
        auto* overlay = screen->findChild<BusyOverlay*>();
        QVERIFY(overlay && overlay->isBusy());
        QCOMPARE(overlay->label(), QStringLiteral("Generating web page\u2026"));
        for (const char* name : s_allButtons) {
            QVERIFY2(!button(screen, name)->isEnabled(), name);
            // A disabled button ignores the mouse, so these clicks must change nothing; the
            // counters below confirm it.
            click(screen, name);
        }
        // Even a press that reaches the screen some other way starts nothing: it is over at once.
        QCoro::Task<void> second = screen->generate(PrintDirectoryScreen::Output::RegionwisePdf);
        QCoro::Task<void> third = screen->generate(PrintDirectoryScreen::Output::RegionwiseHtml);
        // Checked without running the event loop in between: a refused call has to be finished by
        // the time it returns.
        QVERIFY(second.isReady());
        QVERIFY(third.isReady());
        // Still the first request alone, so neither the clicks nor the direct calls reached the
        // dialog.
        QCOMPARE(dialogs.asked, 1);
        QVERIFY(h.fakes.shareSheet.shared.isEmpty());

        dialogs.release();
        QTRY_VERIFY(!screen->isBusy());
        // The first generation survives the extra presses and saves under its own answer, "first"
        // plus the extension.
        QCOMPARE(h.window->messageBar().text(), QStringLiteral("Saved: ") + out.filePath(QStringLiteral("first.html")));
        for (const char* name : s_allButtons)
            QVERIFY(button(screen, name)->isEnabled());
    }

    void failuresShowOneErrorText_data()
    {
        // Both rows expect the same opening words, whichever output failed; the rest of the text
        // tells the cause.
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("HTML file cannot be written") << "wholeHtmlButton"
                                                     << "Error generating PDF: Could not save ";
        QTest::newRow("PDF cannot be handed on") << "regionwisePdfButton"
                                                 << "Error generating PDF: the disk is full";
    }

    void failuresShowOneErrorText()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, expectedStart);
        GuiTest::Harness h;
        FailingShareSheet failingShare;
        // Affects the PDF row. The HTML row does not share anything and fails on its path.
        h.context().platform.shareSheet = &failingShare;
        QTemporaryDir out;
        // The parent folders do not exist, so the file cannot be created there.
        h.fakes.fileDialogs.answers = {out.filePath(QStringLiteral("no/such/folder/dir"))};
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));

        click(screen, qPrintable(buttonName));
        QTRY_VERIFY_WITH_TIMEOUT(h.window->messageBar().isShowing(), 30000);
        QVERIFY2(h.window->messageBar().text().startsWith(expectedStart), qPrintable(h.window->messageBar().text()));
        QCOMPARE(h.window->messageBar().kind(), MessageBar::Kind::Error);
        QTRY_VERIFY(!screen->isBusy());
        // A failure must release the busy lock as a success does, or the user could not try again.
        QVERIFY(button(screen, "wholePdfButton")->isEnabled());
    }

    void leavingDuringGenerationShowsNothingAfterwards()
    {
        GuiTest::Harness h;
        GatedFileDialogs dialogs;
        QTemporaryDir out;
        dialogs.answer = out.filePath(QStringLiteral("late"));
        h.context().platform.fileDialogs = &dialogs;
        // The QPointer turns null when the screen is destroyed, which is how the test sees that it
        // is gone.
        QPointer<PrintDirectoryScreen> screen = h.push(new PrintDirectoryScreen(h.context()));

        // Called directly, not through a click, so that the test holds the task and can ask for
        // its state after the screen has been deleted.
        QCoro::Task<void> generation = screen->generate(PrintDirectoryScreen::Output::RegionwiseHtml);
        QTRY_COMPARE(dialogs.asked, 1);
        QVERIFY(h.navigator().back());
        // The screen has to be gone before the gate opens; otherwise the generation would resume
        // with its screen still alive and the case would not be tested.
        QTRY_VERIFY(!screen);

        dialogs.release();
        // The generation still goes to its end...
        QTRY_VERIFY(generation.isReady());
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("late.html"))));
        // ...but says nothing, since the person is elsewhere.
        QVERIFY(!h.window->messageBar().isShowing());
    }

    void printFormatIsRememberedPerOutputAndApplied()
    {
        // Stores a paper for the regionwise directory alone, so the whole directory shows its
        // default, A4.
        GuiTest::Harness h([](MemoryPreferenceStore& s) {
            s.values[QStringLiteral("pdf_regionwise_paper")] = QStringLiteral("letter");
        });
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        auto* wholePaper = screen->findChild<DropDownField*>(QStringLiteral("wholePdfPaper"));
        auto* regionwisePaper = screen->findChild<DropDownField*>(QStringLiteral("regionwisePdfPaper"));
        QVERIFY(wholePaper && regionwisePaper);
        QCOMPARE(wholePaper->currentText(), QStringLiteral("A4"));
        QCOMPARE(regionwisePaper->currentText(), QStringLiteral("Letter"));

        click(screen, "wholePdfBooklet");
        QTRY_COMPARE(h.store->values.value(QStringLiteral("pdf_whole_booklet")), QVariant(true));
        // Ticking the booklet box also writes the paper, though nobody touched it, while the
        // regionwise booklet key stays absent.
        QCOMPARE(h.store->values.value(QStringLiteral("pdf_whole_paper")), QVariant(QStringLiteral("a4")));
        QVERIFY(!h.store->values.contains(QStringLiteral("pdf_regionwise_booklet")));

        // Each directory is made in its own format: an A4 booklet, Letter pages.
        QTemporaryDir dir;
        // Same order as the buttons below. A4 is 595.28 x 841.89 points, so the booklet is
        // expected on A4 turned sideways; Letter stays upright.
        const QString sizes[] = {QStringLiteral("841.89 x 595.28 pts"), QStringLiteral("612 x 792 pts")};
        const char* const buttons[] = {"wholePdfButton", "regionwisePdfButton"};
        for (int i = 0; i < 2; ++i) {
            // Without this the second round would find the first PDF and pass its wait too early.
            h.fakes.shareSheet.shared.clear();
            click(screen, buttons[i]);
            QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 1, 30000);
            QTRY_VERIFY(!screen->isBusy());
            // The index gives each round its own file, 0.pdf and 1.pdf.
            const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(i));
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(h.fakes.shareSheet.shared.first().bytes);
            file.close();
            QVERIFY2(PdfProbe::run("pdfinfo", {pdf}).contains(sizes[i]), buttons[i]);
        }

        // A new screen (as on the next run) shows what was chosen.
        auto* again = h.push(new PrintDirectoryScreen(h.context()));
        QVERIFY(again->findChild<QAbstractButton*>(QStringLiteral("wholePdfBooklet"))->isChecked());
        QVERIFY(!again->findChild<QAbstractButton*>(QStringLiteral("regionwisePdfBooklet"))->isChecked());
        // Large print was never chosen, so remembering the booklet must not switch it on.
        QVERIFY(!again->findChild<QAbstractButton*>(QStringLiteral("wholePdfLargePrint"))->isChecked());
        QCOMPARE(again->findChild<DropDownField*>(QStringLiteral("regionwisePdfPaper"))->currentText(),
            QStringLiteral("Letter"));
    }

    void supplementFollowsTheLastPrintedDirectory()
    {
        DirectoryClock::setOverride([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
        GuiTest::Harness h;
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        // Before any directory was printed there is nothing to supplement.
        click(screen, "supplementPdfButton");
        QTRY_VERIFY(h.window->messageBar().isShowing());
        QCOMPARE(h.window->messageBar().kind(), MessageBar::Kind::Error);
        QVERIFY(h.fakes.shareSheet.shared.isEmpty());
        // The buttons are disabled while the screen is busy, so the next click would be lost
        // without this wait.
        QTRY_VERIFY(!screen->isBusy());

        // Printing the whole directory gives the supplement something to compare with; the same
        // button that failed above must now succeed.
        click(screen, "wholePdfButton");
        QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 1, 30000);
        QTRY_VERIFY(!screen->isBusy());
        click(screen, "supplementPdfButton");
        // The list is not cleared in between, so 2 means the directory followed by the supplement,
        // and last() is the supplement.
        QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 2, 30000);
        QCOMPARE(h.fakes.shareSheet.shared.last().fileName, QStringLiteral("Supplement_20260305.pdf"));
        QTRY_VERIFY(!screen->isBusy());
    }
};

QTEST_MAIN(TestPrintDirectory)
#include "tst_print_directory.moc"
