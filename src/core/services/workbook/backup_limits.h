#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <type_traits>

/// What a backup workbook can carry exactly. Every way into the database (the forms, append and
/// restore) keeps to these bounds, so that whatever is stored can be backed up and restored as it was.
namespace BackupLimits {

/// The most characters a workbook cell holds.
inline constexpr int maxTextLength = 32767;

/// The largest code a backup holds (2^53, what a workbook number holds exactly).
inline constexpr qint64 maxCode = qint64(1) << 53;

/// The largest code a spreadsheet program keeps exactly in a number cell: they keep 15 significant
/// digits. Larger codes are written as text cells, which every program keeps as they are.
inline constexpr qint64 maxNumberCellCode = 999'999'999'999'999;

/// Codes start at 1 and go up to maxCode.
inline bool codeFits(qint64 code)
{
    return code >= 1 && code <= maxCode;
}

/// "9,007,199,254,740,992"
inline QString maxCodeText()
{
    return QLocale(QLocale::English).toString(maxCode);
}

/// Whether `text` holds, at `i`, what a workbook reader takes for an escaped character once the
/// text is written: _xHHHH_, or _xHHHH before a control character, which the writer itself escapes
/// as _x00HH_ (all below U+0020 but tab and line feed).
template <typename Char> bool escapeAt(const Char* text, qsizetype size, qsizetype i)
{
    const auto hex = [](Char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (i + 6 >= size || text[i] != '_' || text[i + 1] != 'x' || !hex(text[i + 2]) || !hex(text[i + 3])
        || !hex(text[i + 4]) || !hex(text[i + 5]))
        return false;
    const auto end = static_cast<std::make_unsigned_t<Char>>(text[i + 6]);
    return end == '_' || (end < 0x20 && end != '\t' && end != '\n');
}

/// Characters that `text` takes in a workbook cell: a pair of surrogates is one character, and each
/// _xHHHH_ in it takes six more, for the escape of its underscore that keeps it literal.
inline qsizetype cellLength(QStringView text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --count;
        else if (text[i] == u'_' && escapeAt(text.utf16(), text.size(), i))
            count += 6;
    }
    return count;
}

/// Why `code` is no code for `what` ("member code 0 is no code: codes start at 1."), or "" when it is one.
inline QString codeProblem(const QString& what, qint64 code)
{
    if (code < 1)
        return QStringLiteral("%1 %2 is no code: codes start at 1.").arg(what).arg(code);
    if (code > maxCode)
        return QStringLiteral("%1 %2 is too large: codes go up to %3.").arg(what).arg(code).arg(maxCodeText());
    return QString();
}

} // namespace BackupLimits
