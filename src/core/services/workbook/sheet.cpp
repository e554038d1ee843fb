/*
 * Holds a worksheet sparsely but answers lookups as if it were a full grid. Both lookups are
 * binary searches, so cells must arrive ascending by column and rows ascending by index; nothing
 * here sorts them. A position without a stored value yields an empty value or an empty row rather
 * than an error.
 */
#include "sheet.h"

#include <algorithm>

SheetRow::SheetRow(int index, int length, std::vector<Cell> cells)
    : m_index(index)
    , m_length(length)
    , m_cells(std::move(cells))
{
}

SheetRow SheetRow::fromValues(const QList<CellValue>& cells, int index)
{
    std::vector<Cell> stored;
    for (int c = 0; c < cells.size(); ++c)
        if (cells.at(c).hasValue())
            stored.push_back({c, cells.at(c)});
    return SheetRow(index, int(cells.size()), std::move(stored));
}

const CellValue& SheetRow::at(int column) const
{
    // Static, so that the returned reference stays valid after the call.
    static const CellValue empty;
    if (column < 0 || column >= m_length)
        return empty;
    const auto it = std::lower_bound(
        m_cells.begin(), m_cells.end(), column, [](const Cell& cell, int c) { return cell.column < c; });
    return it != m_cells.end() && it->column == column ? it->value : empty;
}

Sheet::Sheet(QString name, std::vector<SheetRow> rows)
    : m_name(std::move(name))
    , m_rows(std::move(rows))
{
    for (const SheetRow& r : m_rows) {
        m_rowCount = std::max(m_rowCount, r.index() + 1);
        if (!r.cells().empty())
            m_columnCount = std::max(m_columnCount, r.cells().back().column + 1);
    }
    // The width is known only after the first pass. A row still at length 0 would answer at() with
    // an empty value for any column, whatever it stores.
    for (SheetRow& r : m_rows)
        r.setLength(m_columnCount);
}

SheetRow Sheet::row(int index) const
{
    const auto it
        = std::lower_bound(m_rows.begin(), m_rows.end(), index, [](const SheetRow& r, int i) { return r.index() < i; });
    if (it != m_rows.end() && it->index() == index)
        return *it;
    return SheetRow(index, m_columnCount, {});
}
