#pragma once

#include "number_format.h"
#include "sheet.h"
#include "workbook_limits.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class ZipArchive;

/// Reads an .xlsx workbook (Office Open XML spreadsheet) into the reading view, streaming each part
/// through the XML parser. Opening reads the workbook's structure and cell styles; sheets are read
/// one at a time by exact name. Every failure — not a zip, damaged parts, hostile content, anything
/// beyond the limits — is a WorkbookError. Not thread-safe; use one reader on one thread.
class WorkbookReader
{
public:
    /// Opens a workbook held in memory.
    explicit WorkbookReader(const QByteArray& bytes, const WorkbookLimits& limits = {});
    /// The bytes of the file at `path`, refused when larger than the limits allow.
    static QByteArray readFileBytes(const QString& path, const WorkbookLimits& limits = {});
    /// Reads the whole file at `path` and opens it.
    static std::unique_ptr<WorkbookReader> openFile(const QString& path, const WorkbookLimits& limits = {});
    ~WorkbookReader();

    /// The sheet names in workbook order, exactly as stored.
    QStringList sheetNames() const;
    /// Whether the workbook counts dates from 1904 rather than 1900.
    bool date1904() const { return m_date1904; }
    /// Reads the sheet named exactly `name`. Throws WorkbookError when there is none.
    Sheet readSheet(const QString& name);

    /// Decodes the `_xHHHH_` escapes that writers use for characters XML cannot carry.
    static QString unescapeText(const QString& text);
    /// The 0-based column and row of a cell reference such as "B7"; throws for references outside
    /// the sheet's 16384 columns and 1048576 rows.
    static std::pair<int, int> parseReference(std::string_view reference);

private:
    struct SheetEntry
    {
        QString name;
        QString part;
    };

    QString findWorkbookPart();
    QHash<QString, std::pair<QString, QString>> readRelationships(const QString& sourcePart);
    void readWorkbook(const QString& workbookPart);
    void readStyles(const QString& part);
    void readSharedStrings();

    std::unique_ptr<ZipArchive> m_zip;
    WorkbookLimits m_limits;
    bool m_date1904 = false;
    std::vector<SheetEntry> m_sheets;
    QString m_sharedStringsPart;
    bool m_sharedStringsRead = false;
    std::vector<QString> m_sharedStrings;
    std::vector<NumberFormat::Shows> m_cellFormats; ///< per cell style index
    qint64 m_cellsRead = 0;
};
