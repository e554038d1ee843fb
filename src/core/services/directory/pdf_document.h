#pragma once

#include "services/directory/pdf_format.h"
#include "services/directory/pdf_nodes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

/// A document of fixed single pages and flowing sections, laid out and written in one go, on the
/// pages of its setup (A4 with margins of 48 points left and right and 32 top and bottom unless told
/// otherwise). A booklet's pages are laid out at their own size and then placed two to a sheet side
/// in the order that reads right when the sheets are printed double-sided, flipped on the short edge,
/// and folded in the middle; its pages carry their number from the second on. A booklet has no
/// outline, links or structure: what the pages hold is placed on the sheets as drawings, which keep
/// no annotations.
class PdfDocument
{
public:
    explicit PdfDocument(PdfPageSetup setup = {})
        : m_setup(setup)
    {
    }

    const PdfPageSetup& setup() const { return m_setup; }

    enum class Placement { TopLeft, Centered, Bottom };

    /// A page of its own holding `content` at the top-left of the content area, centred in it or at
    /// its bottom, optionally with an outline entry that leads to it.
    void addPage(PdfNodePtr content, Placement placement, std::optional<PdfOutlineEntry> outline = {});
    /// A section that starts on a new page and spreads `blocks` over as many pages as they need, with
    /// `header` at the top of each. A block that does not fit in what is left of a page moves whole to
    /// the next one; an explicit page break starts a new page unless the current one is still empty.
    /// A section without blocks makes no page. A block taller than a page is split when it can be
    /// (PdfNode::splitToFit), its pieces starting on a fresh page; other blocks are never split.
    /// The optional outline entry leads to the section's first page. With `slotsPerPage` above 1 each
    /// block takes a whole number of equal slots of the room under the header (a block no taller
    /// than a slot takes one), so that a page holds at most that many blocks.
    void addSection(
        PdfNodePtr header, QList<PdfBlock> blocks, std::optional<PdfOutlineEntry> outline = {}, int slotsPerPage = 1);
    /// A booklet needs a multiple of four pages: the document is padded at its end with pages holding
    /// what `filler` makes, at the top-left (blank pages without a filler).
    void setBookletFiller(std::function<PdfNodePtr()> filler) { m_filler = std::move(filler); }
    /// Sets the document information.
    void setMetadata(PdfMetadata metadata) { m_metadata = std::move(metadata); }

    /// Lays out the document and writes it to `out`. Throws KinfolioError when a block is taller than
    /// a page can hold or the PDF cannot be written. A document can be written once.
    void write(QIODevice& out);
    /// The same, as bytes.
    QByteArray toBytes();

    /// The number of pages the last write laid out (a booklet's pages, padding included, not its sheets).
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
        int slotsPerPage = 1;
    };
    PdfPageSetup m_setup;
    QList<Part> m_parts;
    std::function<PdfNodePtr()> m_filler;
    PdfMetadata m_metadata;
    int m_pageCount = 0;
    PdfGlyphReport m_glyphReport;
};
