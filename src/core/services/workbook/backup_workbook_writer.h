#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <string>
#include <vector>

/// One sheet of a backup workbook before it is encoded: a name, the header texts and the data rows,
/// each cell an integer or a text. Texts are kept as UTF-8 in one buffer, ready for the writer,
/// because a backup has hundreds of thousands of cells.
class BackupSheet
{
public:
    BackupSheet() = default;
    BackupSheet(QByteArray name, QList<QByteArray> headers);

    const QByteArray& name() const { return m_name; }
    const QList<QByteArray>& headers() const { return m_headers; }
    qsizetype columnCount() const { return m_headers.size(); }
    qsizetype rowCount() const { return columnCount() ? qsizetype(m_cells.size()) / columnCount() : 0; }

    /// Marks the columns that hold numbers; all others are text columns, formatted as text in the
    /// whole column so that a spreadsheet program keeps what is typed in them as text.
    void setNumberColumns(std::vector<bool> numbers) { m_numberColumns = std::move(numbers); }
    bool isNumberColumn(qsizetype column) const
    {
        return size_t(column) < m_numberColumns.size() && m_numberColumns[size_t(column)];
    }

    /// Makes room for `rows` rows before they are added: a backup's sheets hold hundreds of thousands
    /// of cells, and growing step by step would copy them again and again.
    void reserve(qint64 rows)
    {
        const size_t cells = size_t(qMax<qint64>(rows, 0)) * size_t(columnCount());
        m_cells.reserve(cells);
        m_text.reserve(cells * 16);
    }

    /// Appends the next cell of the current row (rows fill up column by column).
    void addNumber(qint64 value) { m_cells.push_back({value, -1}); }
    /// Appends a text cell; null or empty text is written as an empty text cell.
    void addText(const char* utf8, int size);
    /// Why the UTF-8 text cannot go into a cell as it is ("has 40,000 characters, …"), or an empty
    /// text when it can: no more characters than a cell holds, and only characters an XML text
    /// carries (no NUL, no U+FFFE or U+FFFF, no broken or surrogate sequences).
    static QString whyUnwritable(const char* utf8, int size);

    bool isNumber(qsizetype row, qsizetype column) const { return cell(row, column).length < 0; }
    qint64 number(qsizetype row, qsizetype column) const { return cell(row, column).value; }
    /// The NUL-terminated UTF-8 text of a text cell.
    const char* text(qsizetype row, qsizetype column) const { return m_text.data() + cell(row, column).value; }
    int textLength(qsizetype row, qsizetype column) const { return cell(row, column).length; }

private:
    struct Cell
    {
        qint64 value; ///< the number, or the offset of the text in m_text
        int length; ///< -1 for a number
    };
    const Cell& cell(qsizetype row, qsizetype column) const { return m_cells[size_t(row * columnCount() + column)]; }

    QByteArray m_name;
    QList<QByteArray> m_headers;
    std::vector<Cell> m_cells;
    std::string m_text;
    std::vector<bool> m_numberColumns;
};

/// The content of a backup workbook: the sheets "Regions", "Relationships", "Members" and
/// "MemberFamilies", in this order.
struct BackupContent
{
    std::array<BackupSheet, 4> sheets;
};

/// Encodes backup content as an .xlsx workbook: each sheet with its header row, number cells and
/// text cells as the content says. CPU-bound: run it off the UI thread.
class BackupWorkbookWriter
{
public:
    /// Writes the workbook to `path`, atomically: everything, the writer's own temporary files
    /// included, goes beside it, and an existing file is replaced only by a complete workbook.
    /// Throws KinfolioError naming the file and the cause (a full disk, a read-only folder, …).
    static void write(const BackupContent& content, const QString& path);
};
