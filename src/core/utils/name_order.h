#pragma once

#include <QCollator>
#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

/// The order in which names are listed everywhere a person reads them: the printed directory, the
/// page and the lists on screen. Letters first, by the Unicode collation: "Élise" sorts with the
/// E's, before "Zebedee"; accents, then case, only tell apart names that are otherwise equal. Names
/// that collate equal follow UTF-16 code-unit order, and identical names keep the order they came in,
/// so that the order never depends on chance.
class NameOrder
{
public:
    /// The collator behind the order (the same rules whatever the machine's language).
    static QCollator collator();

    /// Whether `a` comes before `b`.
    static bool less(const QString& a, const QString& b);

    /// `items` sorted by the name `nameOf` gives for each, each name's key computed once.
    template <typename T, typename NameOf> static QList<T> sorted(QList<T> items, NameOf nameOf)
    {
        const QCollator names = collator();
        QList<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            keys.append({names.sortKey(nameOf(items.at(i))), i});
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const int order = a.first.compare(b.first);
            if (order != 0)
                return order < 0;
            return nameOf(items.at(a.second)) < nameOf(items.at(b.second));
        });
        QList<T> result;
        result.reserve(items.size());
        for (const auto& key : keys)
            result.append(std::move(items[key.second]));
        return result;
    }
};
