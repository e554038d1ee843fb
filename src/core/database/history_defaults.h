#pragma once

#include "database/history.h"

/// The history bounds that each database session of this process opened from now on starts with
/// (the preferences' values). Setting them touches no database: a file is not opened before its
/// first operation. AppDatabase::setHistoryLimits changes those of one open database.
namespace HistoryDefaults {

void set(const HistoryLimits& limits);
HistoryLimits get();

} // namespace HistoryDefaults
