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
    /// accent rule in a 16-point band, 6 points. The title is shown in full (wrapping when it is wider
    /// than the page); the organisation name takes the room left beside it, at least 12 points away,
    /// and is shortened with "…" only when it does not fit there.
    static PdfNodePtr pageHeader(const QString& title, const QString& orgName);
    /// A 1-point accent line centred in a 16-point band across the width.
    static PdfNodePtr rule();
    /// A header row: accent fill, 8-point bold white text. Both kinds of row are rows of a table in
    /// the document's structure (see PdfTableRow::setTagged): they belong in a "Table" element.
    static PdfNodePtr tableHeaderRow(const QStringList& headers, const QList<int>& flex);
    /// A data row: 8-point text on #F5F5F5 for even `index` (the first, third, ... row), white for odd.
    /// With a `link`, clicking the row goes to that destination of the document.
    static PdfNodePtr tableDataRow(
        const QStringList& cells, int index, const QList<int>& flex, const QString& link = QString());

    /// `text` set apart from the text around it for bidirectional ordering (first-strong isolate), so
    /// that a right-to-left name inside an English label does not reorder the label.
    static QString isolated(const QString& text);
    /// `label` with its leading `name` isolated (see isolated); `label` unchanged when it does not
    /// start with `name`.
    static QString withIsolatedPrefix(const QString& label, const QString& name);

    /// How messages quote a text typed by a person: its first `length` characters, then "…" when
    /// there is more.
    static QString excerpt(const QString& text, qsizetype length = 60);

private:
    static std::shared_ptr<PdfTableRow> tableRow(
        const QStringList& cells, const QList<int>& flex, QRgb fill, const PdfTextStyle& style);
};
