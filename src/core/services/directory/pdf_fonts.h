#pragma once

#include <QString>

/// The two faces of the printed directory, found once per process and reused by every generation.
/// Each face is a Pango family list: Noto Sans first, then the Noto faces of other scripts, so names
/// in Malayalam, Tamil, Devanagari, Arabic or CJK are shaped with a face made for them instead of
/// whatever fontconfig falls back to.
class PdfFonts
{
public:
    /// Fills the regular slot, then the bold one, when they are empty; later calls do nothing.
    /// A face that cannot be found is replaced by a standard sans-serif font, with a warning.
    static void loadFonts();
    /// The family list of the regular (or bold) face; loads the fonts first when needed.
    static QString families(bool bold);
    /// Whether the Noto Sans face itself was found (false: the standard font stands in).
    static bool hasNotoSans(bool bold);
};
