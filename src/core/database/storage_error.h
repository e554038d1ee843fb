#pragma once

#include "utils/kinfolio_error.h"

/// A failure of the storage under the database rather than of the row being written: the file is
/// locked by another program beyond the busy timeout, the disk is full, or the file or its folder
/// cannot be written. Going on with the next row cannot help, so an operation that meets one stops
/// at once and says so once.
class StorageError : public DatabaseError
{
public:
    enum class Cause {
        Locked, ///< another program held the database longer than the busy timeout
        DiskFull, ///< no room left on the disk that holds the database
        ReadOnly, ///< the database file or its folder cannot be written
    };

    StorageError(Cause cause, QString message, int sqliteCode = 0)
        : DatabaseError(std::move(message), sqliteCode)
        , m_cause(cause)
    {
    }

    Cause cause() const noexcept { return m_cause; }

private:
    Cause m_cause;
};
