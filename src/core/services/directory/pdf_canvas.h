#pragma once

#include "services/directory/pdf_style.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>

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
    explicit PdfCanvas(cairo_t* cairo);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    cairo_t* cairo() const { return m_cairo; }

    /// Shapes `text` on one unbounded line (no wrapping). The result may be shared with other runs of
    /// the same short text: wrap it (setWrapWidth) only through a copy made with `shapeOwn`.
    PdfShapedText shape(const QString& text, const PdfTextStyle& style);
    /// Shapes `text` into a layout of its own, free to be wrapped.
    PdfShapedText shapeOwn(const QString& text, const PdfTextStyle& style);
    /// Wraps an already shaped text at `width` (word first, then character); clears it for width < 0.
    static void setWrapWidth(const PdfShapedText& text, double width);
    /// The logical width and height of a shaped text.
    static QSizeF size(const PdfShapedText& text);
    /// The logical width of the shaped text's first line.
    static double firstLineWidth(const PdfShapedText& text);

    /// The height of one line of the style (what a single-line cell needs).
    double lineHeight(const PdfTextStyle& style);

    /// Draws the whole shaped text with its top-left corner at (x, y).
    void drawText(const PdfShapedText& text, double x, double y, QRgb color);
    /// Draws only the first line, its top-left corner at (x, y).
    void drawFirstLine(const PdfShapedText& text, double x, double y, QRgb color);

    /// An RGB image surface of the given pixel size whose pixels are never looked at (a carrier for
    /// JPEG data). All carriers share one block of memory. The canvas owns the surface and keeps it
    /// until the page ends (see endPage).
    cairo_surface_t* carrierSurface(int width, int height);
    /// Called after each page is shown: lets go of the page's carrier surfaces.
    void endPage();

    void setColor(QRgb color);
    /// Adds a rectangle with rounded corners (radius 0: plain) to the current path.
    void roundedRect(double x, double y, double width, double height, double radius);

private:
    PangoFontDescription* fontFor(const PdfTextStyle& style, bool latinOnly);
    PangoLayout* newLayout(const QString& text, const PdfTextStyle& style);

    cairo_t* m_cairo;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    QHash<quint64, PangoFontDescription*> m_fonts;
    QHash<quint64, double> m_lineHeights;
    QHash<std::pair<quint64, QString>, PdfShapedText> m_shared;
    // Kept to the end: surfaces made earlier may still point into a smaller one.
    QList<QByteArray> m_blankPixels;
    QList<cairo_surface_t*> m_pageSurfaces;
};
