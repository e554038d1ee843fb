#pragma once

#include <QString>

/// A text as a button or a label shows it literally: every `&` doubled, so that Qt neither hides it
/// as a keyboard mnemonic marker ("Select File & Restore" would read "Select File _Restore") nor
/// makes a shortcut of it. For every text of the system or of a person that reaches a button.
inline QString literalButtonText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
