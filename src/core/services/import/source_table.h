#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// One cell of a spreadsheet an office brings in, as text with what the file said it was. Numbers and
/// dates matter: a phone typed as a number has lost its leading zero, a date cell needs no guessing.
struct SourceCell
{
    enum class Kind : quint8 {
        Text, ///< as written
        Number, ///< a number cell: whole numbers in decimal digits, others in their shortest form
        Date, ///< a date cell: "yyyy-MM-dd"
    };

    QString text;
    Kind kind = Kind::Text;

    bool isBlank() const { return text.trimmed().isEmpty(); }
    bool operator==(const SourceCell&) const = default;
};

/// A row that holds at least one value, with its 1-based number in the file (the record number of a
/// CSV file, whose records may span lines).
struct SourceRow
{
    int number = 0;
    QList<SourceCell> cells;

    /// The cell at `column`; a blank one beyond the row.
    SourceCell at(int column) const { return column < cells.size() ? cells.at(column) : SourceCell{}; }
};

/// The sheet of a spreadsheet as a table of texts: the rows that hold a value, in file order. The first
/// of them is the header.
struct SourceTable
{
    QString sheet;
    QList<SourceRow> rows;

    /// The header texts (the first row), trimmed; empty for an empty table.
    QStringList headers() const;
    /// The widest row's length.
    int columnCount() const;
};

/// Reads the spreadsheets an office keeps its records in: .xlsx and .ods workbooks (a sheet chosen by
/// name) and .csv/.txt files (UTF-8 with or without BOM, UTF-16 with BOM, else Windows-1252; the
/// delimiter found among comma, semicolon and tab; quoted fields may hold line breaks). Failures are
/// KinfolioError with a message for the user. CPU-bound: run it off the UI thread.
namespace SpreadsheetSource {

/// The sheet names of a workbook in order; for a CSV file its one table, named after the file.
QStringList sheetNames(const QString& path);
/// The sheet named `sheet` (the first one when empty). Throws when there is no such sheet.
SourceTable read(const QString& path, const QString& sheet = {});

/// The table of CSV bytes (encoding and delimiter found as above).
SourceTable readCsv(const QByteArray& bytes, const QString& name = {});
/// The CSV bytes as text: BOM first, then UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeText(const QByteArray& bytes);
/// The sheet names of .ods bytes, and one sheet of them (the first when `sheet` is empty).
QStringList odsSheetNames(const QByteArray& bytes);
SourceTable readOds(const QByteArray& bytes, const QString& sheet = {});

} // namespace SpreadsheetSource
