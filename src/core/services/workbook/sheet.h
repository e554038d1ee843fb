#pragma once

#include "cell_value.h"

#include <QList>
#include <QString>

#include <vector>

/// One row of a sheet in the reading view: as long as the sheet's widest used row, cells addressed
/// by 0-based column. Only the cells that hold a value are stored.
class SheetRow
{
public:
    struct Cell
    {
        int column = 0;
        CellValue value;
    };

    SheetRow() = default;
    SheetRow(int index, int length, std::vector<Cell> cells);
    /// A row whose cell i is `cells[i]` (Empty values for cells without a value).
    static SheetRow fromValues(const QList<CellValue>& cells, int index = 0);

    /// 0-based row number within the sheet (the header is row 0).
    int index() const { return m_index; }
    /// Number of cells in the row (the sheet's width).
    int length() const { return m_length; }
    /// The cell at `column`; an Empty value when it holds none or lies beyond the row.
    const CellValue& at(int column) const;
    const std::vector<Cell>& cells() const { return m_cells; }

    void setLength(int length) { m_length = length; }

private:
    int m_index = 0;
    int m_length = 0;
    std::vector<Cell> m_cells; ///< ascending by column
};

/// One worksheet in the reading view: rows up to the last used one, each as wide as the widest.
/// Rows without any value are not stored; `rows()` lists the others in ascending order.
class Sheet
{
public:
    Sheet() = default;
    Sheet(QString name, std::vector<SheetRow> rows);

    const QString& name() const { return m_name; }
    /// Rows up to and including the last used one.
    int rowCount() const { return m_rowCount; }
    /// Cells per row: the widest used row's length.
    int columnCount() const { return m_columnCount; }
    /// The rows that hold at least one value, ascending by index.
    const std::vector<SheetRow>& rows() const { return m_rows; }
    /// Row `index`; an empty row of the sheet's width when it holds no value.
    SheetRow row(int index) const;

private:
    QString m_name;
    int m_rowCount = 0;
    int m_columnCount = 0;
    std::vector<SheetRow> m_rows;
};
