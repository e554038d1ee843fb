/*
 * Makes proof sheets and birthday lists through the print screen's dialogs and checks the PDFs
 * that reach the fake share sheet. Each test seeds the preference store, pushes the screen, clicks
 * a button, answers the dialog and waits for the shared bytes. Those bytes are written to a
 * temporary file so that PDF tools can read back their text or page details. The clock is fixed
 * for the whole class, because file names and the "Printed" line contain the date.
 */
#include "core/directory/pdf_probe.h"
#include "gui/gui_test_support.h"
#include "screens/member_address_field.h"
#include "screens/print_directory_screen.h"
#include "services/directory/directory_rules.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// The button's object name doubles as the failure message, so a renamed button is easy to spot.
void click(Screen* screen, const char* name)
{
    auto* b = screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

/// Runs `probe` on a shared PDF written to a file of its own.
template <typename Probe> QString probed(const QByteArray& pdf, Probe probe)
{
    // The folder and the file in it are removed when this function returns, so the probe must
    // return its findings and not the path. If the file cannot be opened the result is an empty
    // string, which then fails the caller's text checks.
    QTemporaryDir dir;
    QFile file(dir.filePath("shared.pdf"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    // Closing flushes the buffered bytes to disk before the probe opens the same path.
    file.close();
    return probe(file.fileName());
}

/// The text of a shared PDF as a reader sees it.
QString textOf(const QByteArray& pdf)
{
    // Pages are joined and each run of white space becomes one space, so an expected sentence
    // matches even where the layout breaks it over lines.
    return probed(pdf, [](const QString& path) { return PdfProbe::pageTexts(path).join(u' ').simplified(); });
}

/// What pdfinfo says of a shared PDF.
QString infoOf(const QByteArray& pdf)
{
    return probed(pdf, [](const QString& path) { return PdfProbe::run("pdfinfo", {path}); });
}

} // namespace

class TestOfficePrintouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        GuiTest::isolate();
        // This date is the source of "20260305" in the file names and of "05 Mar 2026" in the
        // text.
        DirectoryClock::setOverride([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 0)); });
    }
    void cleanupTestCase() { DirectoryClock::setOverride({}); }

    void proofSheetsKeepTheMessageAndGoToTheShareSheet()
    {
        GuiTest::Harness h([](MemoryPreferenceStore& s) {
            s.values[QStringLiteral("org_name")] = QStringLiteral("St Mary Parish");
            s.values[QStringLiteral("proof_message")] = QStringLiteral("Last year's words.");
        });
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        click(screen, "proofSheetsButton");
        QTRY_VERIFY(h.dialog());
        auto* message = h.dialog()->findChild<MemberAddressField*>(QStringLiteral("proofMessage"));
        auto* returnBy = h.dialog()->findChild<TextField*>(QStringLiteral("proofReturnBy"));
        QVERIFY(message && returnBy);
        QCOMPARE(message->text(), QStringLiteral("Last year's words."));
        // No return date was stored, so the field starts empty while the message comes from the
        // store.
        QCOMPARE(returnBy->text(), QString());

        message->setText(QStringLiteral("Please check your entry by the end of the month."));
        // A day that does not exist keeps the dialog open and makes nothing.
        returnBy->setText(QStringLiteral("31/02/2027"));
        // The answer counts as given even though the dialog stays open, so a true result here does
        // not mean that the dialog has closed.
        QVERIFY(h.answerDialog("dialogConfirm"));
        QVERIFY(h.dialog() && h.dialog()->isOpen());
        QVERIFY(!returnBy->errorText().isEmpty());
        QVERIFY(h.fakes.shareSheet.shared.isEmpty());

        returnBy->setText(QStringLiteral("31/01/2027"));
        QVERIFY(h.answerDialog("dialogConfirm"));
        // Making a PDF can outlast the default five seconds of the QTRY macros, hence the 30
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 1, 30000);
        QCOMPARE(h.fakes.shareSheet.shared.first().fileName, QStringLiteral("ProofSheets_20260305.pdf"));
        const QString text = textOf(h.fakes.shareSheet.shared.first().bytes);
        // The typed 31/01/2027 appears in the letter as "31 Jan 2027", and the organisation's name
        // comes from the store.
        QVERIFY2(text.startsWith("Directory proof St Mary Parish Please check your entry by the end of the month. "
                                 "Please return it to St Mary Parish by 31 Jan 2027. Printed 05 Mar 2026"),
            qPrintable(text));
        QTRY_VERIFY(!screen->isBusy());
        QVERIFY(!h.window->messageBar().isShowing());
        // Kept for the next time.
        QCOMPARE(h.store->values.value(QStringLiteral("proof_message")).toString(),
            QStringLiteral("Please check your entry by the end of the month."));
        // Stored in ISO form, not as typed; the reopened dialog below must turn it back into
        // 31/01/2027.
        QCOMPARE(h.store->values.value(QStringLiteral("proof_return_by")).toString(), QStringLiteral("2027-01-31"));
        click(screen, "proofSheetsButton");
        QTRY_VERIFY(h.dialog());
        QCOMPARE(
            h.dialog()->findChild<TextField*>(QStringLiteral("proofReturnBy"))->text(), QStringLiteral("31/01/2027"));
        QVERIFY(h.answerDialog("dialogCancel"));
        QTRY_VERIFY(!h.dialog());
        // Cancelling must not add a second file to the one already shared.
        QCOMPARE(h.fakes.shareSheet.shared.size(), 1);
    }

    void birthdaysFollowTheChoicesAndThePublishSwitches_data()
    {
        // A row gives the publish switch and the dialog choices, then one text the PDF must
        // contain and one it must not. Month 0 stands for the whole year and 3 for March.
        QTest::addColumn<bool>("dobLeftOut");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("withAge");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notShown");
        // "Turns" is the heading of the age column, so it must be absent when ages are not asked
        // for.
        QTest::newRow("whole year") << false << 0 << false << "January"
                                    << "Turns";
        QTest::newRow("march with age") << false << 3 << true
                                        << "Printed 05 Mar 2026 March Day Name Family Born Turns 3 Mar"
                                        << "April";
        // The publish switch wins over the dialog: although the whole year with ages is chosen, a
        // notice is printed and no month heading appears.
        QTest::newRow("dates left out of the web page") << true << 0 << true << "leaves the dates of birth out"
                                                        << "January";
    }

    void birthdaysFollowTheChoicesAndThePublishSwitches()
    {
        QFETCH(bool, dobLeftOut);
        QFETCH(int, month);
        QFETCH(bool, withAge);
        QFETCH(QString, shown);
        QFETCH(QString, notShown);
        GuiTest::Harness h(
            [&](MemoryPreferenceStore& s) { s.values[QStringLiteral("html_omit_dob")] = QVariant(dobLeftOut); });
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        click(screen, "birthdaysButton");
        QTRY_VERIFY(h.dialog());
        // Selects by the data behind the entry, not by its position in the list.
        h.dialog()->findChild<DropDownField*>(QStringLiteral("birthdayMonth"))->setCurrentData(month);
        h.dialog()->findChild<ToggleSwitch*>(QStringLiteral("birthdayWithAge"))->setChecked(withAge);
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 1, 30000);
        QCOMPARE(h.fakes.shareSheet.shared.first().fileName, QStringLiteral("Birthdays_20260305.pdf"));
        const QString text = textOf(h.fakes.shareSheet.shared.first().bytes);
        QVERIFY2(text.contains(shown), qPrintable(text));
        QVERIFY2(!text.contains(notShown), qPrintable(text));
        QTRY_VERIFY(!screen->isBusy());
    }

    void printoutsAreOnTheDirectorysPaper()
    {
        // The whole directory's format, as chosen under its button: Letter, large print.
        GuiTest::Harness h([](MemoryPreferenceStore& s) {
            s.values[QStringLiteral("pdf_whole_paper")] = QStringLiteral("letter");
            s.values[QStringLiteral("pdf_whole_large_print")] = QVariant(true);
        });
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        QString info;
        // The order matters: info keeps the last PDF's details, and the page count after the loop
        // is meant for the birthday list.
        for (const char* button : {"proofSheetsButton", "birthdaysButton"}) {
            // Emptying the list makes a size of 1 mean that this button's own file has arrived.
            h.fakes.shareSheet.shared.clear();
            click(screen, button);
            QTRY_VERIFY(h.dialog());
            QVERIFY(h.answerDialog("dialogConfirm"));
            QTRY_COMPARE_WITH_TIMEOUT(h.fakes.shareSheet.shared.size(), 1, 30000);
            QTRY_VERIFY(!screen->isBusy());
            info = infoOf(h.fakes.shareSheet.shared.first().bytes);
            // Letter is 8.5 x 11 inches, which at 72 points an inch is 612 x 792. The inner
            // brackets are needed: without them, button + u'\n' would move the char pointer by 10
            // and add no line break.
            QVERIFY2(info.contains("Page size:       612 x 792 pts"), qPrintable(button + (u'\n' + info)));
        }
        // Large print makes the birthday list longer than the 4 pages of normal print.
        QVERIFY2(info.contains(QRegularExpression("Pages: +5\n")), qPrintable(info));
    }
};

QTEST_MAIN(TestOfficePrintouts)
#include "tst_office_printouts.moc"
