#pragma once

#include <QtGlobal>

/// Bounds that keep a damaged or hostile workbook from taking the reader's time and memory. A backup
/// of a hundred thousand families (about 3.6 million cells, 250 MB of XML) stays well below every
/// one of them, and a backup refuses up front what a restore would not read.
struct WorkbookLimits
{
    /// Size of the .xlsx file itself.
    qint64 maxFileBytes = 256ll << 20;
    /// Uncompressed size of any one part (a sheet's XML, the shared strings, …).
    qint64 maxPartBytes = 1024ll << 20;
    /// Uncompressed bytes read over all parts.
    qint64 maxTotalBytes = 2048ll << 20;
    /// Cells with a value, over all sheets read.
    qint64 maxCells = 8'000'000;
    /// Entries of the shared-string table.
    qint64 maxSharedStrings = 8'000'000;
    /// UTF-8 bytes of all shared strings together: every text of a backup of a hundred thousand
    /// families fits several times over.
    qint64 maxSharedStringBytes = 256ll << 20;
    /// Entries of the zip archive.
    qint64 maxEntries = 10'000;
};
