#pragma once

#include "database/records.h"

#include <QList>

class DbSession;

/// Every member in the table's own order, with every column but the family photo, which reads as
/// null: for lists and pickers of names and codes, which must not read thousands of photos.
QList<Member> selectMembersWithoutPhotos(DbSession& session);
