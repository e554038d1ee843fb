#pragma once

#include <QCoroTask>
#include <QDate>

#include <optional>

/// Lets a person choose a date between `earliest` and `latest`, starting at `initial`.
class DatePicker
{
public:
    virtual ~DatePicker() = default;
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate earliest, QDate latest) = 0;
};
