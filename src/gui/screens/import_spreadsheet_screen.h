#pragma once

#include "screens/screen.h"
#include "services/import/import_mapping.h"
#include "services/import/import_plan.h"
#include "services/import/source_table.h"

#include <QCoroTask>

#include <memory>

class DropDownField;
class Notice;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;

/// "Import from a spreadsheet": a wizard of three pages over one row of buttons that always stays in
/// the window — the file; its sheet and the field of every column, with a sample of its first values;
/// the preview of every family (new, updated field by field, needing attention, with counts) — and the
/// import, which saves a backup workbook beside the database and writes in one transaction.
class ImportSpreadsheetScreen : public Screen
{
    Q_OBJECT
public:
    explicit ImportSpreadsheetScreen(ScreenContext& context);

    enum Page { FilePage, ColumnsPage, PreviewPage };
    /// The page shown.
    Page page() const;

private:
    QWidget* buildFilePage();
    QWidget* buildColumnsPage();
    QWidget* buildPreviewPage();
    QWidget* buildButtons();
    void showPage(Page page);
    void showTable();
    /// Gives the mapping table's columns the width of their content (a header never narrower than its
    /// text, the field chooser as wide as its longest field) and the samples what is left; wider than
    /// the window, the table scrolls sideways.
    void fitMappingColumns();
    /// The field chooser of the mapping table's row.
    DropDownField* fieldAt(int row) const;
    void clearPreview();
    void showPlan(const ImportPlan& plan);
    ImportMapping currentMapping() const;

    QCoro::Task<void> chooseFile();
    QCoro::Task<void> readSheet(QString sheet);
    QCoro::Task<void> showPreview();
    QCoro::Task<void> runImport();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QString m_path;
    std::shared_ptr<const SourceTable> m_table;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_step = nullptr;
    QPushButton* m_chooseFile = nullptr;
    QLabel* m_fileLabel = nullptr;
    DropDownField* m_sheet = nullptr;
    QLabel* m_columnsHint = nullptr;
    QTableWidget* m_mapping = nullptr;
    QLabel* m_summary = nullptr;
    Notice* m_problems = nullptr;
    QTreeWidget* m_families = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_import = nullptr;
};
