#pragma once

#include "utils/brand_palette.h"

#include <QRgb>

/// The look of one text run in the PDF directory: size in points, weight and colour.
struct PdfTextStyle
{
    double size = 10;
    bool bold = false;
    QRgb color = BrandPalette::text;

    bool operator==(const PdfTextStyle&) const = default;
};

/// The colours of the printed directory: the brand's, and print-only shades.
namespace PdfColors {
constexpr QRgb accent = BrandPalette::teal;
constexpr QRgb text = BrandPalette::text;
constexpr QRgb secondary = 0xFF757575;
constexpr QRgb lightFill = BrandPalette::greyLight;
constexpr QRgb border = 0xFFE0E0E0;
constexpr QRgb notesLine = 0xFFBDBDBD;
constexpr QRgb white = 0xFFFFFFFF;
} // namespace PdfColors

/// A text style of the given size; bold selects the bold face. Colour defaults to the text colour.
inline PdfTextStyle pdfStyle(double size, bool bold = false, QRgb color = PdfColors::text)
{
    return {size, bold, color};
}
