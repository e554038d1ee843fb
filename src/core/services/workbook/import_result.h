#pragma once

#include <QString>
#include <QStringList>

/// The outcome of an append or a restore from a backup workbook.
struct ImportResult
{
    /// Rows inserted into the database, over all four sheets.
    int imported = 0;
    /// Rows not inserted because a record with the same code already existed (append only).
    int skipped = 0;
    /// One message per failed row, in the order they arose; or the one missing-sheets message.
    QStringList errors;

    bool operator==(const ImportResult&) const = default;
};
