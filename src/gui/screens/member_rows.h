#pragma once

#include "database/records.h"

#include <QList>
#include <QString>

/// How the members list words its rows and what its search matches. Pure functions of the loaded data.
namespace MemberRows {

/// "Name (Region code)" for a code that names a loaded region (exact, case-sensitive match), the bare
/// code for one that does not (a deleted region), "–" for no code.
QString regionLabel(const OptionalText& code, const QList<Region>& regions);

/// The member name, then " (family name)" when the member has one.
QString title(const Member& member);

/// "Code: 12  •  region label", then "  •  phone" when the member has a phone number.
QString subtitle(const Member& member, const QList<Region>& regions);

/// Whether the member matches `query` (already lower-cased): name, family name, the code in decimal,
/// or the phone number as stored.
bool matches(const Member& member, const QString& query);

} // namespace MemberRows
