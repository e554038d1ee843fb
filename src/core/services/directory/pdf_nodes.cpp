/*
 * Measures and draws the nodes a page is built from: texts, columns, rows, table rows, boxes and
 * JPEG pictures. A parent asks a child for its natural width and its height at a given width, then
 * has it drawn at a position with the size it settled on, so measuring and drawing must derive the
 * same widths. Texts are shaped on first need and drop their layout once drawn, while columns,
 * rows and table rows keep their measurements for the drawing that follows. The factory functions
 * at the end wrap these nodes in shared pointers so that they can be nested freely.
 */
#include "services/directory/pdf_nodes.h"

#include <QSizeF>

#include <algorithm>
#include <numeric>

// ---------------------------------------------------------------------------------------------------
// PdfText

namespace {

// The first `length` UTF-16 units of `text`, not ending inside a surrogate pair.
QString firstChars(const QString& text, qsizetype length)
{
    // The "…" comes on top of `length`, so a shortened result can be one unit longer than asked
    // for.
    if (text.size() <= length)
        return text;
    // A high surrogate at the cut would lose its other half. With "abcd" followed by an emoji (6
    // units) and a length of 5, unit 4 is a high surrogate, so the cut moves to 4 and gives
    // "abcd…".
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}

// Besides newline and carriage return, the vertical tab, the form feed, NEL and the Unicode line
// and paragraph separators count as breaks.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

// Brings a text into the form that is shaped: breaks become "\n", or ", " when only one line is
// allowed, and the length is capped so that a huge input cannot cost a huge layout. A `maxLines`
// of 0 sets no limit on typed lines here; the character limit still holds.
QString PdfText::prepared(const QString& text, int maxLines)
{
    const bool hasBreak = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); });
    const qsizetype limit = maxLines == 1 ? singleLineChars : wrappedChars;
    if (!hasBreak)
        return firstChars(text, limit);
    // The lines as typed: "\r\n" from workbooks, "\n" from the address field.
    QStringList lines;
    QString line;
    // Counting the lines as well stops a text made of little but breaks from growing the list past
    // the limit.
    for (qsizetype i = 0; i < text.size() && lines.size() <= limit; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c)) {
            line.append(text.at(i));
            continue;
        }
        // The pair "\r\n" is one break; without this step it would yield an extra empty line.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        lines.append(line);
        line.clear();
    }
    // What follows the last break is a line too, even when empty: "a\n" gives "a" and "".
    lines.append(line);
    // Blank lines vanish here, so "a\r\n\r\nb" becomes "a, b" and not "a, , b".
    if (maxLines == 1) {
        QStringList parts;
        for (const QString& part : std::as_const(lines))
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        return firstChars(parts.join(QStringLiteral(", ")), limit);
    }
    // Typed lines beyond the limit are dropped before shaping, with a mark on the last one kept:
    // five lines with a limit of 3 leave three, the third ending in "…". Wrapping may still need
    // more lines than that, which the wrap settings deal with later.
    if (maxLines > 1 && lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        lines.last().append(QChar(0x2026));
    }
    return firstChars(lines.join(u'\n'), limit);
}

// The text is prepared once, here, with the same `maxLines` that later chooses between the
// single-line and the wrapping path.
PdfText::PdfText(QString text, PdfTextStyle style, PdfAlign align, int maxLines)
    : m_text(prepared(text, maxLines))
    , m_style(style)
    , m_align(align)
    , m_maxLines(maxLines)
{
}

// Shapes the text unless a layout is at hand. The natural size is taken before any wrap width or
// ellipsis is set, so it stays the unconstrained size that `height` and the drawing methods
// compare with the width on offer. After a draw has released the layout, the next call shapes the
// text again.
void PdfText::ensureShaped(PdfCanvas& canvas)
{
    if (m_shaped)
        return;
    m_shaped = canvas.shape(m_text, m_style);
    m_natural = PdfCanvas::size(m_shaped);
}

double PdfText::naturalWidth(PdfCanvas& canvas)
{
    ensureShaped(canvas);
    return m_natural->width();
}

PdfCanvas::LineMetrics PdfText::lineMetrics(PdfCanvas& canvas)
{
    // Most cells are Latin text in the style's own face: their line is the style's line, known without
    // shaping them. Other scripts' faces reach higher or lower.
    PdfCanvas::LineMetrics metrics = canvas.lineMetrics(m_style);
    if (PdfCanvas::isPlainText(m_text))
        return metrics;
    // Ascent and descent are raised separately, so a script that only reaches lower deepens the
    // line without moving its baseline.
    ensureShaped(canvas);
    const PdfCanvas::LineMetrics own = PdfCanvas::firstLineMetrics(m_shaped);
    return {std::max(metrics.ascent, own.ascent), std::max(metrics.descent, own.descent)};
}

double PdfText::firstBaseline(PdfCanvas& canvas)
{
    // Must agree with `draw`, which puts a single line's baseline at this ascent below the top.
    if (m_maxLines == 1)
        return lineMetrics(canvas).ascent;
    ensureShaped(canvas);
    // Pango counts in units of 1/PANGO_SCALE point (1024 to the point), so 10240 is 10 points.
    return double(pango_layout_get_baseline(m_shaped.layout())) / PANGO_SCALE;
}

double PdfText::height(PdfCanvas& canvas, double width)
{
    // A single line has the same height at any width, because `drawLine` shortens what does not
    // fit and never wraps it.
    if (m_maxLines == 1)
        return lineMetrics(canvas).height();
    ensureShaped(canvas);
    if (m_natural->width() <= width)
        return m_natural->height();
    // A shared layout may serve other texts as well, and a wrap width set on it would change them
    // too. The text therefore gets a layout of its own before anything is set on it.
    if (m_shaped.isShared())
        m_shaped = canvas.shapeOwn(m_text, m_style);
    PdfCanvas::setWrapWidth(m_shaped, width, m_maxLines, m_wrap);
    return PdfCanvas::size(m_shaped).height();
}

// Draws the first line with its baseline at `baseline`, so that a caller such as a table row can
// line up several texts. Text wider than `width` is ellipsized; with no width left, nothing is
// drawn.
void PdfText::drawLine(PdfCanvas& canvas, double x, double baseline, double width)
{
    if (m_text.isEmpty() || width <= 0)
        return;
    ensureShaped(canvas);
    double lineWidth = m_natural->width();
    // The small tolerance keeps rounding in the width sums from shortening a text that really
    // fits.
    if (lineWidth > width + 0.01) {
        // Pango draws the "…" in place of the hidden part and keeps that part behind it for a reader
        // who copies the text.
        if (m_shaped.isShared())
            m_shaped = canvas.shapeOwn(m_text, m_style);
        PdfCanvas::setEllipsized(m_shaped, width);
        // Measured again because alignment has to go by the shortened line, not by the natural
        // width.
        lineWidth = PdfCanvas::firstLineWidth(m_shaped);
    }
    const double offset = m_align == PdfAlign::Center ? (width - lineWidth) / 2
        : m_align == PdfAlign::End                    ? width - lineWidth
                                                      : 0;
    canvas.drawFirstLineAt(m_shaped, x + offset, baseline, m_style.color);
    // Drawn once: the layout is not needed any more, and thousands of them would add up.
    m_shaped = PdfShapedText();
}

void PdfText::draw(PdfCanvas& canvas, double x, double y, double width, double height)
{
    if (m_text.isEmpty())
        return;
    if (m_maxLines == 1) {
        drawLine(canvas, x, y + lineMetrics(canvas).ascent, width);
        return;
    }
    ensureShaped(canvas);
    const double natural = m_natural->width();
    if (natural <= width + 0.01) {
        // An earlier `height` call at a narrower width may have left its wrap width on this
        // layout; -1 removes it. A shared layout is never given one here, so it needs no reset.
        if (!m_shaped.isShared())
            PdfCanvas::setWrapWidth(m_shaped, -1);
        // Without a wrap width the layout has no box to align in, so the offset is worked out by
        // hand: a 40-point text centred in 100 points starts 30 points in.
        const double offset = m_align == PdfAlign::Center ? (width - natural) / 2
            : m_align == PdfAlign::End                    ? width - natural
                                                          : 0;
        canvas.drawText(m_shaped, x + offset, y, m_style.color);
    } else {
        if (m_shaped.isShared())
            m_shaped = canvas.shapeOwn(m_text, m_style);
        // The width, line limit and wrap mode are the same as in `height`, so the text breaks into
        // the lines that were measured.
        PdfCanvas::setWrapWidth(m_shaped, width, m_maxLines, m_wrap);
        pango_layout_set_alignment(m_shaped.layout(),
            m_align == PdfAlign::Center    ? PANGO_ALIGN_CENTER
                : m_align == PdfAlign::End ? PANGO_ALIGN_RIGHT
                                           : PANGO_ALIGN_LEFT);
        canvas.drawText(m_shaped, x, y, m_style.color);
    }
    Q_UNUSED(height);
    m_shaped = PdfShapedText();
}

// ---------------------------------------------------------------------------------------------------
// PdfColumn

PdfColumn::PdfColumn(QList<PdfNodePtr> children, Cross cross)
    : m_children(std::move(children))
    , m_cross(cross)
{
}

// A stretching column gives a child the full width, and so does a child that fills its width.
// Other children keep their natural width up to the column's: in 280 points, a child of 120 gets
// 120 and one of 400 gets 280.
double PdfColumn::childWidth(PdfCanvas& canvas, PdfNode& child, double width)
{
    if (m_cross == Cross::Stretch || child.fillsWidth())
        return width;
    return std::min(child.naturalWidth(canvas), width);
}

double PdfColumn::height(PdfCanvas& canvas, double width)
{
    // The heights are kept for the last width asked for, which spares a nested tree from being
    // measured again at each level. They are not renewed at the same width, so children must not
    // change height after the first measurement.
    if (m_heightsFor != width) {
        m_heights.clear();
        for (const PdfNodePtr& child : m_children)
            m_heights.append(child->height(canvas, childWidth(canvas, *child, width)));
        m_heightsFor = width;
    }
    return std::accumulate(m_heights.cbegin(), m_heights.cend(), 0.0);
}

double PdfColumn::naturalWidth(PdfCanvas& canvas)
{
    double widest = 0;
    for (const PdfNodePtr& child : m_children)
        widest = std::max(widest, child->naturalWidth(canvas));
    return widest;
}

// One child that fills its width is enough to make the whole column do so.
bool PdfColumn::fillsWidth() const
{
    return std::any_of(m_children.cbegin(), m_children.cend(), [](const PdfNodePtr& c) { return c->fillsWidth(); });
}

void PdfColumn::draw(PdfCanvas& canvas, double x, double y, double width, double)
{
    // Called for its effect: it makes sure `m_heights` belongs to this width before the loop reads
    // it.
    height(canvas, width);
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        PdfNode& child = *m_children[i];
        const double w = childWidth(canvas, child, width);
        const double cx = m_cross == Cross::Center ? x + (width - w) / 2 : x;
        child.draw(canvas, cx, y, w, m_heights[i]);
        y += m_heights[i];
    }
}

// ---------------------------------------------------------------------------------------------------
// PdfRow

PdfRow::PdfRow(QList<Item> items, Main main, Cross cross)
    : m_items(std::move(items))
    , m_main(main)
    , m_cross(cross)
{
}

// Shares out the width: items without flex get their natural width first, then the flex items
// divide what is left in proportion. The result is kept for the last width, since `height` and
// `draw` both need it.
QList<double> PdfRow::widths(PdfCanvas& canvas, double width)
{
    if (m_widthsFor == width)
        return m_widths;
    QList<double> widths(m_items.size(), 0.0);
    double fixed = 0;
    int totalFlex = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].flex > 0) {
            totalFlex += m_items[i].flex;
        } else {
            widths[i] = m_items[i].node->naturalWidth(canvas);
            fixed += widths[i];
        }
    }
    // Too narrow for the fixed items: the last ones give way (a long e-mail address rather than the
    // photo), and a text that gives way is cut at the cell's edge.
    for (qsizetype i = m_items.size() - 1; i >= 0 && fixed > width; --i) {
        if (m_items[i].flex > 0)
            continue;
        // Each item gives up at most its own width. Items of 160, 14 and 200 in 300 points are 74
        // too wide, so the last shrinks to 126; in 100 points the last two drop to 0 and the first
        // to 100.
        const double cut = std::min(widths[i], fixed - width);
        widths[i] -= cut;
        fixed -= cut;
    }
    const double left = std::max(0.0, width - fixed);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].flex > 0)
            widths[i] = left * m_items[i].flex / totalFlex;
    m_widths = widths;
    m_widthsFor = width;
    return widths;
}

double PdfRow::height(PdfCanvas& canvas, double width)
{
    const QList<double> w = widths(canvas, width);
    double tallest = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        tallest = std::max(tallest, m_items[i].node->height(canvas, w[i]));
    return tallest;
}

double PdfRow::naturalWidth(PdfCanvas& canvas)
{
    double sum = 0;
    for (const Item& item : m_items)
        sum += item.node->naturalWidth(canvas);
    return sum;
}

bool PdfRow::fillsWidth() const
{
    // Spreading items apart needs the whole width to spread them over, and a flex item takes
    // whatever is left.
    return m_main == Main::SpaceBetween
        || std::any_of(m_items.cbegin(), m_items.cend(), [](const Item& i) { return i.flex > 0; });
}

void PdfRow::draw(PdfCanvas& canvas, double x, double y, double width, double height)
{
    const QList<double> w = widths(canvas, width);
    const double used = std::accumulate(w.cbegin(), w.cend(), 0.0);
    double gap = 0;
    // Free space exists only when no item has flex. Centring moves the whole group, while
    // SpaceBetween divides it among the gaps: 200 spare points and three items make gaps of 100. A
    // single item stays at the left.
    if (m_main == Main::Center)
        x += std::max(0.0, (width - used) / 2);
    else if (m_main == Main::SpaceBetween && m_items.size() > 1)
        gap = std::max(0.0, (width - used) / double(m_items.size() - 1));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        PdfNode& child = *m_items[i].node;
        // Each child is drawn at its own height, not the row's; a shorter one sits at the top or
        // is centred, depending on the cross setting.
        const double h = child.height(canvas, w[i]);
        const double cy = m_cross == Cross::Center ? y + (height - h) / 2 : y;
        child.draw(canvas, x, cy, w[i], h);
        x += w[i] + gap;
    }
}

// ---------------------------------------------------------------------------------------------------
// PdfTableRow

PdfTableRow::PdfTableRow(
    QList<Cell> cells, std::optional<QRgb> fill, double paddingX, double paddingY, double minHeight)
    : m_cells(std::move(cells))
    , m_fill(fill)
    , m_paddingX(paddingX)
    , m_paddingY(paddingY)
    , m_minHeight(minHeight)
{
}

// The common line of the row, with the highest ascent and the deepest descent of its cells, so
// that they can share one baseline. Cells of 8 up and 2 down and of 7 up and 4 down give 8 and 4,
// a line of 12. It does not depend on the width and is worked out once.
PdfCanvas::LineMetrics PdfTableRow::metrics(PdfCanvas& canvas)
{
    if (!m_metrics) {
        PdfCanvas::LineMetrics row;
        for (const Cell& cell : std::as_const(m_cells)) {
            const PdfCanvas::LineMetrics m = cell.text->lineMetrics(canvas);
            row.ascent = std::max(row.ascent, m.ascent);
            row.descent = std::max(row.descent, m.descent);
        }
        m_metrics = row;
    }
    return *m_metrics;
}

// The width plays no part because cells are drawn as single lines that are shortened, never
// wrapped.
double PdfTableRow::height(PdfCanvas& canvas, double)
{
    return std::max(m_minHeight, metrics(canvas).height() + 2 * m_paddingY);
}

double PdfTableRow::naturalWidth(PdfCanvas& canvas)
{
    double sum = 0;
    for (const Cell& cell : std::as_const(m_cells))
        sum += cell.text->naturalWidth(canvas) + 2 * m_paddingX;
    return sum;
}

void PdfTableRow::draw(PdfCanvas& canvas, double x, double y, double width, double height)
{
    // A row of a table is one element whose content is its cells' text in order. The cells are not
    // elements of their own: under cairo 1.16 every element costs a tag on each of the page's three
    // passes, a node of the written structure and a break in the page's text, and making each cell
    // of a directory an element made the whole run about 14 % slower.
    if (m_tagged)
        canvas.beginStructure("TR");
    // The link opens inside the row's element and is closed before it, so that the two stay
    // properly nested.
    if (!m_link.isEmpty())
        canvas.beginLink(x, y, width, height, m_link);
    // The fill goes first, or it would cover the text.
    if (m_fill) {
        cairo_rectangle(canvas.cairo(), x, y, width, height);
        canvas.setColor(*m_fill);
        cairo_fill(canvas.cairo());
    }
    const PdfCanvas::LineMetrics line = metrics(canvas);
    // Centres the common line in the row: at a height of 20 with a line of 12 and an ascent of 9,
    // the baseline lies 4 + 9 = 13 below the top.
    const double baseline = y + (height - line.height()) / 2 + line.ascent;
    int totalFlex = 0;
    for (const Cell& cell : std::as_const(m_cells))
        totalFlex += std::max(1, cell.flex);
    double cellX = x;
    for (const Cell& cell : std::as_const(m_cells)) {
        const double cellWidth = width * std::max(1, cell.flex) / totalFlex;
        cell.text->drawLine(canvas, cellX + m_paddingX, baseline, cellWidth - 2 * m_paddingX);
        cellX += cellWidth;
    }
    if (!m_link.isEmpty())
        canvas.endLink();
    if (m_tagged)
        canvas.endStructure("TR");
}

// ---------------------------------------------------------------------------------------------------
// PdfBox

PdfBox::PdfBox(PdfBoxStyle style, PdfNodePtr child)
    : m_style(std::move(style))
    , m_child(std::move(child))
{
}

// The width of the box itself: the fixed width if set, otherwise the content's natural width up to
// `maxWidth`, otherwise all that is available. The available width is applied last and so wins
// over both a fixed and a minimum width.
double PdfBox::outerWidth(PdfCanvas& canvas, double available)
{
    double w = available;
    if (m_style.width)
        w = *m_style.width;
    else if (m_style.maxWidth)
        w = std::min(*m_style.maxWidth, (m_child && !m_child->fillsWidth()) ? naturalWidth(canvas) : available);
    w = std::max(w, m_style.minWidth);
    return std::max(0.0, std::min(w, available));
}

double PdfBox::innerHeight(PdfCanvas& canvas, double outerWidth)
{
    if (!m_child)
        return 0;
    const double inner = std::max(0.0, outerWidth - m_style.paddingLeft - m_style.paddingRight);
    // This has to match the child width chosen in `draw`; otherwise a wrapping text would take
    // another number of lines than was measured.
    const double childWidth
        = m_style.centerChild && !m_child->fillsWidth() ? std::min(inner, m_child->naturalWidth(canvas)) : inner;
    return m_child->height(canvas, childWidth);
}

double PdfBox::height(PdfCanvas& canvas, double width)
{
    double h;
    // A fixed height ignores the content and the minimum and maximum. Without one, the maximum is
    // applied last and wins over the minimum.
    if (m_style.height) {
        h = *m_style.height;
    } else {
        h = innerHeight(canvas, outerWidth(canvas, width)) + m_style.paddingTop + m_style.paddingBottom;
        h = std::max(h, m_style.minHeight);
        if (m_style.maxHeight)
            h = std::min(h, *m_style.maxHeight);
    }
    // The margin is part of the reported height, so whatever comes next in a column starts below
    // it.
    return h + m_style.marginBottom;
}

double PdfBox::naturalWidth(PdfCanvas& canvas)
{
    if (m_style.width)
        return *m_style.width;
    double w = (m_child ? m_child->naturalWidth(canvas) : 0) + m_style.paddingLeft + m_style.paddingRight;
    if (m_style.maxWidth)
        w = std::min(w, *m_style.maxWidth);
    // Here the minimum is applied after the maximum, so it wins if the two conflict.
    return std::max(w, m_style.minWidth);
}

bool PdfBox::fillsWidth() const
{
    return !m_style.width && !m_style.maxWidth;
}

void PdfBox::draw(PdfCanvas& canvas, double x, double y, double width, double height)
{
    const double w = outerWidth(canvas, width);
    // `height` includes the margin that the height method added: a box of 100 with a margin of 14
    // receives 114 and paints 100.
    const double h = height - m_style.marginBottom;
    cairo_t* cr = canvas.cairo();
    if (m_style.fill) {
        canvas.roundedRect(x, y, w, h, m_style.radius);
        canvas.setColor(*m_style.fill);
        cairo_fill(cr);
    }
    if (m_child) {
        const double innerW = std::max(0.0, w - m_style.paddingLeft - m_style.paddingRight);
        const double innerH = std::max(0.0, h - m_style.paddingTop - m_style.paddingBottom);
        double cx = x + m_style.paddingLeft;
        double cy = y + m_style.paddingTop;
        double cw = innerW;
        double ch = innerH;
        if (m_style.centerChild) {
            cw = m_child->fillsWidth() ? innerW : std::min(innerW, m_child->naturalWidth(canvas));
            // The child's height is measured at the width just chosen, because a narrower child
            // may wrap to more lines.
            ch = std::min(innerH, m_child->height(canvas, cw));
            cx += (innerW - cw) / 2;
            cy += (innerH - ch) / 2;
        } else {
            // The child keeps its own height and is not stretched to the bottom of the box; it is
            // only limited to the room inside the padding.
            ch = std::min(innerH, m_child->height(canvas, cw));
        }
        m_child->draw(canvas, cx, cy, cw, ch);
    }
    if (m_style.borderColor && m_style.borderWidth > 0) {
        // A stroke lies half on each side of its path, so the path is moved inwards to keep the
        // border within the box. A 0.75-point border with radius 4 is drawn 0.375 inside with
        // radius 3.625. It comes last so that the fill and the child do not cover it.
        const double half = m_style.borderWidth / 2;
        canvas.roundedRect(x + half, y + half, w - 2 * half, h - 2 * half, std::max(0.0, m_style.radius - half));
        canvas.setColor(*m_style.borderColor);
        cairo_set_line_width(cr, m_style.borderWidth);
        cairo_stroke(cr);
    }
}

// ---------------------------------------------------------------------------------------------------
// PdfJpegImage

PdfJpegImage::PdfJpegImage(QByteArray jpeg, int pixelWidth, int pixelHeight, double width, double height, double radius)
    : m_jpeg(std::move(jpeg))
    , m_pixelWidth(pixelWidth)
    , m_pixelHeight(pixelHeight)
    , m_width(width)
    , m_height(height)
    , m_radius(radius)
{
}

void PdfJpegImage::draw(PdfCanvas& canvas, double x, double y, double, double)
{
    // cairo writes a surface that carries JPEG data as that data, untouched, with the JPEG's own
    // width and height, and draws it over the surface's extent. The carrier is a single pixel that is
    // never filled, read or written out, so no photo is ever decoded: it is scaled to the photo's
    // pixel size here.
    cairo_surface_t* surface = canvas.carrierSurface();
    // Cairo keeps only the pointer, so the bytes must outlive this call and possibly this node.
    // The heap copy shares the data with `m_jpeg` through Qt's implicit sharing, and cairo deletes
    // it through the callback when it lets go of the data.
    auto* bytes = new QByteArray(m_jpeg);
    cairo_surface_set_mime_data(
        surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(bytes->constData()),
        (unsigned long)bytes->size(), [](void* data) { delete static_cast<QByteArray*>(data); }, bytes);

    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    // The clip is set in page coordinates, before the transformation below, and the restore at the
    // end removes both.
    canvas.roundedRect(x, y, m_width, m_height, m_radius);
    cairo_clip(cr);
    // The larger ratio makes the picture cover the whole frame, with the excess clipped evenly on
    // both sides. A 400 × 300 picture in 160 × 100 points takes 0.4, becomes 160 × 120 and starts
    // 10 points above the frame. Both pixel sizes must be above 0.
    const double scale = std::max(m_width / m_pixelWidth, m_height / m_pixelHeight);
    cairo_translate(cr, x + (m_width - m_pixelWidth * scale) / 2, y + (m_height - m_pixelHeight * scale) / 2);
    cairo_scale(cr, m_pixelWidth * scale, m_pixelHeight * scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------------------------------

namespace Pdf {

PdfNodePtr tagged(const char* role, PdfNodePtr child)
{
    return std::make_shared<PdfTagged>(role, std::move(child));
}

// The result is a plain node pointer; a caller that needs the text's own methods, such as
// `breakAnywhere`, has to create the `PdfText` itself.
PdfNodePtr text(QString text, PdfTextStyle style, PdfAlign align, int maxLines)
{
    return std::make_shared<PdfText>(std::move(text), style, align, maxLines);
}

PdfNodePtr space(double height)
{
    // With a width of 0, the gap does not widen a column that takes the width of its widest child.
    return std::make_shared<PdfSpace>(0, height);
}

PdfNodePtr hspace(double width)
{
    return std::make_shared<PdfSpace>(width, 0);
}

PdfNodePtr column(QList<PdfNodePtr> children, PdfColumn::Cross cross)
{
    return std::make_shared<PdfColumn>(std::move(children), cross);
}

// `child` may be null: the box then measures and draws only its own padding, fill and border.
PdfNodePtr box(PdfBoxStyle style, PdfNodePtr child)
{
    return std::make_shared<PdfBox>(std::move(style), std::move(child));
}

PdfNodePtr pageBreak()
{
    return std::make_shared<PdfPageBreak>();
}

} // namespace Pdf
