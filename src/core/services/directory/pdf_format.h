#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The paper a printed directory is made for.
enum class PdfPaper { A4, Letter };

/// How a printed directory is made: the paper, whether its pages are imposed two-up for a folded
/// booklet (A5 pages on A4 sheets, half-letter pages on Letter sheets), and large print (type 1.4
/// times the size, one family per half page). The default is the plain A4 directory.
struct PdfPrintFormat
{
    PdfPaper paper = PdfPaper::A4;
    bool booklet = false;
    bool largePrint = false;

    bool operator==(const PdfPrintFormat&) const = default;

    /// The papers by the names the command line and the preferences use ("a4", "letter").
    static QStringList paperNames() { return {QStringLiteral("a4"), QStringLiteral("letter")}; }
    static QString paperName(PdfPaper paper) { return paperNames().at(int(paper)); }
    /// The paper called `name` (any case); nothing for an unknown name.
    static std::optional<PdfPaper> paperNamed(const QString& name)
    {
        const qsizetype index = paperNames().indexOf(name.trimmed().toLower());
        return index < 0 ? std::nullopt : std::optional(PdfPaper(index));
    }
    /// "A4" or "Letter", as a person reads it.
    static QString paperLabel(PdfPaper paper)
    {
        return paper == PdfPaper::A4 ? QStringLiteral("A4") : QStringLiteral("Letter");
    }
};

/// The geometry of a document's pages, in points: the page that is laid out, its margins, the sheet
/// it is printed on and the size of its type. A booklet's pages are half a sheet each, two side by
/// side on a landscape sheet.
struct PdfPageSetup
{
    double pageWidth = 595.28;
    double pageHeight = 841.89;
    double marginX = 48;
    double marginY = 32;
    /// Two pages side by side on each side of a sheet, in the order a folded booklet reads.
    bool booklet = false;
    /// Every type size is multiplied by this.
    double textScale = 1;

    /// The sheet a booklet's pages are printed on, landscape (0: the pages are the sheets).
    double sheetWidth = 0;
    double sheetHeight = 0;

    double contentWidth() const { return pageWidth - 2 * marginX; }
    double contentHeight() const { return pageHeight - 2 * marginY; }

    /// The setup of a printed directory in `format`.
    static PdfPageSetup of(const PdfPrintFormat& format)
    {
        PdfPageSetup setup;
        const bool a4 = format.paper == PdfPaper::A4;
        const double paperWidth = a4 ? 595.28 : 612;
        const double paperHeight = a4 ? 841.89 : 792;
        if (format.booklet) {
            setup.booklet = true;
            setup.sheetWidth = paperHeight;
            setup.sheetHeight = paperWidth;
            // A5 is a little narrower than half an A4 sheet; half-letter is exactly half a Letter sheet.
            setup.pageWidth = a4 ? 419.53 : 396;
            setup.pageHeight = paperWidth;
            setup.marginX = 30;
            setup.marginY = 28;
        } else {
            setup.pageWidth = paperWidth;
            setup.pageHeight = paperHeight;
        }
        setup.textScale = format.largePrint ? 1.4 : 1;
        return setup;
    }
};
