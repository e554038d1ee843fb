/*
 * Builds the page header, rule and table rows as nodes, and prepares strings that go into them.
 * The nodes hold text and style but no positions: sizes are worked out when a canvas and a width
 * are passed to height() or draw(). The header row makes its one real decision, whether the
 * organisation name fits beside the title, in layout(), and both calls go through it. The string
 * functions keep no state and work on QString's UTF-16 units.
 */
#include "services/directory/pdf_helper.h"

#include "services/directory/pdf_style.h"

namespace {

constexpr double s_headerGap = 12;
// Less room than this beside the title, and the organisation name goes on a line of its own.
constexpr double s_headerMinimumRoom = 72;
constexpr int s_headerTitleLines = 3;

/// The first line of a page header: the title at the left, the organisation name at the right.
class PdfHeaderTitleRow : public PdfNode
{
public:
    PdfHeaderTitleRow(const QString& title, const QString& orgName, const PdfTextStyle& style)
        : m_title(std::make_shared<PdfText>(title, style, PdfAlign::Start, s_headerTitleLines))
        , m_org(std::make_shared<PdfText>(orgName, style, PdfAlign::End, 1))
    {
    }
    double height(PdfCanvas& canvas, double width) override
    {
        // Must come from the same layout() and width as draw(), or the height reserved here would
        // not match what is drawn.
        const Layout l = layout(canvas, width);
        const double title = m_title->height(canvas, l.titleWidth);
        if (l.orgBelow)
            return title + m_org->height(canvas, width);
        const PdfCanvas::LineMetrics org = m_org->lineMetrics(canvas);
        const double baseline = std::max(m_title->firstBaseline(canvas), org.ascent);
        // The larger of the shifted title's bottom and the organisation name's bottom. With a
        // title baseline of 11, title height 15, and an organisation ascent of 13 and descent of
        // 5, the shared baseline is 13 and the height max(2 + 15, 13 + 5) = 18.
        return std::max(baseline - m_title->firstBaseline(canvas) + title, baseline + org.descent);
    }
    double naturalWidth(PdfCanvas& canvas) override
    {
        return m_title->naturalWidth(canvas) + s_headerGap + m_org->naturalWidth(canvas);
    }
    bool fillsWidth() const override { return true; }
    void draw(PdfCanvas& canvas, double x, double y, double width, double) override
    {
        const Layout l = layout(canvas, width);
        const double titleHeight = m_title->height(canvas, l.titleWidth);
        if (l.orgBelow) {
            m_title->draw(canvas, x, y, l.titleWidth, titleHeight);
            m_org->draw(canvas, x, y + titleHeight, width, m_org->height(canvas, width));
            return;
        }
        // Both on one baseline, low enough for the taller of the two faces.
        const double titleBaseline = m_title->firstBaseline(canvas);
        const double baseline = std::max(titleBaseline, m_org->lineMetrics(canvas).ascent);
        m_title->draw(canvas, x, y + baseline - titleBaseline, l.titleWidth, titleHeight);
        m_org->drawLine(canvas, x + width - l.orgWidth, y + baseline, l.orgWidth);
    }

private:
    struct Layout
    {
        double titleWidth;
        double orgWidth;
        bool orgBelow;
    };
    Layout layout(PdfCanvas& canvas, double width)
    {
        const double title = std::min(m_title->naturalWidth(canvas), width);
        const double room = width - title - s_headerGap;
        if (m_org->text().isEmpty())
            return {title, 0, false};
        // A name narrower than the minimum needs only its own width. In a width of 499 a title of
        // 430 leaves 57: a name 50 wide stays beside it, one 120 wide goes below and gets the full
        // width.
        if (room >= std::min(s_headerMinimumRoom, m_org->naturalWidth(canvas)))
            return {title, room, false};
        return {title, width, true};
    }

    std::shared_ptr<PdfText> m_title;
    std::shared_ptr<PdfText> m_org;
};

} // namespace

PdfNodePtr PdfHelper::pageHeader(const QString& title, const QString& orgName)
{
    const PdfTextStyle style = pdfStyle(12, true, PdfColors::accent);
    return Pdf::column({Pdf::tagged("H1", std::make_shared<PdfHeaderTitleRow>(title, orgName, style)), Pdf::space(4),
        rule(), Pdf::space(6)});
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
    std::shared_ptr<PdfTableRow> row = tableRow(headers, flex, PdfColors::accent, pdfStyle(8, true, PdfColors::white));
    row->setTagged(true);
    return row;
}

PdfNodePtr PdfHelper::tableDataRow(const QStringList& cells, int index, const QList<int>& flex, const QString& link)
{
    // Rows alternate by index, starting with the light fill at 0.
    std::shared_ptr<PdfTableRow> row
        = tableRow(cells, flex, index % 2 == 0 ? PdfColors::lightFill : PdfColors::white, pdfStyle(8));
    row->setTagged(true);
    if (!link.isEmpty())
        row->setLink(link);
    return row;
}

std::shared_ptr<PdfTableRow> PdfHelper::tableRow(
    const QStringList& cells, const QList<int>& flex, QRgb fill, const PdfTextStyle& style)
{
    QList<PdfTableRow::Cell> items;
    items.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // The last column is aligned to the end, even when it is the only one.
        const PdfAlign align = i == cells.size() - 1 ? PdfAlign::End : PdfAlign::Start;
        // Columns without a weight count as 1, so weights {3, 2} with three cells give 3, 2, 1.
        items.append({std::make_shared<PdfText>(cells[i], style, align, 1), flex.value(i, 1)});
    }
    return std::make_shared<PdfTableRow>(std::move(items), fill, 5, 3, 14);
}

QString PdfHelper::isolated(const QString& text)
{
    // U+2068 and U+2069 are Unicode's first strong isolate and its closing mark: the text takes
    // its own direction, and a right-to-left name does not reorder what surrounds it.
    return QChar(0x2068) + text + QChar(0x2069);
}

QString PdfHelper::withIsolatedPrefix(const QString& label, const QString& name)
{
    // Every string starts with an empty one, so without the first test an empty name would put a
    // bare pair of marks before the label.
    if (name.isEmpty() || !label.startsWith(name))
        return label;
    return isolated(name) + label.mid(name.size());
}

QString PdfHelper::excerpt(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // Cutting between the halves of a surrogate pair would leave a broken character, so the cut
    // moves one unit back: 60 becomes 59. For text that is not empty, length must be at least 1.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}
