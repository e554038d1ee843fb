#pragma once

#include "services/directory/pdf_nodes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

/// One content block of a flowing section; `label` names it in the error when it cannot be placed.
struct PdfBlock
{
    PdfNodePtr node;
    QString label;
};

/// An A4 document of fixed single pages and flowing sections, laid out and written in one go.
/// Every page has margins of 48 points left and right and 32 points top and bottom.
class PdfDocument
{
public:
    static constexpr double pageWidth = 595.28;
    static constexpr double pageHeight = 841.89;
    static constexpr double marginX = 48;
    static constexpr double marginY = 32;
    static constexpr double contentWidth = pageWidth - 2 * marginX; // 499.28
    static constexpr double contentHeight = pageHeight - 2 * marginY; // 777.89

    enum class Placement { TopLeft, Centered };

    /// A page of its own holding `content` at the top-left of the content area or centred in it.
    void addPage(PdfNodePtr content, Placement placement);
    /// A section that starts on a new page and spreads `blocks` over as many pages as they need, with
    /// `header` at the top of each. A block that does not fit in what is left of a page moves whole to
    /// the next one; an explicit page break starts a new page unless the current one is still empty.
    /// A section without blocks makes no page.
    void addSection(PdfNodePtr header, QList<PdfBlock> blocks);

    /// Lays out the document and writes it to `out`. Throws KinfolioError when a block is taller than
    /// a page can hold or the PDF cannot be written. A document can be written once.
    void write(QIODevice& out);
    /// The same, as bytes.
    QByteArray toBytes();

    /// The number of pages the last write produced.
    int pageCount() const { return m_pageCount; }

private:
    struct Part
    {
        PdfNodePtr content; ///< a fixed page's content, or a section's header
        Placement placement = Placement::TopLeft;
        bool isSection = false;
        QList<PdfBlock> blocks;
    };
    QList<Part> m_parts;
    int m_pageCount = 0;
};
