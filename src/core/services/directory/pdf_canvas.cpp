#include "services/directory/pdf_canvas.h"

#include "services/directory/pdf_fonts.h"

#include <QSizeF>

#include <cmath>

namespace {

quint64 fontKey(const PdfTextStyle& style, bool latinOnly = false)
{
    return (quint64(std::llround(style.size * 100)) << 2) | (style.bold ? 1 : 0) | (latinOnly ? 2 : 0);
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

// Short texts recur all over a directory (column headers, row numbers, relations, dates): they are
// shaped once and shared. Longer ones are mostly unique (names, addresses) and are not kept.
constexpr qsizetype s_sharedTextLength = 16;
constexpr qsizetype s_sharedTextLimit = 4096;

} // namespace

PdfCanvas::PdfCanvas(cairo_t* cairo)
    : m_cairo(cairo)
{
    // Our own font map: the default one is per thread, and each generation may run on another
    // worker thread.
    m_fontMap = pango_cairo_font_map_new();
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
}

PdfCanvas::~PdfCanvas()
{
    endPage();
    m_shared.clear();
    for (PangoFontDescription* font : std::as_const(m_fonts))
        pango_font_description_free(font);
    g_object_unref(m_context);
    g_object_unref(m_fontMap);
}

PangoFontDescription* PdfCanvas::fontFor(const PdfTextStyle& style, bool latinOnly)
{
    const quint64 key = fontKey(style, latinOnly);
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.cend())
        return *it;
    PangoFontDescription* font = pango_font_description_new();
    QString families = PdfFonts::families(style.bold);
    if (latinOnly && PdfFonts::hasNotoSans(style.bold))
        families = QStringLiteral("Noto Sans");
    pango_font_description_set_family(font, families.toUtf8().constData());
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    m_fonts.insert(key, font);
    return font;
}

PangoLayout* PdfCanvas::newLayout(const QString& text, const PdfTextStyle& style)
{
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_font_description(layout, fontFor(style, coveredByNotoSans(text)));
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const QByteArray utf8 = text.toUtf8();
    pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
    return layout;
}

PdfShapedText PdfCanvas::shape(const QString& text, const PdfTextStyle& style)
{
    if (text.size() > s_sharedTextLength)
        return PdfShapedText(newLayout(text, style));
    const std::pair<quint64, QString> key{fontKey(style), text};
    auto it = m_shared.constFind(key);
    if (it != m_shared.cend())
        return *it;
    PdfShapedText shaped(newLayout(text, style));
    if (m_shared.size() < s_sharedTextLimit)
        m_shared.insert(key, shaped);
    return shaped;
}

PdfShapedText PdfCanvas::shapeOwn(const QString& text, const PdfTextStyle& style)
{
    return PdfShapedText(newLayout(text, style));
}

cairo_surface_t* PdfCanvas::carrierSurface(int width, int height)
{
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const qsizetype needed = qsizetype(stride) * height;
    if (m_blankPixels.isEmpty() || m_blankPixels.last().size() < needed)
        m_blankPixels.append(QByteArray(needed, '\0'));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(m_blankPixels.last().data()), CAIRO_FORMAT_RGB24, width, height, stride);
    m_pageSurfaces.append(surface);
    return surface;
}

void PdfCanvas::endPage()
{
    // Destroying a source while the page that uses it is still being recorded makes cairo copy its
    // pixels into a snapshot first; once the page is shown nothing refers to it any more.
    for (cairo_surface_t* surface : std::as_const(m_pageSurfaces))
        cairo_surface_destroy(surface);
    m_pageSurfaces.clear();
}

void PdfCanvas::setWrapWidth(const PdfShapedText& text, double width)
{
    if (width < 0) {
        pango_layout_set_width(text.layout(), -1);
        return;
    }
    pango_layout_set_wrap(text.layout(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(text.layout(), int(std::floor(width * PANGO_SCALE)));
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

double PdfCanvas::lineHeight(const PdfTextStyle& style)
{
    const quint64 key = fontKey(style);
    auto it = m_lineHeights.constFind(key);
    if (it != m_lineHeights.cend())
        return *it;
    const double height = size(shape(QStringLiteral("Ag"), style)).height();
    m_lineHeights.insert(key, height);
    return height;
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
