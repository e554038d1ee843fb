#include "screens/member_code.h"

std::optional<qint64> parseMemberCode(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        ++i;
    if (i == t.size())
        return std::nullopt;
    // Only ASCII digits: QString::toLongLong alone would also take "0x1F"-style forms in base 0 and
    // locale digits elsewhere, which a code never is.
    for (int k = i; k < t.size(); ++k) {
        if (t.at(k) < u'0' || t.at(k) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, 10); // reports overflow beyond 64 bits as !ok
    if (!ok)
        return std::nullopt;
    return value;
}
