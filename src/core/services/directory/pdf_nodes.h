#pragma once

#include "services/directory/pdf_canvas.h"
#include "services/directory/pdf_style.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PdfNode;
using PdfNodePtr = std::shared_ptr<PdfNode>;

/// One element of a page: measured for a given width, then drawn into the space it was given.
/// Lengths are points. A node is drawn at most once; it may drop what it cached for measuring then.
class PdfNode
{
public:
    virtual ~PdfNode() = default;
    /// The height the node takes when given `width`.
    virtual double height(PdfCanvas& canvas, double width) = 0;
    /// The width the node would take with unlimited room (its content's natural width).
    virtual double naturalWidth(PdfCanvas& canvas) = 0;
    /// Whether the node grows to any width it is given (a natural width is then meaningless).
    virtual bool fillsWidth() const { return false; }
    /// Draws the node into the box at (x, y) of the given size.
    virtual void draw(PdfCanvas& canvas, double x, double y, double width, double height) = 0;
    /// An explicit page break in a flowing section.
    virtual bool isPageBreak() const { return false; }
    /// A block taller than `room` may offer itself in pieces that each fit in `room` at `width`, to go
    /// on consecutive pages; nothing when it cannot be split.
    virtual QList<std::shared_ptr<PdfNode>> splitToFit(PdfCanvas& canvas, double width, double room)
    {
        Q_UNUSED(canvas);
        Q_UNUSED(width);
        Q_UNUSED(room);
        return {};
    }
};

enum class PdfAlign { Start, Center, End };

/// Text in one style. With maxLines 1 it stays on one line: the lines a person typed are joined with
/// ", " and a line that does not fit is shortened with "…", so that a cut text never looks whole. With
/// more it wraps, keeps the typed line breaks and stops after maxLines lines with "…" (0: no limit).
/// Only what a page can show is ever shaped: a single-line text is cut to its first
/// `singleLineChars` characters and a wrapped one to its first `wrappedChars`, so that one
/// pathological field costs no more than an ordinary card.
class PdfText : public PdfNode
{
public:
    static constexpr qsizetype singleLineChars = 300;
    static constexpr qsizetype wrappedChars = 1000;

    PdfText(QString text, PdfTextStyle style, PdfAlign align = PdfAlign::Start, int maxLines = 0);
    double height(PdfCanvas& canvas, double width) override;
    double naturalWidth(PdfCanvas& canvas) override;
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override;

    /// Wraps at any character instead of at word boundaries first (e-mail addresses, phone numbers).
    PdfText& breakAnywhere()
    {
        m_wrap = PdfCanvas::Wrap::Anywhere;
        return *this;
    }

    /// A single-line text's room above and below its baseline (a row of cells aligns on it).
    PdfCanvas::LineMetrics lineMetrics(PdfCanvas& canvas);
    /// The distance from the top of the text to the baseline of its first line.
    double firstBaseline(PdfCanvas& canvas);
    /// Draws a single-line text with its baseline at `baseline`.
    void drawLine(PdfCanvas& canvas, double x, double baseline, double width);

    /// The text as it is shown (lines joined or kept, cut to what can be shown).
    const QString& text() const { return m_text; }
    /// `text` as a text of `maxLines` lines shows it (see the class).
    static QString prepared(const QString& text, int maxLines);

private:
    void ensureShaped(PdfCanvas& canvas);

    QString m_text;
    PdfTextStyle m_style;
    PdfAlign m_align;
    int m_maxLines;
    PdfCanvas::Wrap m_wrap = PdfCanvas::Wrap::Word;
    PdfShapedText m_shaped;
    std::optional<QSizeF> m_natural;
};

/// Empty space of a fixed size.
class PdfSpace : public PdfNode
{
public:
    PdfSpace(double width, double height)
        : m_width(width)
        , m_height(height)
    {
    }
    double height(PdfCanvas&, double) override { return m_height; }
    double naturalWidth(PdfCanvas&) override { return m_width; }
    void draw(PdfCanvas&, double, double, double, double) override { }

private:
    double m_width;
    double m_height;
};

/// An explicit page break; only meaningful as a block of a flowing section.
class PdfPageBreak : public PdfNode
{
public:
    double height(PdfCanvas&, double) override { return 0; }
    double naturalWidth(PdfCanvas&) override { return 0; }
    void draw(PdfCanvas&, double, double, double, double) override { }
    bool isPageBreak() const override { return true; }
};

/// Children top to bottom. Start and Center place each child at its natural width (Start at the left
/// edge, Center in the middle); Stretch gives every child the column's full width.
class PdfColumn : public PdfNode
{
public:
    enum class Cross { Start, Center, Stretch };
    explicit PdfColumn(QList<PdfNodePtr> children, Cross cross = Cross::Stretch);
    double height(PdfCanvas& canvas, double width) override;
    double naturalWidth(PdfCanvas& canvas) override;
    bool fillsWidth() const override;
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override;

private:
    double childWidth(PdfCanvas& canvas, PdfNode& child, double width);

    QList<PdfNodePtr> m_children;
    Cross m_cross;
    QList<double> m_heights;
    double m_heightsFor = -1;
};

/// Children left to right. A child with a flex weight shares the width left after the others by its
/// weight (integer weights, as a row of table cells); the others take their natural width, the last
/// ones shrinking when the row is too narrow for them.
class PdfRow : public PdfNode
{
public:
    enum class Main { Start, Center, SpaceBetween };
    enum class Cross { Start, Center };
    struct Item
    {
        PdfNodePtr node;
        int flex = 0;
    };
    explicit PdfRow(QList<Item> items, Main main = Main::Start, Cross cross = Cross::Center);
    double height(PdfCanvas& canvas, double width) override;
    double naturalWidth(PdfCanvas& canvas) override;
    bool fillsWidth() const override;
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override;

private:
    QList<double> widths(PdfCanvas& canvas, double width);

    QList<Item> m_items;
    Main m_main;
    Cross m_cross;
    QList<double> m_widths;
    double m_widthsFor = -1;
};

/// A row of single-line cells on a fill, each cell a share of the width by its flex weight. The cells
/// share one baseline, and the row is tall enough for the highest and deepest script in it (at least
/// `minHeight`), so Arabic, Malayalam and Latin text of one row line up without touching its edges.
/// It may link to a destination of the document (a member's card).
class PdfTableRow : public PdfNode
{
public:
    struct Cell
    {
        std::shared_ptr<PdfText> text;
        int flex = 1;
    };
    PdfTableRow(QList<Cell> cells, std::optional<QRgb> fill, double paddingX, double paddingY, double minHeight);
    double height(PdfCanvas& canvas, double width) override;
    double naturalWidth(PdfCanvas& canvas) override;
    bool fillsWidth() const override { return true; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override;

    /// Clicking the row goes to the destination `name` (see PdfBlock::destination).
    void setLink(QString name) { m_link = std::move(name); }

    /// Makes the row a row ("TR") of the document's structure, which belongs in a "Table"; its
    /// content is the cells' text in order (and the link, when it has one).
    void setTagged(bool tagged) { m_tagged = tagged; }

private:
    PdfCanvas::LineMetrics metrics(PdfCanvas& canvas);

    QList<Cell> m_cells;
    std::optional<QRgb> m_fill;
    double m_paddingX;
    double m_paddingY;
    double m_minHeight;
    QString m_link;
    bool m_tagged = false;
    std::optional<PdfCanvas::LineMetrics> m_metrics;
};

/// The decoration and sizing of a box.
struct PdfBoxStyle
{
    std::optional<QRgb> fill;
    std::optional<QRgb> borderColor;
    double borderWidth = 0;
    double radius = 0;
    double paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
    double marginBottom = 0;
    std::optional<double> width, height; ///< fixed outer size (without the margin)
    double minWidth = 0, minHeight = 0; ///< outer minimum size
    std::optional<double> maxWidth, maxHeight; ///< outer maximum size
    bool centerChild = false; ///< child centred, else at the top-left inside the padding

    PdfBoxStyle& padding(double all)
    {
        paddingLeft = paddingTop = paddingRight = paddingBottom = all;
        return *this;
    }
    PdfBoxStyle& padding(double horizontal, double vertical)
    {
        paddingLeft = paddingRight = horizontal;
        paddingTop = paddingBottom = vertical;
        return *this;
    }
};

/// A box around an optional child: fill, border, rounded corners, padding, a margin below it and
/// fixed, minimum or maximum sizes. Without a fixed or maximum width it spans the width it is given.
class PdfBox : public PdfNode
{
public:
    PdfBox(PdfBoxStyle style, PdfNodePtr child = {});
    double height(PdfCanvas& canvas, double width) override;
    double naturalWidth(PdfCanvas& canvas) override;
    bool fillsWidth() const override;
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override;

private:
    double outerWidth(PdfCanvas& canvas, double available);
    double innerHeight(PdfCanvas& canvas, double outerWidth);

    PdfBoxStyle m_style;
    PdfNodePtr m_child;
};

/// A JPEG photo shown in a box of a fixed size, scaled to cover it (cropped, not distorted), centred,
/// with rounded corners. The JPEG bytes go into the document as they are: nothing is decoded.
class PdfJpegImage : public PdfNode
{
public:
    /// `jpeg` must have passed JpegInfo::read, which gave `pixelWidth` × `pixelHeight`.
    PdfJpegImage(QByteArray jpeg, int pixelWidth, int pixelHeight, double width, double height, double radius);
    double height(PdfCanvas&, double) override { return m_height; }
    double naturalWidth(PdfCanvas&) override { return m_width; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override;

private:
    QByteArray m_jpeg;
    int m_pixelWidth;
    int m_pixelHeight;
    double m_width;
    double m_height;
    double m_radius;
};

/// A child drawn as one element of the document's structure (PdfCanvas::beginStructure).
class PdfTagged : public PdfNode
{
public:
    PdfTagged(const char* role, PdfNodePtr child)
        : m_role(role)
        , m_child(std::move(child))
    {
    }
    double height(PdfCanvas& canvas, double width) override { return m_child->height(canvas, width); }
    double naturalWidth(PdfCanvas& canvas) override { return m_child->naturalWidth(canvas); }
    bool fillsWidth() const override { return m_child->fillsWidth(); }
    void draw(PdfCanvas& canvas, double x, double y, double width, double height) override
    {
        canvas.beginStructure(m_role);
        m_child->draw(canvas, x, y, width, height);
        canvas.endStructure(m_role);
    }

private:
    const char* m_role;
    PdfNodePtr m_child;
};

/// Where a structure element that spans several blocks of a flowing section (a table of many rows)
/// begins or ends; takes no room.
class PdfStructureMark : public PdfNode
{
public:
    PdfStructureMark(const char* role, bool begin)
        : m_role(role)
        , m_begin(begin)
    {
    }
    double height(PdfCanvas&, double) override { return 0; }
    double naturalWidth(PdfCanvas&) override { return 0; }
    void draw(PdfCanvas& canvas, double, double, double, double) override
    {
        if (m_begin)
            canvas.beginStructure(m_role);
        else
            canvas.endStructure(m_role);
    }

private:
    const char* m_role;
    bool m_begin;
};

/// Shorthands for building trees.
namespace Pdf {
PdfNodePtr text(QString text, PdfTextStyle style, PdfAlign align = PdfAlign::Start, int maxLines = 0);
PdfNodePtr space(double height);
PdfNodePtr hspace(double width);
PdfNodePtr column(QList<PdfNodePtr> children, PdfColumn::Cross cross = PdfColumn::Cross::Stretch);
PdfNodePtr box(PdfBoxStyle style, PdfNodePtr child = {});
PdfNodePtr pageBreak();
PdfNodePtr tagged(const char* role, PdfNodePtr child);
} // namespace Pdf
