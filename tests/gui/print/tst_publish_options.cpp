// The publish options of the HTML directory on the Print Directory screen: remembered between runs,
// applied to the saved page, and the passphrase lock with its checks.
#include "gui/gui_test_support.h"
#include "screens/print_directory_screen.h"
#include "screens/publish_options_panel.h"
#include "widgets/message_bar.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// The lookup goes by object name, so the string must match the name set on the switch exactly;
// findChild returns null for any other.
ToggleSwitch* toggle(QWidget* screen, const char* name)
{
    return screen->findChild<ToggleSwitch*>(QString::fromLatin1(name));
}

// A file that cannot be opened reads as empty. The checks for absent text would pass on an empty
// page, so the tests first check for a text that must be there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clears the field and then sends the text key by key, so it passes through the line edit's own
// input handling as typing does.
void type(QWidget* screen, const char* field, const QString& text)
{
    QLineEdit* edit = screen->findChild<TextField*>(QString::fromLatin1(field))->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestPublishOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void chosenOptionsAreRememberedAndApplied()
    {
        // The store is seeded before the screen is built: one option starts on, the other has no
        // stored value and must start off.
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values[QStringLiteral("html_omit_phone")] = true; });
        QTemporaryDir out;
        // The answer has no extension, yet the page is read back from site.html below, so the save
        // has to add it.
        h.fakes.fileDialogs.answers = {out.filePath(QStringLiteral("site"))};
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        QVERIFY(toggle(screen, "omitPhone")->isChecked());
        QVERIFY(!toggle(screen, "noIndex")->isChecked());

        QTest::mouseClick(toggle(screen, "noIndex"), Qt::LeftButton);
        QTRY_COMPARE(h.store->values.value(QStringLiteral("html_noindex")), QVariant(true));
        // Writing the one option must leave the other stored as it was.
        QCOMPARE(h.store->values.value(QStringLiteral("html_omit_phone")), QVariant(true));

        QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("wholeHtmlButton")), Qt::LeftButton);
        QTRY_VERIFY(h.window->messageBar().isShowing());
        QCOMPARE(h.window->messageBar().kind(), MessageBar::Kind::Success);
        const QByteArray page = readAll(out.filePath(QStringLiteral("site.html")));
        QVERIFY(page.contains("<meta name=\"robots\" content=\"noindex, nofollow\">"));
        // The cards must be there; otherwise the missing phone below could simply mean an empty
        // page.
        QVERIFY(page.contains("class=\"card\""));
        QVERIFY(!page.contains("<th>Phone</th>"));
        QVERIFY(!page.contains("\U0001F4DE"));

        // A new screen (as on the next run) shows what was chosen.
        h.window->messageBar().hide();
        // The harness and its store are the same, so the second screen can know the choices from
        // what the first one wrote.
        auto* again = h.push(new PrintDirectoryScreen(h.context()));
        QVERIFY(toggle(again, "noIndex")->isChecked());
        QVERIFY(toggle(again, "omitPhone")->isChecked());
        QVERIFY(!toggle(again, "lockPage")->isChecked());
    }

    void passphraseIsCheckedBeforeAnythingIsMade_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        // "short one" has 9 characters, one below the limit, and is typed the same twice, so the
        // length is the one thing wrong.
        QTest::newRow("too short") << "short one"
                                   << "short one"
                                   << "The passphrase must be at least 10 characters long.";
        // With 14 and 13 characters both entries are long enough, which leaves the difference as
        // the one reason to refuse.
        QTest::newRow("typed differently") << "harbour lights"
                                           << "harbour light"
                                           << "The two passphrases are not the same.";
    }

    void passphraseIsCheckedBeforeAnythingIsMade()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        GuiTest::Harness h;
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        // isVisibleTo asks whether the field would show if the screen did, so the answer does not
        // depend on the window being on display.
        QVERIFY(!screen->findChild<TextField*>(QStringLiteral("passphrase"))->isVisibleTo(screen));
        QTest::mouseClick(toggle(screen, "lockPage"), Qt::LeftButton);
        QVERIFY(screen->findChild<TextField*>(QStringLiteral("passphrase"))->isVisibleTo(screen));
        type(screen, "passphrase", first);
        type(screen, "passphraseRepeat", second);
        QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("regionwiseHtmlButton")), Qt::LeftButton);
        QTRY_VERIFY(h.window->messageBar().isShowing());
        QCOMPARE(h.window->messageBar().text(), message);
        // No request reached the file dialog: the passphrase is refused before the person is asked
        // where to save.
        QVERIFY(h.fakes.fileDialogs.requests.isEmpty());
        QVERIFY(!screen->isBusy());
        // Nothing of a lock is remembered.
        for (const QString& key : h.store->values.keys())
            QVERIFY2(!key.contains(QStringLiteral("lock")) && !key.contains(QStringLiteral("pass")), qPrintable(key));
    }

    void lockedPageIsSavedAndThePassphraseKeptForTheNextPage()
    {
        GuiTest::Harness h;
        QTemporaryDir out;
        h.fakes.fileDialogs.answers = {out.filePath(QStringLiteral("locked.html"))};
        auto* screen = h.push(new PrintDirectoryScreen(h.context()));
        QTest::mouseClick(toggle(screen, "lockPage"), Qt::LeftButton);
        type(screen, "passphrase", QStringLiteral("harbour lights at dusk"));
        type(screen, "passphraseRepeat", QStringLiteral("harbour lights at dusk"));
        QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("wholeHtmlButton")), Qt::LeftButton);
        // Allows up to 30 seconds instead of the macro's default of five, so a slow save of a
        // locked page does not count as a failure.
        QTRY_VERIFY_WITH_TIMEOUT(h.window->messageBar().isShowing(), 30000);
        QCOMPARE(h.window->messageBar().kind(), MessageBar::Kind::Success);
        const QByteArray page = readAll(out.filePath(QStringLiteral("locked.html")));
        QVERIFY(page.contains("id=\"lockedContent\""));
        // An open page carries this class, as the first test shows; here it would mean that the
        // cards can be read without the passphrase.
        QVERIFY(!page.contains("class=\"card\""));
        QVERIFY(!page.contains("harbour lights"));
        // The regionwise page takes the same passphrase without typing it again; nothing of it is
        // stored.
        QCOMPARE(screen->findChild<TextField*>(QStringLiteral("passphrase"))->text(),
            QStringLiteral("harbour lights at dusk"));
        // Looks through the values, where the test above looks through the keys. as_const keeps
        // the loop from detaching the shared container.
        for (const QVariant& value : std::as_const(h.store->values))
            QVERIFY(!value.toString().contains(QStringLiteral("harbour")));
    }
};

QTEST_MAIN(TestPublishOptions)
#include "tst_publish_options.moc"
