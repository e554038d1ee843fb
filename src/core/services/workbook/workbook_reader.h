#pragma once

#include "number_format.h"
#include "sheet.h"
#include "workbook_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class WorkbookPackage;

/// Reads an .xlsx workbook (Office Open XML spreadsheet) into the reading view, streaming each part
/// through the XML parser. Opening reads the workbook's structure and cell styles; sheets are read
/// one at a time by exact name. Every failure — not a zip, damaged parts, hostile content, anything
/// beyond the limits — is a WorkbookError. Not thread-safe; use one reader on one thread, and its
/// twin on another.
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

    /// A second reader of the same workbook, for another thread: it shares this one's styles, its
    /// texts (read now, once for both) and its count of cells within the limits.
    std::unique_ptr<WorkbookReader> twin();

    /// The sheet names in workbook order, exactly as stored.
    QStringList sheetNames() const;
    /// Whether the workbook counts dates from 1904 rather than 1900.
    bool date1904() const;
    /// Reads the sheet named exactly `name`. Throws WorkbookError when there is none.
    Sheet readSheet(const QString& name);

    /// Decodes the `_xHHHH_` escapes that writers use for characters XML cannot carry.
    static QString unescapeText(const QString& text);
    /// The 0-based column and row of a cell reference such as "B7"; throws for references outside
    /// the sheet's 16384 columns and 1048576 rows.
    static std::pair<int, int> parseReference(std::string_view reference);

private:
    /// What the readers of one file share.
    struct Shared
    {
        std::once_flag stringsRead;
        std::vector<QString> strings;
        std::vector<NumberFormat::Shows> cellFormats; ///< per cell style index
        std::atomic<qint64> cellsRead = 0;
    };

    WorkbookReader(const QByteArray& bytes, const WorkbookLimits& limits, std::shared_ptr<Shared> shared);
    void readStyles(const QString& part);
    void readSharedStrings();

    QByteArray m_bytes;
    std::unique_ptr<WorkbookPackage> m_package;
    WorkbookLimits m_limits;
    std::shared_ptr<Shared> m_shared;
};
