#pragma once

#include "database/history.h"

#include <QStringList>

class PreferenceStore;

/// The bounds of the database history as the preference store keeps them: "history_keep_days" and
/// "history_keep_entries", each a whole number written as text.
namespace HistoryPreferences {

QStringList keys();
/// The bounds saved; a key that is absent, unreadable or not a whole number of at least 1 keeps its
/// default (180 days, 2,000 entries).
HistoryLimits load(PreferenceStore& store);

} // namespace HistoryPreferences
