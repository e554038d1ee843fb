#pragma once

#include "utils/kinfolio_error.h"

/// A workbook file that cannot be read: not an .xlsx file, damaged, or beyond the reader's limits.
class WorkbookError : public KinfolioError
{
public:
    using KinfolioError::KinfolioError;
};
