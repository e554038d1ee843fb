#pragma once

#include <QRgb>

/// The brand colours, declared once: the app's theme, the printed directory and the web page take
/// theirs from here.
namespace BrandPalette {
/// The brand teal: app bar, headings and table headers.
constexpr QRgb teal = 0xFF00796B;
constexpr QRgb tealLight = 0xFFE0F2F1;
constexpr QRgb tealDark = 0xFF004D40;
/// Body text.
constexpr QRgb text = 0xFF1A1A2E;
/// Secondary text: 4.5:1 or better on white and on greyLight.
constexpr QRgb grey = 0xFF616161;
/// Stripes of tables and empty photo boxes.
constexpr QRgb greyLight = 0xFFF5F5F5;
/// Card and table borders.
constexpr QRgb border = 0xFFCFD8DC;
} // namespace BrandPalette
