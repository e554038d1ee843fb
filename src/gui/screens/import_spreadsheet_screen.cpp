/*
 * Leads the user through three pages: choose a file, say what each column holds, then check the
 * plan and import. Reading runs off the GUI thread and yields an immutable shared table, from
 * which showTable() fills the mapping page. The preview and the import each take that table and
 * the mapping as it stands in the drop-downs; the plan itself is not kept, only drawn. A newly
 * read sheet or a changed drop-down therefore clears the preview and disables Import until a new
 * plan has been shown. The steps that wait are coroutines, which guard against the screen being
 * destroyed in the meantime.
 */
#include "screens/import_spreadsheet_screen.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "screens/centered_column.h"
#include "services/import/spreadsheet_import.h"
#include "state/app_state.h"
#include "state/database_provider.h"
#include "state/db_mode_notifier.h"
#include "state/settings_notifier.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"
#include "widgets/divider.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// How many values of each column the mapping table shows.
constexpr int s_sampleRows = 3;
/// Up to this many families of a group that needs a look are shown with their details open.
constexpr int s_openFamilies = 100;
// Used whole at the sides and halved above and below on the wide pages: 24 and 12 pixels.
constexpr int pageMargin = 24;
/// A very long header or sample is cut (and shown whole in its tooltip) rather than widen the table
/// beyond use.
constexpr int maxNameWidth = 360;
// Like maxNameWidth, this caps what the text asks for; fitMappingColumns() may still give the
// samples more when the window has room.
constexpr int maxSampleWidth = 480;
// Applied on both sides of a drop-down, so row heights and column widths add it twice, 8 pixels in
// all.
constexpr int cellInset = 4;

/// A cell as one line of a sample: the lines of a two-line address joined with commas.
QString sampleText(const QString& cell)
{
    QStringList lines;
    // Blank lines are dropped and runs of spaces collapsed: "12  Oak Street", an empty line and
    // "Floor 2" become "12 Oak Street, Floor 2". A blank cell gives an empty string, which
    // showTable() uses to pass over it.
    for (const QString& line : cell.split(u'\n')) {
        const QString text = line.simplified();
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(QStringLiteral(", "));
}

// Zero takes the plural, so the results run "0 families", "1 family", "2 families".
QString families(int n)
{
    return n == 1 ? QStringLiteral("1 family") : QStringLiteral("%1 families").arg(n);
}

QString groupText(PlannedFamily::Status status, int count)
{
    switch (status) {
    case PlannedFamily::Status::New:
        return QStringLiteral("New — %1").arg(families(count));
    case PlannedFamily::Status::Updated:
        return QStringLiteral("Updated — %1").arg(families(count));
    case PlannedFamily::Status::Unchanged:
        return QStringLiteral("Unchanged — %1").arg(families(count));
    case PlannedFamily::Status::NeedsAttention:
        return QStringLiteral("Needs attention — %1, left out").arg(families(count));
    }
    // Reached only by a value outside the four enumerators, which each return above.
    return {};
}

// Appends the number of persons for new families alone: one with three persons ends in " · 3
// persons". A new family without persons shows just its label.
QString familyText(const PlannedFamily& family)
{
    QString text = family.label();
    if (family.status == PlannedFamily::Status::New && !family.persons.isEmpty())
        text += family.persons.size() == 1 ? QStringLiteral(" · 1 person")
                                           : QStringLiteral(" · %1 persons").arg(family.persons.size());
    return text;
}

/// The column of a page that fills the window's width (the table and the preview need it all).
QVBoxLayout* pageColumn(QWidget* page)
{
    // Constructing the layout with the page installs it there, so the page owns it and the caller
    // only adds widgets.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(pageMargin, pageMargin / 2, pageMargin, pageMargin / 2);
    column->setSpacing(8);
    return column;
}

/// A line under a family; a narrow window cuts it, so its tooltip holds it whole.
void detailLine(QTreeWidgetItem* family, const QString& text)
{
    // Giving the family as parent appends the line to it and hands over ownership.
    auto* line = new QTreeWidgetItem(family, {text});
    line->setToolTip(0, text);
}

} // namespace

ImportSpreadsheetScreen::ImportSpreadsheetScreen(ScreenContext& context)
    : Screen(context, QStringLiteral("Import from a spreadsheet"))
{
    setObjectName(QStringLiteral("importSpreadsheetScreen"));
    m_pages = new QStackedWidget(body());
    m_pages->setObjectName(QStringLiteral("wizardPages"));
    // The order of these three calls fixes the stack indexes, and showPage() passes a Page value
    // straight in as the index. The two must stay in the same order.
    m_pages->addWidget(buildFilePage());
    m_pages->addWidget(buildColumnsPage());
    m_pages->addWidget(buildPreviewPage());
    bodyLayout()->addWidget(m_pages, 1);
    bodyLayout()->addWidget(new Divider(body()));
    bodyLayout()->addWidget(buildButtons());

    // The buttons that lead on are enabled by the steps before them; the busy layer covers them meanwhile.
    for (QWidget* control : std::initializer_list<QWidget*>{m_chooseFile, m_sheet, m_mapping, m_back, m_next})
        disableWhileBusy(control);
    // Comes after all the builders, because showPage() changes the step label and the buttons they
    // create.
    showPage(FilePage);
}

QWidget* ImportSpreadsheetScreen::buildFilePage()
{
    auto* page = new CenteredColumn(640, pageMargin, m_pages);
    page->setObjectName(QStringLiteral("filePage"));
    QVBoxLayout* column = page->column();
    column->setSpacing(16);
    auto* notice = new Notice(Notice::Tone::Info,
        QStringLiteral("Bring in the office's own list: one row per person with a household column, or one row "
                       "per family (children in columns such as \"Child 1\"). Nothing is stored before you have "
                       "seen the preview, and a backup of the data as it was is saved first."),
        Notice::Shape::Box, page);
    column->addWidget(notice);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_chooseFile = new QPushButton(QStringLiteral("Choose a spreadsheet…"), page);
    m_chooseFile->setObjectName(QStringLiteral("chooseFileButton"));
    m_chooseFile->setProperty("kfRole", QStringLiteral("filled"));
    m_fileLabel = new QLabel(QStringLiteral(".xlsx, .ods, .csv or .txt"), page);
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_fileLabel->setProperty("kfRole", QStringLiteral("secondary"));
    m_fileLabel->setWordWrap(true);
    row->addWidget(m_chooseFile);
    row->addWidget(m_fileLabel, 1);
    column->addLayout(row);
    column->addStretch(1);
    connect(m_chooseFile, &QPushButton::clicked, this, [this] { track(chooseFile()); });
    return page;
}

QWidget* ImportSpreadsheetScreen::buildColumnsPage()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("columnsPage"));
    QVBoxLayout* column = pageColumn(page);
    m_sheet = new DropDownField(QStringLiteral("Sheet"), page);
    m_sheet->setObjectName(QStringLiteral("sheetField"));
    // Stays hidden unless chooseFile() finds more than one sheet.
    m_sheet->setVisible(false);
    m_sheet->setMaximumWidth(400);
    column->addWidget(m_sheet);
    m_columnsHint = new QLabel(page);
    m_columnsHint->setObjectName(QStringLiteral("columnsHint"));
    m_columnsHint->setProperty("kfRole", QStringLiteral("secondary"));
    m_columnsHint->setWordWrap(true);
    column->addWidget(m_columnsHint);

    m_mapping = new QTableWidget(0, 3, page);
    m_mapping->setObjectName(QStringLiteral("mappingTable"));
    m_mapping->setHorizontalHeaderLabels(
        {QStringLiteral("Column in the file"), QStringLiteral("Goes into"), QStringLiteral("First values")});
    m_mapping->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The user may drag the columns, but the next resize of the viewport runs fitMappingColumns()
    // and sets the widths afresh.
    m_mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_mapping->horizontalHeader()->setHighlightSections(false);
    m_mapping->verticalHeader()->setVisible(false);
    // Row height is not the user's to change; showTable() works it out from the tallest drop-down.
    m_mapping->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping->setSelectionMode(QAbstractItemView::NoSelection);
    m_mapping->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_mapping->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_mapping->setTextElideMode(Qt::ElideRight);
    m_mapping->setWordWrap(false);
    m_mapping->setShowGrid(false);
    // Only its field choosers take the focus (no current cell drawn over a column name).
    m_mapping->setFocusPolicy(Qt::NoFocus);
    m_mapping->setAlternatingRowColors(true);
    // The viewport is watched rather than the table because its width is the room the columns
    // really have, without frame or scroll bar.
    m_mapping->viewport()->installEventFilter(this);
    column->addWidget(m_mapping, 1);
    // Another sheet of the same file is read from m_path, and the mapping table is then rebuilt
    // for its headers.
    connect(m_sheet, &DropDownField::activated, this, [this](int) { track(readSheet(m_sheet->currentText())); });
    return page;
}

QWidget* ImportSpreadsheetScreen::buildPreviewPage()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("previewPage"));
    QVBoxLayout* column = pageColumn(page);
    m_summary = new QLabel(page);
    m_summary->setObjectName(QStringLiteral("previewSummary"));
    m_summary->setWordWrap(true);
    m_summary->setFont(Theme::font(15, QFont::DemiBold));
    column->addWidget(m_summary);
    m_problems = new Notice(Notice::Tone::Warning, QString(), Notice::Shape::Box, page);
    m_problems->setObjectName(QStringLiteral("mappingProblems"));
    m_problems->setVisible(false);
    column->addWidget(m_problems);
    m_families = new QTreeWidget(page);
    m_families->setObjectName(QStringLiteral("previewTree"));
    m_families->setHeaderHidden(true);
    m_families->setColumnCount(1);
    // Lets the tree skip measuring each row, at the price that one height serves them all;
    // showPlan() sets that height.
    m_families->setUniformRowHeights(true);
    m_families->setSelectionMode(QAbstractItemView::NoSelection);
    m_families->setTextElideMode(Qt::ElideRight);
    column->addWidget(m_families, 1);
    return page;
}

QWidget* ImportSpreadsheetScreen::buildButtons()
{
    auto* bar = new QWidget(body());
    bar->setObjectName(QStringLiteral("wizardButtons"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(pageMargin, 10, pageMargin, 10);
    row->setSpacing(12);
    m_back = new QPushButton(QStringLiteral("Back"), bar);
    m_back->setObjectName(QStringLiteral("backStepButton"));
    m_back->setProperty("kfRole", QStringLiteral("outlined"));
    m_step = new QLabel(bar);
    m_step->setObjectName(QStringLiteral("stepLabel"));
    m_step->setProperty("kfRole", QStringLiteral("secondary"));
    m_step->setAlignment(Qt::AlignCenter);
    // The label's own width is ignored, so a long step text cannot force the window wider; it gets
    // what the buttons leave over.
    m_step->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_next = new QPushButton(QStringLiteral("Next"), bar);
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_next->setProperty("kfRole", QStringLiteral("filled"));
    m_preview = new QPushButton(QStringLiteral("Preview"), bar);
    m_preview->setObjectName(QStringLiteral("previewButton"));
    m_preview->setProperty("kfRole", QStringLiteral("filled"));
    m_import = new QPushButton(QStringLiteral("Import"), bar);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setProperty("kfRole", QStringLiteral("filled"));
    // Next, Preview and Import share the right end of the bar, and showPage() makes one of them
    // visible at a time.
    row->addWidget(m_back);
    row->addWidget(m_step, 1);
    row->addWidget(m_next);
    row->addWidget(m_preview);
    row->addWidget(m_import);
    // Goes back one index, from 2 to 1 for example. The lower bound keeps the result valid even on
    // the first page, where the button is hidden.
    connect(m_back, &QPushButton::clicked, this, [this] { showPage(Page(std::max(0, int(page()) - 1))); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(ColumnsPage); });
    connect(m_preview, &QPushButton::clicked, this, [this] { track(showPreview()); });
    connect(m_import, &QPushButton::clicked, this, [this] { track(runImport()); });
    return bar;
}

// The stack is the sole record of the current step, so no second variable can drift away from it.
ImportSpreadsheetScreen::Page ImportSpreadsheetScreen::page() const
{
    return Page(m_pages->currentIndex());
}

// Sets everything that depends on the step in one place. Whether Preview and Import can be pressed
// is decided elsewhere, by showTable(), clearPreview() and showPlan().
void ImportSpreadsheetScreen::showPage(Page page)
{
    static const QStringList steps{QStringLiteral("Step 1 of 3 · Choose the file"),
        QStringLiteral("Step 2 of 3 · Say what each column holds"), QStringLiteral("Step 3 of 3 · Check and import")};
    m_pages->setCurrentIndex(page);
    m_step->setText(steps.at(page));
    m_back->setVisible(page != FilePage);
    m_next->setVisible(page == FilePage);
    // Lets the user return to the file page and go forward again without choosing the file anew,
    // but not before a table has been read.
    m_next->setEnabled(m_table != nullptr);
    m_preview->setVisible(page == ColumnsPage);
    m_import->setVisible(page == PreviewPage);
}

// Picks a file, lists its sheets, then reads the first one. Each stage may end the coroutine: no
// dialog service, a cancelled dialog, a failed listing or a destroyed screen.
QCoro::Task<void> ImportSpreadsheetScreen::chooseFile()
{
    QPointer<ImportSpreadsheetScreen> self(this);
    FileDialogs* dialogs = m_context.platform.fileDialogs;
    if (!dialogs)
        co_return;
    QCoro::Task<std::optional<QString>> asking = dialogs->openFile(QStringLiteral("Import from a spreadsheet"),
        {QStringLiteral("xlsx"), QStringLiteral("ods"), QStringLiteral("csv"), QStringLiteral("txt")});
    const std::optional<QString> path = co_await asking;
    if (!self || !path || path->isEmpty())
        co_return;
    QStringList sheets;
    try {
        // Limited to the try block, so this busy state ends before readSheet() begins its own.
        const BusyScope busyScope = busy(QStringLiteral("Reading the spreadsheet…"));
        // The worker gets its own copy of the path and touches nothing of the screen, which may be
        // destroyed while it runs.
        QFuture<QStringList> listing = runOffThread([file = *path] { return SpreadsheetSource::sheetNames(file); });
        sheets = co_await listing;
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Nothing of an earlier choice is touched until the sheets have been listed, so a cancelled
    // dialog or a failed listing leaves it in place.
    m_path = *path;
    m_fileLabel->setText(QFileInfo(m_path).fileName());
    m_sheet->comboBox()->clear();
    for (const QString& sheet : sheets)
        m_sheet->addItem(sheet, sheet);
    m_sheet->setVisible(sheets.size() > 1);
    // value(0) gives an empty name for an empty list, where at(0) would be out of range.
    co_await readSheet(sheets.value(0));
    if (self && m_table)
        showPage(ColumnsPage);
}

// Takes the name by value because the coroutine keeps its parameters across the wait; a reference
// to the caller's temporary could dangle.
QCoro::Task<void> ImportSpreadsheetScreen::readSheet(QString sheet)
{
    QPointer<ImportSpreadsheetScreen> self(this);
    const BusyScope busyScope = busy(QStringLiteral("Reading the spreadsheet…"));
    try {
        QFuture<SourceTable> reading
            = runOffThread([file = m_path, sheet] { return SpreadsheetSource::read(file, sheet); });
        SourceTable table = co_await reading;
        if (!self)
            co_return;
        // The table is replaced as a whole and never edited in place. Preview and import receive
        // the shared pointer, so the data does not have to be copied for them.
        m_table = std::make_shared<const SourceTable>(std::move(table));
        showTable();
    } catch (...) {
        // The failure may arrive after the screen is gone, and m_context may then no longer be
        // used.
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
    }
}

void ImportSpreadsheetScreen::showTable()
{
    const QStringList headers = m_table->headers();
    // Starts from the mapping that runImport() stored for such headers. The loop below expects one
    // entry for each header.
    const ImportMapping mapping = ImportMappingMemory::recall(m_context.state.store(), headers);
    // The first row holds the headers, so 41 rows mean 40 rows of data. An empty table gives -1,
    // which is displayed as 0 and leaves Preview disabled.
    const int rows = int(m_table->rows.size()) - 1;
    m_columnsHint->setText(
        QStringLiteral("%1 · %2 below the header. Choose what each column holds; \"Ignore\" leaves a column out.")
            .arg(QFileInfo(m_path).fileName(),
                rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(std::max(0, rows))));
    // The table stands on its side: each column of the file becomes one row here, so `c` counts
    // file columns and table rows alike.
    m_mapping->setRowCount(int(headers.size()));
    int rowHeight = 0;
    for (int c = 0; c < headers.size(); ++c) {
        auto* header = new QTableWidgetItem(headers.at(c));
        header->setToolTip(headers.at(c));
        m_mapping->setItem(c, 0, header);
        // The kit's drop-down, held off the row's edges so that its outline never touches them.
        auto* cell = new QWidget(m_mapping);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(cellInset, cellInset, cellInset, cellInset);
        auto* field = new DropDownField(QString(), cell);
        field->setObjectName(QStringLiteral("field%1").arg(c));
        field->comboBox()->setAccessibleName(headers.at(c));
        for (const ImportField f : ImportFields::all())
            field->addItem(ImportFields::label(f), ImportFields::key(f));
        // Each choice carries its field's key as data. Here the key selects the choice, and
        // currentMapping() later turns it back into a field.
        field->setCurrentData(ImportFields::key(mapping.at(c).field));
        cellLayout->addWidget(field);
        // Needed for eventFilter() to notice that the drop-down has taken the focus.
        field->comboBox()->installEventFilter(this);
        // The table takes ownership of the cell widget and deletes the one it replaces, so reading
        // another sheet leaves no old drop-downs behind.
        m_mapping->setCellWidget(c, 1, cell);
        // Keeps the tallest: a drop-down asking for 40 pixels makes the rows 48 high.
        rowHeight = std::max(rowHeight, field->sizeHint().height() + 2 * cellInset);
        QStringList sample;
        // Begins below the header and skips blanks, so cells reading blank, A, blank, B, C, D give
        // "A · B · C". A sparse column may be searched to its end.
        for (int r = 1; r < m_table->rows.size() && sample.size() < s_sampleRows; ++r) {
            const QString text = sampleText(m_table->rows.at(r).at(c).text);
            if (!text.isEmpty())
                sample.append(text);
        }
        auto* values = new QTableWidgetItem(sample.join(QStringLiteral(" · ")));
        values->setToolTip(sample.join(u'\n'));
        m_mapping->setItem(c, 2, values);
        // The plan on show was made with the old choice, so it must not remain open for import.
        connect(field, &DropDownField::activated, this, [this] { clearPreview(); });
    }
    m_mapping->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Has to follow the loop, since it measures the items and the drop-down of each row.
    fitMappingColumns();
    m_preview->setEnabled(rows > 0);
    clearPreview();
}

// Gives each column the widest of its title and contents, then hands spare room to the samples.
// With widths of 200, 180 and 300 in a viewport of 1000, the samples grow to 620; in one of 600
// they stay at 300 and the table scrolls.
void ImportSpreadsheetScreen::fitMappingColumns()
{
    // The viewport can be resized before any file has been read.
    if (m_mapping->rowCount() == 0)
        return;
    const QFontMetrics headerText(m_mapping->horizontalHeader()->font());
    const QFontMetrics cellText(m_mapping->font());
    // Room for the cell's margins and the header's sort indicator.
    constexpr int padding = 28;
    int widths[3] = {};
    for (int c = 0; c < 3; ++c)
        widths[c] = headerText.horizontalAdvance(m_mapping->horizontalHeaderItem(c)->text()) + padding;
    for (int r = 0; r < m_mapping->rowCount(); ++r) {
        // The cap includes the padding: a name 400 pixels wide asks for 428 and gets 360. The
        // column title is measured separately and is not capped.
        widths[0] = std::max(
            widths[0], std::min(maxNameWidth, cellText.horizontalAdvance(m_mapping->item(r, 0)->text()) + padding));
        // Drop-downs are not capped, because a cut one would hide which field is chosen.
        widths[1] = std::max(widths[1], fieldAt(r)->sizeHint().width() + 2 * cellInset);
        widths[2] = std::max(
            widths[2], std::min(maxSampleWidth, cellText.horizontalAdvance(m_mapping->item(r, 2)->text()) + padding));
    }
    // The samples take the room left over; a table wider than its window scrolls rather than squeezes.
    widths[2] = std::max(widths[2], m_mapping->viewport()->width() - widths[0] - widths[1]);
    // Widths that already fit are left alone, so a resize that alters nothing sets nothing.
    for (int c = 0; c < 3; ++c)
        if (m_mapping->columnWidth(c) != widths[c])
            m_mapping->setColumnWidth(c, widths[c]);
}

// Serves two kinds of watched object: the table's viewport for resizing and the drop-downs for
// focus. It only observes, and passes each event on to the base class.
bool ImportSpreadsheetScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mapping->viewport() && event->type() == QEvent::Resize)
        fitMappingColumns();
    // A field chooser reached with Tab is scrolled into view, as the table would do with a cell.
    if (event->type() == QEvent::FocusIn)
        for (int r = 0; r < m_mapping->rowCount(); ++r)
            if (fieldAt(r)->comboBox() == watched)
                m_mapping->scrollTo(m_mapping->model()->index(r, 1));
    return Screen::eventFilter(watched, event);
}

// The drop-down sits inside a padded wrapper, so it is looked up as the wrapper's child. The row
// must already have been filled by showTable().
DropDownField* ImportSpreadsheetScreen::fieldAt(int row) const
{
    return m_mapping->cellWidget(row, 1)->findChild<DropDownField*>();
}

// Empties the preview and disables Import together, so a plan that no longer matches the table or
// the mapping cannot be confirmed. Only showPlan() enables Import again.
void ImportSpreadsheetScreen::clearPreview()
{
    m_import->setEnabled(false);
    m_families->clear();
    m_summary->clear();
    m_problems->setVisible(false);
}

// Reads the drop-downs from top to bottom, which is the order of the columns in the file, so entry
// 0 describes the first column. A key that matches no field counts as Ignore.
ImportMapping ImportSpreadsheetScreen::currentMapping() const
{
    ImportMapping mapping;
    const QStringList headers = m_table ? m_table->headers() : QStringList();
    for (int c = 0; c < m_mapping->rowCount(); ++c) {
        const DropDownField* field = fieldAt(c);
        const ImportField chosen = ImportFields::fromKey(field->currentData().toString()).value_or(ImportField::Ignore);
        // A person field keeps the group its header names ("Child 1"), whichever field was chosen.
        mapping.columns.append(
            {chosen, ImportFields::isPersonField(chosen) ? ImportFields::groupOf(headers.value(c)) : QString()});
    }
    return mapping;
}

QCoro::Task<void> ImportSpreadsheetScreen::showPreview()
{
    QPointer<ImportSpreadsheetScreen> self(this);
    if (!m_table)
        co_return;
    const BusyScope busyScope = busy(QStringLiteral("Comparing with the data…"));
    try {
        // These options must match those in runImport(); otherwise the import could differ from
        // what was previewed.
        ImportOptions options;
        options.datePattern = m_context.state.settings().current().dateFormat;
        // The folder holding the spreadsheet: "/data/list.xlsx" gives "/data".
        options.photoFolder = QFileInfo(m_path).absolutePath();
        QCoro::Task<ImportPlan> planning
            = SpreadsheetImport::preview(m_context.state.databases().current(), m_table, currentMapping(), options);
        const ImportPlan plan = co_await planning;
        if (!self)
            co_return;
        // The tree is filled before the page is shown. If planning or filling fails, the user
        // stays on the column page with the mapping intact.
        showPlan(plan);
        showPage(PreviewPage);
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
    }
}

void ImportSpreadsheetScreen::showPlan(const ImportPlan& plan)
{
    const int added = plan.count(PlannedFamily::Status::New);
    const int updated = plan.count(PlannedFamily::Status::Updated);
    const int attention = plan.count(PlannedFamily::Status::NeedsAttention);
    m_summary->setText(QStringLiteral("%1 new, %2 updated, %3 unchanged, %4 needing attention (left out)")
                           .arg(added)
                           .arg(updated)
                           .arg(plan.count(PlannedFamily::Status::Unchanged))
                           .arg(attention));
    m_problems->setText(plan.mappingProblems.join(u'\n'));
    m_problems->setVisible(!plan.mappingProblems.isEmpty());

    // One group per outcome, in the order a volunteer acts on them: what is left out first.
    struct Group
    {
        PlannedFamily::Status status;
        QTreeWidgetItem* item = nullptr;
        int count = 0;
    };
    Group groups[] = {{PlannedFamily::Status::NeedsAttention}, {PlannedFamily::Status::Updated},
        {PlannedFamily::Status::New}, {PlannedFamily::Status::Unchanged}};
    // A group without families gets no item, and its null pointer makes the later loops pass over
    // it.
    for (Group& group : groups) {
        group.count = plan.count(group.status);
        if (group.count > 0)
            group.item = new QTreeWidgetItem({groupText(group.status, group.count)});
    }
    // Files each family under the group of its status. This relies on plan.count() agreeing with
    // plan.families, since a family of a group counted as empty would find no parent item.
    for (const PlannedFamily& family : plan.families) {
        QTreeWidgetItem* parent = nullptr;
        for (const Group& group : groups)
            if (group.status == family.status)
                parent = group.item;
        auto* item = new QTreeWidgetItem(parent, {familyText(family)});
        for (const QString& reason : family.attention)
            detailLine(item, reason);
        // Reasons for attention are listed whatever the status, but notes and field changes belong
        // to updated families alone.
        if (family.status != PlannedFamily::Status::Updated)
            continue;
        for (const QString& note : family.notes)
            detailLine(item, note);
        // An address added where none was stored reads "Address: – → Oak Street". The three texts
        // go into a single arg() call, so a "%1" inside a value is not taken for a placeholder.
        for (const FieldChange& change : family.changes)
            detailLine(item,
                QStringLiteral("%1: %2 → %3")
                    .arg(change.field, change.oldValue.isEmpty() ? QStringLiteral("–") : change.oldValue,
                        change.newValue));
    }
    QList<QTreeWidgetItem*> top;
    for (const Group& group : groups)
        if (group.item)
            top.append(group.item);
    QTreeWidgetItem* lookups = nullptr;
    // Two new regions and one new relationship give a heading with (3). The entry comes after the
    // family groups and is left out when nothing would be created.
    if (const qsizetype created = plan.newRegions.size() + plan.newRelationships.size(); created > 0) {
        auto* item = lookups
            = new QTreeWidgetItem({QStringLiteral("Regions and relationships to add (%1)").arg(created)});
        for (const CreatedLookup& region : plan.newRegions)
            new QTreeWidgetItem(item, {QStringLiteral("Region %1 (code %2)").arg(region.name, region.code)});
        for (const CreatedLookup& relation : plan.newRelationships)
            new QTreeWidgetItem(item, {QStringLiteral("Relationship %1 (code %2)").arg(relation.name, relation.code)});
        top.append(item);
    }
    // Painting is held back while the tree is replaced and unfolded, and must be switched on again
    // at the end. No return may come in between.
    m_families->setUpdatesEnabled(false);
    // Deletes the items of the previous plan; the new ones were built outside the tree and become
    // its property with the next call.
    m_families->clear();
    m_families->addTopLevelItems(top);
    QFont bold = m_families->font();
    bold.setBold(true);
    // Rows are all as tall as the first (uniform heights keep thousands of families quick): give it air.
    const int rowHeight = QFontMetrics(bold).height() + 10;
    for (QTreeWidgetItem* item : top) {
        item->setFont(0, bold);
        item->setFlags(Qt::ItemIsEnabled);
        item->setSizeHint(0, QSize(0, rowHeight));
    }
    // Expanding works only on items that already belong to a tree, so it has to wait until they
    // have been added.
    if (lookups)
        lookups->setExpanded(true);
    // Every group is open but the unchanged families; a long group shows its families with their
    // details folded.
    for (const Group& group : groups) {
        if (!group.item)
            continue;
        group.item->setExpanded(group.status != PlannedFamily::Status::Unchanged);
        // A group of 100 families opens its details and one of 101 keeps them folded. New families
        // stay folded at any count.
        if (group.status != PlannedFamily::Status::New && group.count <= s_openFamilies)
            for (int i = 0; i < group.item->childCount(); ++i)
                group.item->child(i)->setExpanded(true);
    }
    m_families->setUpdatesEnabled(true);
    // Unchanged families and those left out write nothing, so a plan of 0 new, 0 updated and 5
    // unchanged leaves Import disabled.
    m_import->setEnabled(added + updated > 0);
}

// Works from the table and the mapping again rather than from the plan on show. Import is enabled
// only after a preview, so m_table is set by the time this runs.
QCoro::Task<void> ImportSpreadsheetScreen::runImport()
{
    QPointer<ImportSpreadsheetScreen> self(this);
    const BusyScope busyScope = busy(QStringLiteral("Importing…"));
    try {
        ImportOptions options;
        options.datePattern = m_context.state.settings().current().dateFormat;
        options.photoFolder = QFileInfo(m_path).absolutePath();
        // The backup goes beside the database file; the sample organisation lives in memory.
        QString backup;
        // In Sample mode the path stays empty, so commit() is given no backup file.
        if (m_context.state.dbMode().current() == DbMode::actual)
            backup = QFileInfo(m_context.state.databases().actualPath())
                         .absoluteDir()
                         .filePath(SpreadsheetImport::backupFileName(QDateTime::currentDateTime()));
        // Read once before the wait and used twice, so the mapping remembered is the one that was
        // imported.
        const ImportMapping mapping = currentMapping();
        QCoro::Task<ImportOutcome> importing
            = SpreadsheetImport::commit(m_context.state.databases().current(), m_table, mapping, options, backup);
        const ImportOutcome outcome = co_await importing;
        if (!self)
            co_return;
        // Comes after the commit, so an import that fails does not change what showTable() will
        // suggest for these headers.
        QCoro::Task<void> remembering
            = ImportMappingMemory::remember(m_context.state.store(), m_table->headers(), mapping);
        co_await remembering;
        if (!self)
            co_return;
        // Prevents a second click from importing the same list again; a fresh preview decides anew
        // whether the button is enabled.
        m_import->setEnabled(false);
        m_summary->setText(outcome.summaryLine());
        QString message = QStringLiteral("Imported: ") + outcome.summaryLine();
        if (!outcome.backupPath.isEmpty())
            message += QStringLiteral(". Backup of the data before: ") + QFileInfo(outcome.backupPath).fileName()
                + outcome.photosLine();
        // Trouble with photos does not undo the import. The message still opens with what was
        // imported, and the problems follow it in the error style.
        if (outcome.photoProblems.isEmpty())
            m_context.messageBar.showSuccess(message);
        else
            m_context.messageBar.showError(
                message + QStringLiteral(". ") + outcome.photoProblems.join(QStringLiteral(". ")));
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
    }
}
