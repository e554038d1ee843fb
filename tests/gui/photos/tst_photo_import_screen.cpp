/*
 * Clicks the photo import tile of a settings screen inside a GUI harness, then checks what the
 * user is shown and what the database holds afterwards. Each test writes the preference store,
 * inserts members, pushes the screen, queues the folder answer if there is one and clicks last,
 * because the click starts the whole run. The harness's fake file dialog stands in for the real
 * one. The import finishes some time after the click, so the tests poll for the dialog or for the
 * end of the operation before they read results.
 */
#include "core/photos/photo_fixtures.h"

#include "database/app_database.h"
#include "gui/gui_test_support.h"
#include "screens/photo_import_result_dialog.h"
#include "screens/settings_screen.h"
#include "widgets/clickable_card.h"
#include "widgets/message_bar.h"
#include "widgets/record_list.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace PhotoFixtures;

namespace {

void clickImportTile(QWidget* screen)
{
    auto* tile = screen->findChild<ClickableCard*>(QStringLiteral("importPhotosTile"));
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, tile->height() / 2));
}

// Gives null both when no dialog is open and when the open one is of another class, so a test can
// poll it until the import result appears.
PhotoImportResultDialog* resultDialog(GuiTest::Harness& h)
{
    return qobject_cast<PhotoImportResultDialog*>(h.dialog());
}

// Takes the result of each insert before the next, so the rows are there before the screen is
// pushed. Code 1 gives the name "Member 1".
std::shared_ptr<AppDatabase> databaseWithMembers(GuiTest::Harness& h, const QList<qint64>& codes)
{
    auto db = h.state->databases().current();
    for (const qint64 code : codes)
        db->insert(MembersCompanion::insert(code, QStringLiteral("Member %1").arg(code))).result();
    return db;
}

} // namespace

class TestPhotoImportScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void importListsEveryEntryAndStoresPhotos()
    {
        QTemporaryDir folder;
        // The four entries lead to four different outcomes: a first photo for member 1, a
        // replacement for member 2, a code without a member (9), and a name that is no code at
        // all.
        writeFile(folder.filePath("1.png"), encoded(quadrants({40, 30}), "png"));
        writeFile(folder.filePath("2.jpg"), encoded(quadrants({40, 30}), "jpeg"));
        writeFile(folder.filePath("9.png"), encoded(quadrants({40, 30}), "png"));
        // The tag in the name checks that the list carries file names through unchanged.
        writeFile(folder.filePath("<b>notes.txt"), "minutes\n");
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        auto db = databaseWithMembers(h, {1, 2});
        MembersCompanion photo;
        // Gives member 2 an earlier photo, which brings out the "replaces the previous photo"
        // wording and lets the last check tell new data from old.
        photo.familyPhotoBase64 = OptionalText(QStringLiteral("old"));
        db->update(photo, Where::memberCode(2)).result();
        auto* screen = h.push(new UtilitySettingsScreen(h.context()));
        h.fakes.fileDialogs.answers.append(folder.path());

        clickImportTile(screen);
        QTRY_VERIFY(resultDialog(h));
        QCOMPARE(h.fakes.fileDialogs.requests.last().kind, QStringLiteral("folder"));
        PhotoImportResultDialog* dialog = resultDialog(h);
        QCOMPARE(dialog->findChild<QLabel*>("photoImportSummary")->text(),
            QStringLiteral("2 photos stored, 2 files skipped."));
        RecordListModel* rows = dialog->entryList()->recordModel();
        QStringList listed;
        for (int row = 0; row < rows->rowCount(); ++row)
            listed.append(rows->index(row).data(Qt::DisplayRole).toString() + " | "
                + rows->index(row).data(RecordListModel::SubtitleRole).toString());
        // Comparing the joined rows as one list also catches an extra, missing or reordered entry.
        QCOMPARE(listed,
            QStringList({"1.png | Stored for member 1", "2.jpg | Stored for member 2 (replaces the previous photo)",
                "9.png | Skipped: no such member (code 9)", "<b>notes.txt | Skipped: the name is not a member code"}));

        // Busy behind the dialog until it is closed.
        QVERIFY(screen->isBusy());
        QVERIFY(h.answerDialog("dialogConfirm"));
        QTRY_VERIFY(!screen->isBusy());
        const QHash<qint64, bool> present = db->photoPresenceByMemberCode().result();
        // value() gives false for a code that is not in the hash, so a missing member fails here
        // too.
        QVERIFY(present.value(1) && present.value(2));
        // Presence proves nothing for member 2, who had a photo before the import, so the stored
        // content is read as well.
        QVERIFY(db->select<Member>(Where::memberCode(2)).result().first().familyPhotoBase64 != "old");
    }

    void noFolderOrAMissingOneLeavesPhotosAsTheyWere_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("error");
        QTest::newRow("dialog cancelled") << false << QString();
        // The %1 is filled in the test body, since the path of the temporary folder is not known
        // here.
        QTest::newRow("folder gone") << true << QStringLiteral("Error: %1 is not a folder");
    }

    void noFolderOrAMissingOneLeavesPhotosAsTheyWere()
    {
        QFETCH(bool, answered);
        QFETCH(QString, error);
        QTemporaryDir root;
        // A path inside the temporary folder that is never created.
        const QString gone = root.filePath("gone");
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        auto db = databaseWithMembers(h, {1});
        auto* screen = h.push(new UtilitySettingsScreen(h.context()));
        // With nothing queued, the fake dialog behaves as if it had been cancelled.
        if (answered)
            h.fakes.fileDialogs.answers.append(gone);

        // The spy has to exist before the click, or a signal sent during the click would be
        // missed.
        QSignalSpy finished(screen, &Screen::operationFinished);
        clickImportTile(screen);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!screen->isBusy());
        QVERIFY(!h.dialog());
        // Cancelling is silent and a missing folder is reported, so the same flag tells whether
        // the message bar must show.
        QCOMPARE(h.context().messageBar.isShowing(), answered);
        if (answered) {
            QCOMPARE(h.context().messageBar.kind(), MessageBar::Kind::Error);
            QCOMPARE(h.context().messageBar.text(), error.arg(gone));
        }
        QVERIFY(!db->photoPresenceByMemberCode().result().value(1));
    }
};

QTEST_MAIN(TestPhotoImportScreen)
#include "tst_photo_import_screen.moc"
