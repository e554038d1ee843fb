#pragma once

#include "screens/screen.h"
#include "services/import/import_mapping.h"
#include "services/import/source_table.h"

#include <QCoroTask>

#include <memory>

class DropDownField;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

/// "Import from a spreadsheet": the office's own file in four steps on one page — the file, its sheet,
/// the field of every column (with a sample of its first values), the preview of every family — and
/// the import, which saves a backup workbook beside the database and writes in one transaction.
class ImportSpreadsheetScreen : public Screen
{
    Q_OBJECT
public:
    explicit ImportSpreadsheetScreen(ScreenContext& context);

private:
    void buildSteps(QWidget* page);
    void showTable();
    ImportMapping currentMapping() const;

    QCoro::Task<void> chooseFile();
    QCoro::Task<void> readSheet(QString sheet);
    QCoro::Task<void> showPreview();
    QCoro::Task<void> runImport();

    QString m_path;
    std::shared_ptr<const SourceTable> m_table;
    QPushButton* m_chooseFile = nullptr;
    QLabel* m_fileLabel = nullptr;
    DropDownField* m_sheet = nullptr;
    QTableWidget* m_mapping = nullptr;
    QPushButton* m_preview = nullptr;
    QLabel* m_summary = nullptr;
    QListWidget* m_families = nullptr;
    QPushButton* m_import = nullptr;
};
