#pragma once

#include "services/directory/pdf_style.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

/// A shaped run of text, ready to measure and draw. Holds its Pango layout, which short texts share
/// with other runs of the same text (see PdfCanvas::shape).
class PdfShapedText
{
public:
    PdfShapedText() = default;
    /// Takes over the one reference to `layout`.
    explicit PdfShapedText(PangoLayout* layout)
        : m_layout(layout, &g_object_unref)
    {
    }

    PangoLayout* layout() const { return m_layout.get(); }
    explicit operator bool() const { return m_layout != nullptr; }
    /// Whether other runs share the layout (it must then not be wrapped).
    bool isShared() const { return m_layout.use_count() > 1; }

private:
    std::shared_ptr<PangoLayout> m_layout;
};

/// The drawing surface of one document: a cairo context on the PDF surface and the Pango context
/// every text run is shaped with. Font descriptions and line heights are made once per text style
/// and shared by all runs, since the same few styles print thousands of times.
class PdfCanvas
{
public:
    /// Draws with `cairo`; every type size is multiplied by `textScale`.
    explicit PdfCanvas(cairo_t* cairo, double textScale = 1);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    cairo_t* cairo() const { return m_cairo; }
    /// Draws with another context from here on (a page recorded on its own surface).
    void setCairo(cairo_t* cairo) { m_cairo = cairo; }
    /// Whether links, destinations and structure elements are written (by default they are).
    void setTagged(bool tagged) { m_tagged = tagged; }

    /// Shapes `text` on one unbounded line (no wrapping). The result may be shared with other runs of
    /// the same short text: wrap it (setWrapWidth) only through a copy made with `shapeOwn`.
    PdfShapedText shape(const QString& text, const PdfTextStyle& style);
    /// Shapes `text` into a layout of its own, free to be wrapped.
    PdfShapedText shapeOwn(const QString& text, const PdfTextStyle& style);
    /// How a text is wrapped: at word boundaries first, or at any character (e-mail addresses).
    enum class Wrap { Word, Anywhere };
    /// Wraps an already shaped text at `width`; clears it for width < 0. With `maxLines` > 0 the text
    /// stops after that many lines, its last line ending in "…".
    static void setWrapWidth(const PdfShapedText& text, double width, int maxLines = 0, Wrap wrap = Wrap::Word);
    /// Shortens a shaped text to one line of `width` ending in "…" when it is wider.
    static void setEllipsized(const PdfShapedText& text, double width);
    /// The logical width and height of a shaped text.
    static QSizeF size(const PdfShapedText& text);
    /// The logical width of the shaped text's first line.
    static double firstLineWidth(const PdfShapedText& text);

    /// The room a line of text takes above and below its baseline.
    struct LineMetrics
    {
        double ascent = 0;
        double descent = 0;
        double height() const { return ascent + descent; }
    };
    /// The height of one line of the style (what a single-line cell needs).
    double lineHeight(const PdfTextStyle& style) { return lineMetrics(style).height(); }
    /// The ascent and descent of the style's own face (Latin text).
    LineMetrics lineMetrics(const PdfTextStyle& style);
    /// The ascent and descent of the first line of a shaped text, ink included: faces of other scripts
    /// reach further above or below the baseline than the Latin face.
    static LineMetrics firstLineMetrics(const PdfShapedText& text);
    /// Whether the style's own face shows `text` by itself, with the style's line metrics (Latin,
    /// Greek, Cyrillic, punctuation).
    static bool isPlainText(const QString& text);

    /// The number of characters shaped so far that no installed face could show (they print as boxes).
    int missingGlyphs() const { return m_missingGlyphs; }
    /// The texts those characters belong to, each once, in the order they were met.
    const QStringList& textsWithMissingGlyphs() const { return m_textsWithMissingGlyphs; }
    /// Those characters, each once, in the order they were met.
    const QList<char32_t>& charactersWithoutGlyph() const { return m_charactersWithoutGlyph; }

    /// Draws the whole shaped text with its top-left corner at (x, y).
    void drawText(const PdfShapedText& text, double x, double y, QRgb color);
    /// Draws only the first line, its top-left corner at (x, y).
    void drawFirstLine(const PdfShapedText& text, double x, double y, QRgb color);
    /// Draws only the first line with its baseline at `baseline`.
    void drawFirstLineAt(const PdfShapedText& text, double x, double baseline, QRgb color);

    /// A one-pixel RGB image surface whose pixel is never looked at: a carrier for JPEG data, which
    /// the PDF takes as it is, at the JPEG's own pixel size, in place of the surface's pixels. Drawn
    /// as a unit square, scaled to the photo's size. The canvas owns the surface and keeps it until
    /// the page ends (see endPage).
    cairo_surface_t* carrierSurface();
    /// Called after each page is shown: lets go of the page's carrier surfaces.
    void endPage();

    void setColor(QRgb color);
    /// What is drawn from here to endLink makes the rectangle a link to the destination `name`, which
    /// may be drawn later. Something must be drawn in between, or the link is dropped.
    void beginLink(double x, double y, double width, double height, const QString& name);
    void endLink();
    /// What is drawn from here to endStructure is one element of the document's structure (a heading
    /// "H1"…"H3", "Table", "Figure"), which screen readers follow.
    void beginStructure(const char* role);
    void endStructure(const char* role);
    /// What is drawn from here to endFigure is a "Figure" element described by `alt` (the text a
    /// screen reader reads in place of the picture). The descriptions are kept in drawing order,
    /// which is the order of the figures in the written structure (see figureTexts).
    void beginFigure(const QString& alt);
    void endFigure();
    /// The descriptions of the figures drawn so far, in order.
    const QStringList& figureTexts() const { return m_figureTexts; }
    /// Marks (x, y) as the destination `name` (its top-left corner on the page being drawn).
    void destination(const QString& name, double x, double y);
    /// Adds a rectangle with rounded corners (radius 0: plain) to the current path.
    void roundedRect(double x, double y, double width, double height, double radius);

private:
    enum class Faces { Latin, All, Japanese, Korean };
    static Faces facesFor(const QString& text);
    PangoFontDescription* fontFor(const PdfTextStyle& style, Faces faces);
    PangoLayout* newLayout(const QString& text, const PdfTextStyle& style);
    void countMissingGlyphs(PangoLayout* layout, const QString& text);

    cairo_t* m_cairo;
    double m_textScale = 1;
    bool m_tagged = true;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    QHash<quint64, PangoFontDescription*> m_fonts;
    QHash<quint64, LineMetrics> m_lineMetrics;
    PangoAttrList* m_japanese = nullptr;
    PangoAttrList* m_korean = nullptr;
    int m_missingGlyphs = 0;
    QStringList m_textsWithMissingGlyphs;
    QSet<QString> m_missingSeen;
    QList<char32_t> m_charactersWithoutGlyph;
    QHash<std::pair<quint64, QString>, PdfShapedText> m_shared;
    QList<cairo_surface_t*> m_pageSurfaces;
    QStringList m_figureTexts;
};
