#include "screens/import_spreadsheet_screen.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "screens/centered_column.h"
#include "services/import/spreadsheet_import.h"
#include "state/app_state.h"
#include "state/database_provider.h"
#include "state/db_mode_notifier.h"
#include "state/settings_notifier.h"
#include "utils/kinfolio_error.h"
#include "utils/off_thread.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

/// How many values of each column the mapping table shows.
constexpr int s_sampleRows = 3;

QLabel* stepLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("kfRole", QStringLiteral("sectionHeader"));
    return label;
}

QString statusText(PlannedFamily::Status status)
{
    switch (status) {
    case PlannedFamily::Status::New:
        return QStringLiteral("New");
    case PlannedFamily::Status::Updated:
        return QStringLiteral("Updated");
    case PlannedFamily::Status::Unchanged:
        return QStringLiteral("Unchanged");
    case PlannedFamily::Status::NeedsAttention:
        return QStringLiteral("Needs attention");
    }
    return {};
}

} // namespace

ImportSpreadsheetScreen::ImportSpreadsheetScreen(ScreenContext& context)
    : Screen(context, QStringLiteral("Import from a spreadsheet"))
{
    setObjectName(QStringLiteral("importSpreadsheetScreen"));
    auto* page = new CenteredColumn(760, 24, body());
    bodyLayout()->addWidget(page);
    buildSteps(page);
}

void ImportSpreadsheetScreen::buildSteps(QWidget* page)
{
    auto* column = static_cast<CenteredColumn*>(page)->column();
    column->addWidget(stepLabel(QStringLiteral("1. File"), page));
    auto* fileRow = new QHBoxLayout;
    m_chooseFile = new QPushButton(QStringLiteral("Choose a spreadsheet…"), page);
    m_chooseFile->setObjectName(QStringLiteral("chooseFileButton"));
    m_chooseFile->setProperty("kfRole", QStringLiteral("filled"));
    m_fileLabel = new QLabel(QStringLiteral(".xlsx, .ods, .csv or .txt"), page);
    m_fileLabel->setObjectName(QStringLiteral("fileLabel"));
    m_fileLabel->setProperty("kfRole", QStringLiteral("secondary"));
    fileRow->addWidget(m_chooseFile);
    fileRow->addWidget(m_fileLabel, 1);
    column->addLayout(fileRow);

    m_sheet = new DropDownField(QStringLiteral("Sheet"), page);
    m_sheet->setObjectName(QStringLiteral("sheetField"));
    m_sheet->setVisible(false);
    column->addWidget(m_sheet);

    column->addWidget(stepLabel(QStringLiteral("2. Columns"), page));
    m_mapping = new QTableWidget(0, 3, page);
    m_mapping->setObjectName(QStringLiteral("mappingTable"));
    m_mapping->setHorizontalHeaderLabels(
        {QStringLiteral("Column"), QStringLiteral("Field"), QStringLiteral("First values")});
    m_mapping->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_mapping->verticalHeader()->setVisible(false);
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_mapping->setMinimumHeight(220);
    column->addWidget(m_mapping, 2);

    column->addWidget(stepLabel(QStringLiteral("3. Preview"), page));
    m_preview = new QPushButton(QStringLiteral("Preview"), page);
    m_preview->setObjectName(QStringLiteral("previewButton"));
    m_preview->setEnabled(false);
    m_summary = new QLabel(page);
    m_summary->setObjectName(QStringLiteral("previewSummary"));
    m_summary->setWordWrap(true);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(m_preview);
    previewRow->addWidget(m_summary, 1);
    column->addLayout(previewRow);
    m_families = new QListWidget(page);
    m_families->setObjectName(QStringLiteral("previewList"));
    m_families->setWordWrap(true);
    m_families->setMinimumHeight(160);
    column->addWidget(m_families, 2);

    m_import = new QPushButton(QStringLiteral("Import"), page);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setProperty("kfRole", QStringLiteral("filled"));
    m_import->setEnabled(false);
    column->addWidget(m_import, 0, Qt::AlignRight);

    // Preview and Import are enabled by the steps before them; the busy overlay covers them meanwhile.
    for (QWidget* control :
        {static_cast<QWidget*>(m_chooseFile), static_cast<QWidget*>(m_sheet), static_cast<QWidget*>(m_mapping)})
        disableWhileBusy(control);
    connect(m_chooseFile, &QPushButton::clicked, this, [this] { track(chooseFile()); });
    connect(m_sheet, &DropDownField::activated, this, [this](int) { track(readSheet(m_sheet->currentText())); });
    connect(m_preview, &QPushButton::clicked, this, [this] { track(showPreview()); });
    connect(m_import, &QPushButton::clicked, this, [this] { track(runImport()); });
}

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
        const BusyScope busyScope = busy(QStringLiteral("Reading the spreadsheet…"));
        QFuture<QStringList> listing = runOffThread([file = *path] { return SpreadsheetSource::sheetNames(file); });
        sheets = co_await listing;
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    m_path = *path;
    m_fileLabel->setText(QFileInfo(m_path).fileName());
    m_sheet->comboBox()->clear();
    for (const QString& sheet : sheets)
        m_sheet->addItem(sheet, sheet);
    m_sheet->setVisible(sheets.size() > 1);
    co_await readSheet(sheets.value(0));
}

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
        m_table = std::make_shared<const SourceTable>(std::move(table));
        showTable();
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
    }
}

void ImportSpreadsheetScreen::showTable()
{
    const QStringList headers = m_table->headers();
    const ImportMapping mapping = ImportMappingMemory::recall(m_context.state.store(), headers);
    m_mapping->setRowCount(int(headers.size()));
    for (int c = 0; c < headers.size(); ++c) {
        m_mapping->setItem(c, 0, new QTableWidgetItem(headers.at(c)));
        auto* field = new QComboBox(m_mapping);
        field->setObjectName(QStringLiteral("field%1").arg(c));
        for (const ImportField f : ImportFields::all())
            field->addItem(ImportFields::label(f), ImportFields::key(f));
        field->setCurrentIndex(field->findData(ImportFields::key(mapping.at(c).field)));
        field->setProperty("group", mapping.at(c).group);
        m_mapping->setCellWidget(c, 1, field);
        QStringList sample;
        for (int r = 1; r < m_table->rows.size() && sample.size() < s_sampleRows; ++r) {
            const QString text = m_table->rows.at(r).at(c).text.simplified();
            if (!text.isEmpty())
                sample.append(text);
        }
        m_mapping->setItem(c, 2, new QTableWidgetItem(sample.join(QStringLiteral(" · "))));
        connect(field, &QComboBox::activated, this, [this] {
            m_import->setEnabled(false);
            m_families->clear();
            m_summary->clear();
        });
    }
    m_mapping->resizeColumnsToContents();
    m_preview->setEnabled(m_table->rows.size() > 1);
    m_import->setEnabled(false);
    m_families->clear();
    m_summary->setText(QStringLiteral("%1 rows below the header").arg(m_table->rows.size() - 1));
}

ImportMapping ImportSpreadsheetScreen::currentMapping() const
{
    ImportMapping mapping;
    const QStringList headers = m_table ? m_table->headers() : QStringList();
    for (int c = 0; c < m_mapping->rowCount(); ++c) {
        const auto* field = static_cast<QComboBox*>(m_mapping->cellWidget(c, 1));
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
        ImportOptions options;
        options.datePattern = m_context.state.settings().current().dateFormat;
        options.photoFolder = QFileInfo(m_path).absolutePath();
        QCoro::Task<ImportPlan> planning
            = SpreadsheetImport::preview(m_context.state.databases().current(), m_table, currentMapping(), options);
        const ImportPlan plan = co_await planning;
        if (!self)
            co_return;
        m_families->clear();
        for (const PlannedFamily& family : plan.families) {
            if (family.status == PlannedFamily::Status::Unchanged)
                continue;
            QString text = statusText(family.status) + QStringLiteral(" — ") + family.label();
            QStringList details = family.attention;
            for (const FieldChange& change : family.changes)
                details.append(QStringLiteral("%1: %2 → %3").arg(change.field, change.oldValue, change.newValue));
            if (family.status != PlannedFamily::Status::New && !details.isEmpty())
                text += u'\n' + details.join(u'\n');
            m_families->addItem(text);
        }
        QString summary = QStringLiteral("%1 new, %2 updated, %3 unchanged, %4 needing attention (left out)")
                              .arg(plan.count(PlannedFamily::Status::New))
                              .arg(plan.count(PlannedFamily::Status::Updated))
                              .arg(plan.count(PlannedFamily::Status::Unchanged))
                              .arg(plan.count(PlannedFamily::Status::NeedsAttention));
        for (const QString& problem : plan.mappingProblems)
            summary += u'\n' + problem;
        m_summary->setText(summary);
        m_import->setEnabled(plan.count(PlannedFamily::Status::New) + plan.count(PlannedFamily::Status::Updated) > 0);
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorText(std::current_exception()));
    }
}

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
        if (m_context.state.dbMode().current() == DbMode::actual)
            backup = QFileInfo(m_context.state.databases().actualPath())
                         .absoluteDir()
                         .filePath(SpreadsheetImport::backupFileName(QDateTime::currentDateTime()));
        const ImportMapping mapping = currentMapping();
        QCoro::Task<ImportOutcome> importing
            = SpreadsheetImport::commit(m_context.state.databases().current(), m_table, mapping, options, backup);
        const ImportOutcome outcome = co_await importing;
        if (!self)
            co_return;
        QCoro::Task<void> remembering
            = ImportMappingMemory::remember(m_context.state.store(), m_table->headers(), mapping);
        co_await remembering;
        if (!self)
            co_return;
        m_import->setEnabled(false);
        m_summary->setText(outcome.summaryLine());
        QString message = QStringLiteral("Imported: ") + outcome.summaryLine();
        if (!outcome.backupPath.isEmpty())
            message += QStringLiteral(". Backup of the data before: ") + QFileInfo(outcome.backupPath).fileName()
                + outcome.photosLine();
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
