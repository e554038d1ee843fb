/*
 * Drives the spreadsheet import wizard through a real main window, from choosing a file over the
 * column mapping to the preview and the import. A test writes a CSV into the harness's temporary
 * folder and queues its path as the fake file dialog's answer, which has to happen before the
 * choose button is clicked. Page changes may come only after events have run, so they are polled
 * before the next click. Results are read from the widgets and, after the plain import, also from
 * the database and the folder.
 */
#include "database/app_database.h"
#include "gui/gui_test_support.h"
#include "screens/import_spreadsheet_screen.h"
#include "screens/screen_factory.h"
#include "state/app_state.h"
#include "state/database_provider.h"
#include "widgets/clickable_card.h"
#include "widgets/drop_down_field.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

// The bytes go out unchanged, so the \r\n line ends of the fixtures survive. The file is flushed
// and closed when `file` leaves scope, so the wizard can read it right after the call. A failed
// QVERIFY returns from this helper, not from the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The cell holds a container with the drop-down inside, hence the findChild. The result is the key
// stored with the chosen entry, such as "family_key", not the label on screen. The row must exist
// and already have its cell widget.
QString fieldKey(QTableWidget* table, int row)
{
    return table->cellWidget(row, 1)->findChild<DropDownField*>()->currentData().toString();
}

/// The preview's lines as indented text: a group, its families one level in, their details two.
QStringList treeLines(QTreeWidget* tree)
{
    QStringList lines;
    // A std::function, because the lambda has to call itself. It walks the items and not the
    // painted view, so children of collapsed items are listed too. Depth 1 indents by two spaces
    // and depth 2 by four.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines.append(QString(depth * 2, u' ') + item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

/// A one-row-per-person roster as an office keeps it: long headers, a two-line address, names in
/// several scripts.
const QByteArray s_roster = "Household ID,Given name,Family name,Relationship to head of household,Date of birth,"
                            "Mobile phone number,E-mail address,Street address,City / town,Postcode,"
                            "Parish ward / zone,Photo file\r\n"
                            "HH-1001,Joseph,Kurian,Head of household,01/01/1960,0471 2345600,joseph@example.org,"
                            "\"12 Church Road\nOpposite the old post office\",Kottayam,686001,North Ward,\r\n"
                            "HH-1001,Mary,Kurian,Wife,1962-03-01,,,,,,,\r\n"
                            "HH-1002,\xce\x93\xce\xb9\xcf\x8e\xcf\x81\xce\xb3\xce\xbf\xcf\x82,"
                            "\xce\x9d\xce\xb9\xce\xba\xce\xbf\xce\xbb\xce\xac\xce\xbf\xcf\x85,"
                            "Head of household,3 Mar 1961,0471 2345601,,\"14 Church Road\nFlat 2\",Kottayam,686001,"
                            "St. Thomas Zone,\r\n";

} // namespace

// Holds no state of its own: each test builds its own Harness with a separate folder, preference
// store and window, so the tests do not depend on their order.
class TestImportScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GuiTest::isolate(); }

    // Checks both sides of the rule: with db_mode "actual" stored, the tile becomes enabled and
    // opens the import; with nothing stored, it is disabled.
    void utilityScreenOpensTheImportInActualModeOnly()
    {
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        auto* utility = h.push(ScreenFactory::utilitySettings(h.context()));
        auto* tile = utility->findChild<ClickableCard*>("importTile");
        // The tile may be enabled only after events have run, and a click on a disabled widget
        // would do nothing, so its state is awaited first.
        QTRY_VERIFY(tile->isEnabled());
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ImportSpreadsheetScreen*>(h.top()));

        // No preference is filled in here, so db_mode is unset and the application falls back to
        // its default mode.
        GuiTest::Harness sample;
        auto* sampleUtility = sample.push(ScreenFactory::utilitySettings(sample.context()));
        QVERIFY(!sampleUtility->findChild<ClickableCard*>("importTile")->isEnabled());
    }

    // Three rows make two households: H1 with Joseph and Mary, H2 with Thomas alone. The
    // impossible date 31/02/1970 holds back H2 as a whole, so the import stores one member,
    // standing for the two persons of H1.
    void importsARosterAfterItsPreview()
    {
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        const QString file = h.dataDir.filePath("roster.csv");
        writeFile(file,
            "Household ID;First name;Last name;Role;DOB;Mobile;Ward\r\n"
            "H1;Joseph;Kurian;Head;15/01/1960;0471 2345678;North\r\n"
            "H1;Mary;Kurian;Wife;1965-03-02;;\r\n"
            "H2;Thomas;Paul;Head;31/02/1970;9847012345;South\r\n");
        h.fakes.fileDialogs.answers.append(file);
        auto* screen = h.push(new ImportSpreadsheetScreen(h.context()));
        QCOMPARE(screen->page(), ImportSpreadsheetScreen::FilePage);
        QVERIFY(!screen->findChild<QPushButton*>("nextButton")->isEnabled());

        QTest::mouseClick(screen->findChild<QPushButton*>("chooseFileButton"), Qt::LeftButton);
        auto* table = screen->findChild<QTableWidget*>("mappingTable");
        // One mapping row per column of the file; the header line has seven.
        QTRY_COMPARE(table->rowCount(), 7);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::ColumnsPage);
        // The fake dialog also records what it was asked for, so the offered file types can be
        // checked in their order.
        QCOMPARE(h.fakes.fileDialogs.requests.first().extensions, (QStringList{"xlsx", "ods", "csv", "txt"}));
        QCOMPARE(screen->findChild<QLabel*>("fileLabel")->text(), "roster.csv");
        // The columns are matched by their headers with no choice made by the test: "Household ID"
        // in row 0 and "DOB" in row 4.
        QCOMPARE(fieldKey(table, 0), "family_key");
        QCOMPARE(fieldKey(table, 4), "date_of_birth");
        // Row 1 is the "First name" column, and its third cell shows sample values taken from the
        // data rows.
        QCOMPARE(table->item(1, 2)->text(), "Joseph · Mary · Thomas");

        QTest::mouseClick(screen->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::PreviewPage);
        auto* tree = screen->findChild<QTreeWidget*>("previewTree");
        // Row numbers count the header as row 1, so Thomas, the third person, is in row 4. The
        // additions come from the importable family alone: North is listed, while South, used just
        // by the family left out, is not.
        QCOMPARE(treeLines(tree),
            (QStringList{"Needs attention — 1 family, left out", "  row 4 Thomas Paul",
                "    unreadable date of birth \"31/02/1970\" of Thomas Paul (row 4)", "New — 1 family",
                "  member 1 Joseph Kurian · 2 persons", "Regions and relationships to add (3)",
                "  Region North (code NO)", "  Relationship Head of Family (code HD)",
                "  Relationship Wife (code WI)"}));
        QCOMPARE(screen->findChild<QLabel*>("previewSummary")->text(),
            "1 new, 0 updated, 0 unchanged, 1 needing attention (left out)");

        auto* import = screen->findChild<QPushButton*>("importButton");
        QTRY_VERIFY(import->isEnabled());
        // The spy has to exist before the click, or a signal emitted during the click would be
        // missed.
        QSignalSpy finished(screen, &Screen::operationFinished);
        QTest::mouseClick(import, Qt::LeftButton);
        QVERIFY(finished.wait());
        // H1 is stored as a single member named after its head; Thomas has no row because his
        // family was left out.
        const auto members = h.state->databases().current()->select<Member>().result();
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.first().memberName, "Joseph Kurian");
        // The backup lies in the same folder as the database file. The wildcard covers the part of
        // its name that changes from run to run.
        QCOMPARE(QDir(h.dataDir.path()).entryList({"Kinfolio_Backup_before_import_*.xlsx"}).size(), 1);
        // Once the import is done the button is disabled, so a second click cannot run the same
        // preview again.
        QVERIFY(!import->isEnabled());
    }

    // Imports two members, then loads a second file with the same codes 7 and 8 in the same
    // screen. Member 7 gets another phone and a first e-mail, while member 8 has blank cells where
    // values are already stored.
    void correctedFileShowsEachChangedField()
    {
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        const QString first = h.dataDir.filePath("first.csv");
        const QString corrected = h.dataDir.filePath("corrected.csv");
        writeFile(
            first, "Code,Member name,Phone,Email\r\n7,Joseph Kurian,0471 111,\r\n8,Thomas Paul,0471 222,tp@x.org\r\n");
        writeFile(
            corrected, "Code,Member name,Phone,Email\r\n7,Joseph Kurian,0471 999,jk@x.org\r\n8,Thomas Paul,,\r\n");
        // The answers are used up in order, one per click on the choose button, so first.csv has
        // to be queued before corrected.csv.
        h.fakes.fileDialogs.answers.append(first);
        h.fakes.fileDialogs.answers.append(corrected);
        auto* screen = h.push(new ImportSpreadsheetScreen(h.context()));
        QSignalSpy finished(screen, &Screen::operationFinished);
        QTest::mouseClick(screen->findChild<QPushButton*>("chooseFileButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::ColumnsPage);
        QTest::mouseClick(screen->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::PreviewPage);
        QTRY_VERIFY(screen->findChild<QPushButton*>("importButton")->isEnabled());
        QTest::mouseClick(screen->findChild<QPushButton*>("importButton"), Qt::LeftButton);
        // The spy counts from the start: choosing the file, the preview and the import add up to
        // three finished operations, so at 3 the import is done.
        QTRY_COMPARE(finished.size(), 3);

        // Back to the first page for the corrected file: Back, Back, then the same steps again.
        auto* back = screen->findChild<QPushButton*>("backStepButton");
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(screen->page(), ImportSpreadsheetScreen::ColumnsPage);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(screen->page(), ImportSpreadsheetScreen::FilePage);
        // first.csv has already been read, so Next is available here, unlike on a freshly opened
        // screen.
        QVERIFY(screen->findChild<QPushButton*>("nextButton")->isEnabled());
        QTest::mouseClick(screen->findChild<QPushButton*>("chooseFileButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->findChild<QLabel*>("fileLabel")->text(), "corrected.csv");
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::ColumnsPage);
        QTest::mouseClick(screen->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::PreviewPage);
        // A blank cell keeps what is stored, so the second family is unchanged.
        QCOMPARE(treeLines(screen->findChild<QTreeWidget*>("previewTree")),
            (QStringList{"Updated — 1 family", "  member 7 Joseph Kurian", "    matched by member code",
                "    Phone: 0471 111 → 0471 999", "    E-mail: – → jk@x.org",
                "    Joseph Kurian: phone: 0471 111 → 0471 999", "Unchanged — 1 family", "  member 8 Thomas Paul"}));
        // The phone change appears twice in the tree, for the member and for the person, yet
        // counts as one updated family.
        QCOMPARE(screen->findChild<QLabel*>("previewSummary")->text(),
            "0 new, 1 updated, 1 unchanged, 0 needing attention (left out)");
    }

    void wizardStaysReadableAtEveryWindowSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("default size") << QSize(1000, 720);
        QTest::newRow("large screen") << QSize(1400, 1000);
        // At scale 2, 1400 x 1000 device pixels are 700 x 500 in the units used here; this row
        // lies a little below that.
        QTest::newRow("1400 x 1000 at scale 2") << QSize(660, 460);
    }

    void wizardStaysReadableAtEveryWindowSize()
    {
        QFETCH(QSize, window);
        GuiTest::Harness h([](MemoryPreferenceStore& s) { s.values["db_mode"] = QStringLiteral("actual"); });
        // A resize cannot go below the minimum size, so the minimum is lowered wherever the wanted
        // window is smaller. boundedTo takes the smaller width and the smaller height, so a large
        // window leaves the minimum as it was.
        h.window->setMinimumSize(window.boundedTo(h.window->minimumSize()));
        h.window->resize(window);
        const QString file = h.dataDir.filePath("roster.csv");
        writeFile(file, s_roster);
        h.fakes.fileDialogs.answers.append(file);
        auto* screen = h.push(new ImportSpreadsheetScreen(h.context()));
        QTRY_COMPARE(h.window->size(), window);
        QTest::mouseClick(screen->findChild<QPushButton*>("chooseFileButton"), Qt::LeftButton);
        auto* table = screen->findChild<QTableWidget*>("mappingTable");
        // s_roster has twelve columns; the line breaks inside its quoted addresses must not upset
        // the reading of the file.
        QTRY_COMPARE(table->rowCount(), 12);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::ColumnsPage);
        // Lets pending layout events run, so the sizes measured below are the final ones.
        QCoreApplication::processEvents();

        // Header and cells may use different fonts, so each text is measured with its own.
        const QFontMetrics headerText(table->horizontalHeader()->font());
        const QFontMetrics cellText(table->font());
        int total = 0;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QString title = table->horizontalHeaderItem(c)->text();
            // Strictly wider: a column exactly as wide as its text would leave no room for the
            // margins around it.
            QVERIFY2(table->columnWidth(c) > headerText.horizontalAdvance(title), qPrintable(title));
            total += table->columnWidth(c);
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            const QString header = table->item(r, 0)->text();
            QVERIFY2(table->columnWidth(0) > cellText.horizontalAdvance(header), qPrintable(header));
            auto* field = table->cellWidget(r, 1)->findChild<DropDownField*>();
            // Below its size hint the drop-down would cut off its text or its frame.
            QVERIFY2(field->width() >= field->sizeHint().width(), qPrintable(header));
            QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(header));
            QVERIFY(table->rowHeight(r) >= table->cellWidget(r, 1)->sizeHint().height());
        }
        // Row 7 is the street address. A line break within a value is shown as ", ", and Mary's
        // blank address is skipped, so three people give two samples.
        QCOMPARE(table->item(7, 2)->text(), "12 Church Road, Opposite the old post office · 14 Church Road, Flat 2");
        // Wider than the window, the table scrolls sideways instead of squeezing its columns.
        QCOMPARE(table->horizontalScrollBar()->maximum() > 0, total > table->viewport()->width());

        // The buttons stay in the window on every page.
        auto insideWindow = [&](const char* name) {
            // isVisible() stays true for a button that lies beyond the window's edge, so its
            // rectangle is also mapped to window coordinates and has to fit inside the window
            // entirely.
            auto* button = screen->findChild<QPushButton*>(name);
            const QRect placed(button->mapTo(h.window.get(), QPoint(0, 0)), button->size());
            return button->isVisible() && h.window->rect().contains(placed);
        };
        QVERIFY(insideWindow("previewButton"));
        QVERIFY(insideWindow("backStepButton"));
        QTest::mouseClick(screen->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
        QTRY_COMPARE(screen->page(), ImportSpreadsheetScreen::PreviewPage);
        QVERIFY(insideWindow("importButton"));
        QVERIFY(insideWindow("backStepButton"));
    }
};

// Supplies main() with a QApplication. The .moc include is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestImportScreen)
#include "tst_import_screen.moc"
