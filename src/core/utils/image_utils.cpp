#include "utils/image_utils.h"

// Interim: decode only. The full photo processing replaces this file.
std::optional<QByteArray> ImageUtils::decode(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const auto result = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QString> ImageUtils::resizeAndEncode(const QByteArray&)
{
    return std::nullopt;
}

QString ImageUtils::generatePlaceholder()
{
    return {};
}
