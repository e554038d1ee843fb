#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The outcome of an append or a restore from a backup workbook.
struct ImportResult
{
    /// Rows inserted into the database, over all four sheets.
    int imported = 0;
    /// Rows not inserted because a record with the same code already existed (append only).
    int skipped = 0;
    /// One message per failed row, in the order they arose; or the one missing-sheets message.
    QStringList errors;
    /// Rows that hold values but not their key fields, and so were passed over.
    int passedOver = 0;
    /// Of the photos the members had before a restore, those kept by the members whose codes the
    /// workbook holds; nothing when there were none (and for an append, which keeps every photo).
    std::optional<int> photosKept;
    /// The photos of members whose codes the workbook does not hold, deleted with them.
    int photosDropped = 0;

    bool operator==(const ImportResult&) const = default;

    /// "N records imported, N skipped, N errors", ", N passed over" when rows were passed over, and
    /// ", N photos kept, N dropped" after a restore of members that had photos.
    QString summaryLine() const
    {
        // The plural stands even for one: the line reads as a fixed tally.
        QString line = QStringLiteral("%1 records imported, %2 skipped, %3 errors")
                           .arg(imported)
                           .arg(skipped)
                           .arg(errors.size());
        if (passedOver > 0)
            line += QStringLiteral(", %1 passed over").arg(passedOver);
        if (photosKept)
            line += QStringLiteral(", %1 photos kept, %2 dropped").arg(*photosKept).arg(photosDropped);
        return line;
    }
};
