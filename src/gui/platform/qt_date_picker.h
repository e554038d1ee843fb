#pragma once

#include "platform/date_picker.h"

/// A calendar in a dialog over the window: OK or a double-click picks the date, anything else cancels.
class QtDatePicker : public DatePicker
{
public:
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate earliest, QDate latest) override;
};
