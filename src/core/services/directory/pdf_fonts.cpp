#include "services/directory/pdf_fonts.h"

#include <QDebug>
#include <QMutex>

#include <fontconfig/fontconfig.h>

#include <optional>

namespace {

// Faces for the scripts members' names are written in. Listing them explicitly matters: fontconfig's
// own fallback picks the first face that covers a character, which for Tamil is a Grantha face that
// lacks the Tamil shaping rules, and the name comes out broken.
const char* const s_scriptFamilies
    = "Noto Sans Malayalam, Noto Sans Tamil, Noto Sans Devanagari, Noto Sans Bengali, Noto Sans Telugu, "
      "Noto Sans Kannada, Noto Sans Gujarati, Noto Sans Gurmukhi, Noto Sans Sinhala, Noto Sans Arabic, "
      "Noto Sans Hebrew, Noto Sans Thai, Noto Sans Armenian, Noto Sans Georgian, Noto Sans Ethiopic, "
      "Noto Sans CJK SC, Noto Sans CJK JP, Noto Sans CJK KR, Noto Sans CJK TC";

struct Slot
{
    QString families;
    bool noto = false;
};

QMutex s_mutex;
std::optional<Slot> s_regular;
std::optional<Slot> s_bold;

// Whether fontconfig resolves the face to Noto Sans itself rather than a substitute.
bool notoSansInstalled(bool bold)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Noto Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    if (match) {
        FcChar8* family = nullptr;
        int weight = 0;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
            && FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
            found = QString::fromUtf8(reinterpret_cast<const char*>(family)) == QLatin1String("Noto Sans")
                && (bold ? weight >= FC_WEIGHT_DEMIBOLD : weight < FC_WEIGHT_DEMIBOLD);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

Slot findFace(bool bold)
{
    const QString scripts = QString::fromLatin1(s_scriptFamilies);
    if (notoSansInstalled(bold))
        return {QStringLiteral("Noto Sans, ") + scripts, true};
    qWarning().noquote() << "PDF directory: the face" << (bold ? "NotoSans-Bold" : "NotoSans-Regular")
                         << "was not found; a standard sans-serif font stands in for it";
    return {QStringLiteral("Helvetica, Liberation Sans, DejaVu Sans, sans-serif, ") + scripts, false};
}

} // namespace

void PdfFonts::loadFonts()
{
    QMutexLocker lock(&s_mutex);
    if (!s_regular)
        s_regular = findFace(false);
    if (!s_bold)
        s_bold = findFace(true);
}

QString PdfFonts::families(bool bold)
{
    loadFonts();
    QMutexLocker lock(&s_mutex);
    return bold ? s_bold->families : s_regular->families;
}

bool PdfFonts::hasNotoSans(bool bold)
{
    loadFonts();
    QMutexLocker lock(&s_mutex);
    return bold ? s_bold->noto : s_regular->noto;
}
