#pragma once

#include "services/directory/pdf_nodes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

/// One content block of a flowing section; `label` names it in the error when it cannot be placed;
/// a `destination` name marks the block's top for links (PdfTableRow::setLink).
struct PdfBlock
{
    PdfNodePtr node;
    QString label;
    QString destination;
};

/// An entry of the document's outline (the bookmarks a viewer shows beside the pages): `title`, at
/// `level` 0 (top) or 1 (under the last entry of level 0).
struct PdfOutlineEntry
{
    QString title;
    int level = 0;
};

/// The document information: title, author, creator and creation date.
struct PdfMetadata
{
    QString title;
    QString author;
    QString creator;
    QDateTime created;
};

/// What laying out a document found worth telling the person: characters that no installed face
/// could show and that print as boxes, and the texts they are in.
struct PdfGlyphReport
{
    int missingGlyphs = 0;
    QStringList texts;
    /// The characters themselves, each once.
    QList<char32_t> characters;

    bool isEmpty() const { return missingGlyphs == 0; }
    /// One sentence for the person naming the characters by their code points and quoting the first
    /// `listed` texts (60 characters each at most).
    QString message(qsizetype listed = 5) const;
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

    /// A page of its own holding `content` at the top-left of the content area or centred in it,
    /// optionally with an outline entry that leads to it.
    void addPage(PdfNodePtr content, Placement placement, std::optional<PdfOutlineEntry> outline = {});
    /// A section that starts on a new page and spreads `blocks` over as many pages as they need, with
    /// `header` at the top of each. A block that does not fit in what is left of a page moves whole to
    /// the next one; an explicit page break starts a new page unless the current one is still empty.
    /// A section without blocks makes no page. A block taller than a page is split when it can be
    /// (PdfNode::splitToFit), its pieces starting on a fresh page; other blocks are never split.
    /// The optional outline entry leads to the section's first page.
    void addSection(PdfNodePtr header, QList<PdfBlock> blocks, std::optional<PdfOutlineEntry> outline = {});
    /// Sets the document information.
    void setMetadata(PdfMetadata metadata) { m_metadata = std::move(metadata); }

    /// Lays out the document and writes it to `out`. Throws KinfolioError when a block is taller than
    /// a page can hold or the PDF cannot be written. A document can be written once.
    void write(QIODevice& out);
    /// The same, as bytes.
    QByteArray toBytes();

    /// The number of pages the last write produced.
    int pageCount() const { return m_pageCount; }
    /// The characters the last write could not show.
    const PdfGlyphReport& glyphReport() const { return m_glyphReport; }

private:
    struct Part
    {
        PdfNodePtr content; ///< a fixed page's content, or a section's header
        Placement placement = Placement::TopLeft;
        bool isSection = false;
        QList<PdfBlock> blocks;
        std::optional<PdfOutlineEntry> outline;
    };
    QList<Part> m_parts;
    PdfMetadata m_metadata;
    int m_pageCount = 0;
    PdfGlyphReport m_glyphReport;
};
