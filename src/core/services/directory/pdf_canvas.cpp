#include "services/directory/pdf_canvas.h"

#include "services/directory/pdf_fonts.h"

#include <QSizeF>

#include <cmath>

namespace {

quint64 fontKey(const PdfTextStyle& style, int faces = 0)
{
    return (quint64(std::llround(style.size * 100)) << 3) | (style.bold ? 1 : 0) | (quint64(faces) << 1);
}

// Text that Noto Sans covers by itself (Latin, Greek, Cyrillic, general punctuation, currency signs):
// most of a directory. It gets a font description with that one family, which Pango resolves much
// faster than the long list of script faces that other text needs.
bool coveredByNotoSans(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x0530 || (u >= 0x1E00 && u < 0x20D0))
            continue;
        return false;
    }
    return true;
}

bool isKana(char16_t u)
{
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF66 && u <= 0xFF9F);
}

bool isHangul(char16_t u)
{
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F) || (u >= 0xA960 && u <= 0xA97F)
        || (u >= 0xAC00 && u <= 0xD7FF);
}

PangoAttrList* languageAttributes(const char* language)
{
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_language_new(pango_language_from_string(language)));
    return list;
}

// Short texts recur all over a directory (column headers, row numbers, relations, dates): they are
// shaped once and shared. Longer ones are mostly unique (names, addresses) and are not kept.
constexpr qsizetype s_sharedTextLength = 16;
constexpr qsizetype s_sharedTextLimit = 4096;

} // namespace

PdfCanvas::PdfCanvas(cairo_t* cairo, double textScale)
    : m_cairo(cairo)
    , m_textScale(textScale)
{
    // Our own font map: the default one is per thread, and each generation may run on another
    // worker thread. Always FreeType with fontconfig, on every system, so a page is laid out alike.
    m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    m_context = pango_font_map_create_context(m_fontMap);
    // Points in, points out: no resolution scaling, no hinting, fractional glyph positions, so the
    // page looks the same at any zoom and measures match what is drawn.
    pango_cairo_context_set_resolution(m_context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    pango_context_set_language(m_context, pango_language_from_string("en"));
    // Every paragraph runs left to right, as on the HTML page; a right-to-left name inside it is
    // still ordered right to left.
    pango_context_set_base_dir(m_context, PANGO_DIRECTION_LTR);
    m_japanese = languageAttributes("ja");
    m_korean = languageAttributes("ko");
}

PdfCanvas::~PdfCanvas()
{
    endPage();
    m_shared.clear();
    for (PangoFontDescription* font : std::as_const(m_fonts))
        pango_font_description_free(font);
    pango_attr_list_unref(m_japanese);
    pango_attr_list_unref(m_korean);
    g_object_unref(m_context);
    g_object_unref(m_fontMap);
}

PdfCanvas::Faces PdfCanvas::facesFor(const QString& text)
{
    if (coveredByNotoSans(text))
        return Faces::Latin;
    // Han characters are drawn differently in Japan, Korea and China: kana or hangul anywhere in the
    // text tell which face the ideographs of a name need.
    for (const QChar c : text) {
        if (isKana(c.unicode()))
            return Faces::Japanese;
        if (isHangul(c.unicode()))
            return Faces::Korean;
    }
    return Faces::All;
}

bool PdfCanvas::isPlainText(const QString& text)
{
    return coveredByNotoSans(text);
}

PangoFontDescription* PdfCanvas::fontFor(const PdfTextStyle& style, Faces faces)
{
    const quint64 key = fontKey(style, int(faces));
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.cend())
        return *it;
    PangoFontDescription* font = pango_font_description_new();
    QString families = PdfFonts::families(style.bold);
    if (faces == Faces::Latin && PdfFonts::hasNotoSans(style.bold))
        families = QStringLiteral("Noto Sans");
    else if (faces == Faces::Japanese)
        families.replace(QLatin1String("Noto Sans CJK SC"), QLatin1String("Noto Sans CJK JP, Noto Sans CJK SC"));
    else if (faces == Faces::Korean)
        families.replace(QLatin1String("Noto Sans CJK SC"), QLatin1String("Noto Sans CJK KR, Noto Sans CJK SC"));
    pango_font_description_set_family(font, families.toUtf8().constData());
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, style.size * m_textScale * PANGO_SCALE);
    m_fonts.insert(key, font);
    return font;
}

PangoLayout* PdfCanvas::newLayout(const QString& text, const PdfTextStyle& style)
{
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_auto_dir(layout, FALSE);
    const Faces faces = facesFor(text);
    pango_layout_set_font_description(layout, fontFor(style, faces));
    if (faces == Faces::Japanese)
        pango_layout_set_attributes(layout, m_japanese);
    else if (faces == Faces::Korean)
        pango_layout_set_attributes(layout, m_korean);
    const QByteArray utf8 = text.toUtf8();
    pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
    return layout;
}

void PdfCanvas::countMissingGlyphs(PangoLayout* layout, const QString& text)
{
    int missing = 0;
    QList<char32_t> characters;
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
        for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run; run = run->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i) {
                // A glyph no face has stands for its character: the flag over the code point.
                const PangoGlyph glyph = glyphs->glyphs[i].glyph;
                if (glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                    ++missing;
                    characters.append(char32_t(glyph & ~PANGO_GLYPH_UNKNOWN_FLAG));
                }
            }
        }
    }
    if (missing == 0 || m_missingSeen.contains(text))
        return;
    for (char32_t c : std::as_const(characters))
        if (!m_charactersWithoutGlyph.contains(c))
            m_charactersWithoutGlyph.append(c);
    m_missingSeen.insert(text);
    m_missingGlyphs += missing;
    m_textsWithMissingGlyphs.append(text);
}

PdfShapedText PdfCanvas::shape(const QString& text, const PdfTextStyle& style)
{
    if (text.size() > s_sharedTextLength) {
        PdfShapedText shaped(newLayout(text, style));
        countMissingGlyphs(shaped.layout(), text);
        return shaped;
    }
    const std::pair<quint64, QString> key{fontKey(style), text};
    auto it = m_shared.constFind(key);
    if (it != m_shared.cend())
        return *it;
    PdfShapedText shaped(newLayout(text, style));
    countMissingGlyphs(shaped.layout(), text);
    if (m_shared.size() < s_sharedTextLimit)
        m_shared.insert(key, shaped);
    return shaped;
}

PdfShapedText PdfCanvas::shapeOwn(const QString& text, const PdfTextStyle& style)
{
    return PdfShapedText(newLayout(text, style));
}

cairo_surface_t* PdfCanvas::carrierSurface()
{
    // One pixel, not the photo's size: cairo copies a source's pixels when the source is destroyed
    // after a page has used it (a snapshot taken while the page was recorded), and at the photos'
    // own size that copy, with the zeroed memory it goes into, was a tenth of a whole run.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    m_pageSurfaces.append(surface);
    return surface;
}

void PdfCanvas::endPage()
{
    // Destroying a source while the page that uses it is still being recorded makes cairo copy its
    // pixels into a snapshot first; once the page is shown only that one pixel is copied.
    for (cairo_surface_t* surface : std::as_const(m_pageSurfaces))
        cairo_surface_destroy(surface);
    m_pageSurfaces.clear();
}

void PdfCanvas::setWrapWidth(const PdfShapedText& text, double width, int maxLines, Wrap wrap)
{
    if (width < 0) {
        pango_layout_set_width(text.layout(), -1);
        return;
    }
    if (pango_layout_get_width(text.layout()) < 0) {
        // A word broken across lines gets no hyphen: an e-mail address or a phone number would read
        // as if it had one.
        PangoAttrList* current = pango_layout_get_attributes(text.layout());
        PangoAttrList* attributes = current ? pango_attr_list_copy(current) : pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(text.layout(), attributes);
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_wrap(text.layout(), wrap == Wrap::Anywhere ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(text.layout(), int(std::floor(width * PANGO_SCALE)));
    if (maxLines > 0) {
        pango_layout_set_height(text.layout(), -maxLines);
        pango_layout_set_ellipsize(text.layout(), PANGO_ELLIPSIZE_END);
    }
}

void PdfCanvas::setEllipsized(const PdfShapedText& text, double width)
{
    pango_layout_set_width(text.layout(), int(std::floor(width * PANGO_SCALE)));
    pango_layout_set_height(text.layout(), -1);
    pango_layout_set_ellipsize(text.layout(), PANGO_ELLIPSIZE_END);
}

QSizeF PdfCanvas::size(const PdfShapedText& text)
{
    PangoRectangle logical;
    pango_layout_get_extents(text.layout(), nullptr, &logical);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

double PdfCanvas::firstLineWidth(const PdfShapedText& text)
{
    PangoRectangle logical;
    pango_layout_line_get_extents(pango_layout_get_line_readonly(text.layout(), 0), nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

PdfCanvas::LineMetrics PdfCanvas::lineMetrics(const PdfTextStyle& style)
{
    const quint64 key = fontKey(style);
    auto it = m_lineMetrics.constFind(key);
    if (it != m_lineMetrics.cend())
        return *it;
    const PdfShapedText sample = shape(QStringLiteral("Ag"), style);
    const double baseline = double(pango_layout_get_baseline(sample.layout())) / PANGO_SCALE;
    const LineMetrics metrics{baseline, size(sample).height() - baseline};
    m_lineMetrics.insert(key, metrics);
    return metrics;
}

PdfCanvas::LineMetrics PdfCanvas::firstLineMetrics(const PdfShapedText& text)
{
    PangoLayoutIter* iter = pango_layout_get_iter(text.layout());
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, &ink, &logical);
    const int baseline = pango_layout_iter_get_baseline(iter);
    pango_layout_iter_free(iter);
    int top = logical.y;
    int bottom = logical.y + logical.height;
    if (ink.width > 0 && ink.height > 0) {
        top = std::min(top, ink.y);
        bottom = std::max(bottom, ink.y + ink.height);
    }
    return {double(baseline - top) / PANGO_SCALE, double(bottom - baseline) / PANGO_SCALE};
}

void PdfCanvas::drawText(const PdfShapedText& text, double x, double y, QRgb color)
{
    setColor(color);
    cairo_move_to(m_cairo, x, y);
    pango_cairo_show_layout(m_cairo, text.layout());
}

void PdfCanvas::drawFirstLine(const PdfShapedText& text, double x, double y, QRgb color)
{
    setColor(color);
    const double baseline = double(pango_layout_get_baseline(text.layout())) / PANGO_SCALE;
    cairo_move_to(m_cairo, x, y + baseline);
    pango_cairo_show_layout_line(m_cairo, pango_layout_get_line_readonly(text.layout(), 0));
}

void PdfCanvas::drawFirstLineAt(const PdfShapedText& text, double x, double baseline, QRgb color)
{
    setColor(color);
    cairo_move_to(m_cairo, x, baseline);
    pango_cairo_show_layout_line(m_cairo, pango_layout_get_line_readonly(text.layout(), 0));
}

void PdfCanvas::beginLink(double x, double y, double width, double height, const QString& name)
{
    if (!m_tagged)
        return;
    const QByteArray attributes = QStringLiteral("dest='%1' rect=[%2 %3 %4 %5]")
                                      .arg(name)
                                      .arg(x, 0, 'f', 2)
                                      .arg(y, 0, 'f', 2)
                                      .arg(width, 0, 'f', 2)
                                      .arg(height, 0, 'f', 2)
                                      .toUtf8();
    cairo_tag_begin(m_cairo, CAIRO_TAG_LINK, attributes.constData());
}

void PdfCanvas::endLink()
{
    if (!m_tagged)
        return;
    cairo_tag_end(m_cairo, CAIRO_TAG_LINK);
}

void PdfCanvas::beginStructure(const char* role)
{
    if (!m_tagged)
        return;
    cairo_tag_begin(m_cairo, role, "");
}

void PdfCanvas::endStructure(const char* role)
{
    if (!m_tagged)
        return;
    cairo_tag_end(m_cairo, role);
}

void PdfCanvas::beginFigure(const QString& alt)
{
    if (!m_tagged)
        return;
    cairo_tag_begin(m_cairo, "Figure", "");
    m_figureTexts.append(alt);
}

void PdfCanvas::endFigure()
{
    if (!m_tagged)
        return;
    cairo_tag_end(m_cairo, "Figure");
}

void PdfCanvas::destination(const QString& name, double x, double y)
{
    if (!m_tagged)
        return;
    const QByteArray attributes
        = QStringLiteral("name='%1' x=%2 y=%3").arg(name).arg(x, 0, 'f', 2).arg(y, 0, 'f', 2).toUtf8();
    cairo_tag_begin(m_cairo, CAIRO_TAG_DEST, attributes.constData());
    cairo_tag_end(m_cairo, CAIRO_TAG_DEST);
}

void PdfCanvas::setColor(QRgb color)
{
    cairo_set_source_rgba(
        m_cairo, qRed(color) / 255.0, qGreen(color) / 255.0, qBlue(color) / 255.0, qAlpha(color) / 255.0);
}

void PdfCanvas::roundedRect(double x, double y, double width, double height, double radius)
{
    radius = std::min({radius, width / 2, height / 2});
    if (radius <= 0) {
        cairo_rectangle(m_cairo, x, y, width, height);
        return;
    }
    cairo_new_sub_path(m_cairo);
    cairo_arc(m_cairo, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(m_cairo, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(m_cairo, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(m_cairo, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cairo);
}
