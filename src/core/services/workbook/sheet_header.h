#pragma once

#include "sheet.h"

#include <QString>
#include <QStringList>

#include <vector>

/// Where the named columns of a sheet stand, as its header row names them. Names are compared
/// without regard to case and to blanks around them; columns the header does not ask for are
/// ignored, and they may stand in any order. The header row is the first row that names every
/// column asked for: a sheet sorted together with its header still finds it among the records.
class SheetHeader
{
public:
    /// Looks for the header row of `sheet` naming every one of `names`.
    static SheetHeader locate(const Sheet& sheet, const QStringList& names);

    /// Whether a row names every column asked for.
    bool found() const { return m_rowIndex >= 0; }
    /// 0-based index of the header row, -1 when there is none.
    int rowIndex() const { return m_rowIndex; }
    /// The 0-based column of `names[i]`; -1 when there is no header row.
    int column(int i) const { return m_columns.at(size_t(i)); }
    /// The names asked for that the row coming closest to a header lacks (all of them when no row
    /// names any), in the order asked; empty when found.
    const QStringList& missing() const { return m_missing; }

    /// "Sheet Members has no column email." or "… no columns email, address.", for a refusal.
    QString missingText(const QString& sheetName) const;

private:
    int m_rowIndex = -1;
    std::vector<int> m_columns;
    QStringList m_missing;
};
