#pragma once

#include <QString>

#include <optional>

/// Reads a member code as typed in the form: surrounding white space is ignored, then an optional
/// sign and decimal digits (leading zeros allowed). Anything else — inner spaces, a decimal point,
/// an exponent, a value outside the signed 64-bit range — gives nothing.
std::optional<qint64> parseMemberCode(const QString& text);
