#pragma once

#include <QtGlobal>

/// Bounds that keep a damaged or hostile workbook from taking the reader's time and memory. A backup
/// of ten thousand families stays far below every one of them.
struct WorkbookLimits
{
    /// Size of the .xlsx file itself.
    qint64 maxFileBytes = 128ll << 20;
    /// Uncompressed size of any one part (a sheet's XML, the shared strings, …).
    qint64 maxPartBytes = 128ll << 20;
    /// Uncompressed bytes read over all parts.
    qint64 maxTotalBytes = 256ll << 20;
    /// Cells with a value, over all sheets read.
    qint64 maxCells = 2'000'000;
    /// Entries of the shared-string table.
    qint64 maxSharedStrings = 2'000'000;
    /// Entries of the zip archive.
    qint64 maxEntries = 10'000;
};
