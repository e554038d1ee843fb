/*
 * Reads the two history bounds, each on its own, so that one bad entry leaves the other intact.
 */
#include "state/history_preferences.h"

#include "state/preference_store.h"

namespace {

const QString daysKey = QStringLiteral("history_keep_days");
const QString entriesKey = QStringLiteral("history_keep_entries");

int wholeNumber(PreferenceStore& store, const QString& key, int fallback)
{
    try {
        bool ok = false;
        // An absent key becomes empty text, which toInt rejects just like "12.5" or a number
        // beyond int; " 30 " gives 30, while "0" parses but fails the range check.
        const int value = store.getString(key).value_or(QString()).trimmed().toInt(&ok);
        return ok && value >= 1 ? value : fallback;
    } catch (const PreferenceError&) {
        // A damaged store must not stop the database from being used.
        return fallback;
    }
}

} // namespace

QStringList HistoryPreferences::keys()
{
    return {daysKey, entriesKey};
}

HistoryLimits HistoryPreferences::load(PreferenceStore& store)
{
    const HistoryLimits defaults;
    return {wholeNumber(store, daysKey, defaults.days), wholeNumber(store, entriesKey, defaults.entries)};
}
