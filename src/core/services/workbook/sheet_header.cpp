#include "sheet_header.h"

namespace {

/// The column of each name in `row` (-1 where the row does not name it), and how many it names.
int match(const SheetRow& row, const QStringList& names, std::vector<int>& columns)
{
    columns.assign(size_t(names.size()), -1);
    int matched = 0;
    for (const SheetRow::Cell& cell : row.cells()) {
        const CellValue value = cell.value.cached();
        if (value.kind() != CellValue::Kind::Text)
            continue;
        const QString text = value.textValue().trimmed();
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The first column of a name counts; a second one of the same name is ignored.
            if (columns[size_t(i)] < 0 && text.compare(names.at(i), Qt::CaseInsensitive) == 0) {
                columns[size_t(i)] = cell.column;
                ++matched;
                break;
            }
        }
    }
    return matched;
}

} // namespace

SheetHeader SheetHeader::locate(const Sheet& sheet, const QStringList& names)
{
    SheetHeader header;
    std::vector<int> columns;
    std::vector<int> closest(size_t(names.size()), -1);
    int best = 0;
    for (const SheetRow& row : sheet.rows()) {
        const int matched = match(row, names, columns);
        if (matched == names.size()) {
            header.m_rowIndex = row.index();
            header.m_columns = std::move(columns);
            return header;
        }
        if (matched > best) {
            best = matched;
            closest = columns;
        }
    }
    header.m_columns.assign(size_t(names.size()), -1);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (closest[size_t(i)] < 0)
            header.m_missing.append(names.at(i));
    return header;
}

QString SheetHeader::missingText(const QString& sheetName) const
{
    return m_missing.size() == 1
        ? QStringLiteral("Sheet %1 has no column %2.").arg(sheetName, m_missing.first())
        : QStringLiteral("Sheet %1 has no columns %2.").arg(sheetName, m_missing.join(QStringLiteral(", ")));
}
