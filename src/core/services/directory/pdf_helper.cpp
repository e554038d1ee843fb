#include "services/directory/pdf_helper.h"

#include "services/directory/pdf_style.h"

PdfNodePtr PdfHelper::pageHeader(const QString& title, const QString& orgName)
{
    const PdfTextStyle style = pdfStyle(12, true, PdfColors::accent);
    auto titleRow = std::make_shared<PdfRow>(QList<PdfRow::Item>{{Pdf::text(title, style, PdfAlign::Start, 1)},
                                                 {Pdf::text(orgName, style, PdfAlign::End, 1)}},
        PdfRow::Main::SpaceBetween);
    return Pdf::column({titleRow, Pdf::space(4), rule(), Pdf::space(6)});
}

PdfNodePtr PdfHelper::rule()
{
    PdfBoxStyle line;
    line.height = 1;
    line.fill = PdfColors::accent;
    PdfBoxStyle band;
    band.height = 16;
    band.centerChild = true;
    return Pdf::box(band, Pdf::box(line));
}

PdfNodePtr PdfHelper::tableHeaderRow(const QStringList& headers, const QList<int>& flex)
{
    return tableRow(headers, flex, PdfColors::accent, pdfStyle(8, true, PdfColors::white));
}

PdfNodePtr PdfHelper::tableDataRow(const QStringList& cells, int index, const QList<int>& flex)
{
    return tableRow(cells, flex, index % 2 == 0 ? PdfColors::lightFill : PdfColors::white, pdfStyle(8));
}

PdfNodePtr PdfHelper::tableRow(const QStringList& cells, const QList<int>& flex, QRgb fill, const PdfTextStyle& style)
{
    QList<PdfRow::Item> items;
    items.reserve(cells.size());
    PdfBoxStyle cell;
    cell.padding(5, 3);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const PdfAlign align = i == cells.size() - 1 ? PdfAlign::End : PdfAlign::Start;
        items.append({Pdf::box(cell, Pdf::text(cells[i], style, align, 1)), flex.value(i, 1)});
    }
    PdfBoxStyle row;
    row.minHeight = 14;
    row.fill = fill;
    return Pdf::box(row, std::make_shared<PdfRow>(std::move(items)));
}
