#pragma once

#include "services/directory/pdf_nodes.h"

#include <QList>
#include <QString>
#include <QStringList>

/// The recurring pieces of the printed directory: page header, rule and table rows.
class PdfHelper
{
public:
    /// Title at the left and organisation name at the right (12-point bold accent), 4 points, a 1-point
    /// accent rule in a 16-point band, 6 points.
    static PdfNodePtr pageHeader(const QString& title, const QString& orgName);
    /// A 1-point accent line centred in a 16-point band across the width.
    static PdfNodePtr rule();
    /// A header row: accent fill, 8-point bold white text.
    static PdfNodePtr tableHeaderRow(const QStringList& headers, const QList<int>& flex);
    /// A data row: 8-point text on #F5F5F5 for even `index` (the first, third, ... row), white for odd.
    static PdfNodePtr tableDataRow(const QStringList& cells, int index, const QList<int>& flex);

private:
    static PdfNodePtr tableRow(const QStringList& cells, const QList<int>& flex, QRgb fill, const PdfTextStyle& style);
};
