#include "database/app_database.h"
#include "gui/gui_test_support.h"
#include "screens/import_spreadsheet_screen.h"
#include "screens/screen_factory.h"
#include "screens/settings_tile.h"
#include "state/app_state.h"
#include "state/database_provider.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

class TestImportScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    void utilityScreenOpensTheImportInActualModeOnly()
    {
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        auto* utility = h.push(ScreenFactory::utilitySettings(h.context()));
        auto* tile = utility->findChild<SettingsTile*>("importTile");
        QTRY_VERIFY(tile->isEnabled());
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ImportSpreadsheetScreen*>(h.top()));

        GuiTest::Harness sample;
        auto* sampleUtility = sample.push(ScreenFactory::utilitySettings(sample.context()));
        QVERIFY(!sampleUtility->findChild<SettingsTile*>("importTile")->isEnabled());
    }

    void importsARosterAfterItsPreview()
    {
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        const QString file = h.dataDir.filePath("roster.csv");
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("Household ID;First name;Last name;Role;DOB;Mobile;Ward\r\n"
                  "H1;Joseph;Kurian;Head;15/01/1960;0471 2345678;North\r\n"
                  "H1;Mary;Kurian;Wife;1965-03-02;;\r\n"
                  "H2;Thomas;Paul;Head;31/02/1970;9847012345;South\r\n");
        csv.close();
        h.fakes.fileDialogs.answers.append(file);
        auto* screen = h.push(new ImportSpreadsheetScreen(h.context()));

        QTest::mouseClick(screen->findChild<QPushButton*>("chooseFileButton"), Qt::LeftButton);
        auto* table = screen->findChild<QTableWidget*>("mappingTable");
        QTRY_COMPARE(table->rowCount(), 7);
        QCOMPARE(h.fakes.fileDialogs.requests.first().extensions, (QStringList{"xlsx", "ods", "csv", "txt"}));
        QCOMPARE(screen->findChild<QLabel*>("fileLabel")->text(), "roster.csv");
        QCOMPARE(static_cast<QComboBox*>(table->cellWidget(0, 1))->currentData().toString(), "family_key");
        QCOMPARE(static_cast<QComboBox*>(table->cellWidget(4, 1))->currentData().toString(), "date_of_birth");
        QCOMPARE(table->item(1, 2)->text(), "Joseph · Mary · Thomas");
        QVERIFY(!screen->findChild<QPushButton*>("importButton")->isEnabled());

        QTest::mouseClick(screen->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        auto* list = screen->findChild<QListWidget*>("previewList");
        QTRY_COMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), "New — member 1 Joseph Kurian");
        QCOMPARE(list->item(1)->text(),
            "Needs attention — row 4 Thomas Paul\nunreadable date of birth \"31/02/1970\" of Thomas Paul (row 4)");
        QCOMPARE(screen->findChild<QLabel*>("previewSummary")->text(),
            "1 new, 0 updated, 0 unchanged, 1 needing attention (left out)");

        auto* import = screen->findChild<QPushButton*>("importButton");
        QTRY_VERIFY(import->isEnabled());
        QSignalSpy finished(screen, &Screen::operationFinished);
        QTest::mouseClick(import, Qt::LeftButton);
        QVERIFY(finished.wait());
        const auto members = h.state->databases().current()->select<Member>().result();
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.first().memberName, "Joseph Kurian");
        QCOMPARE(QDir(h.dataDir.path()).entryList({"Kinfolio_Backup_before_import_*.xlsx"}).size(), 1);
        QVERIFY(!import->isEnabled());
    }
};

QTEST_MAIN(TestImportScreen)
#include "tst_import_screen.moc"
