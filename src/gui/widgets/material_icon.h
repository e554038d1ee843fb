#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

/// Material icons drawn from the Material Icons font in any colour and size.
/// Names are the font's own ("science", "lock", "group", "table_chart", "picture_as_pdf", "settings",
/// "map", "person", "family_restroom", "add", "edit", "delete", "search", "close", ...).
class MaterialIcon
{
public:
    /// The icon `name` in `color`, crisp at `size` pixels (and at the screen's device pixel ratio).
    static QIcon icon(const QString& name, const QColor& color, int size = 24);
    /// The icon `name` drawn on a transparent square of `size` logical pixels.
    static QPixmap pixmap(const QString& name, const QColor& color, int size = 24, qreal devicePixelRatio = 0);
    /// The font's codepoint for `name`, or 0 when the name is unknown.
    static char32_t codepoint(const QString& name);
    /// The icon font's family, or an empty text when the font could not be loaded.
    static QString fontFamily();
};
