#include "platform/qt_date_picker.h"

#include "platform/dialog_anchor.h"
#include "theme/theme.h"
#include "widgets/modal_dialog.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QDate>> QtDatePicker::pickDate(QDate initial, QDate earliest, QDate latest)
{
    QWidget* anchor = dialogAnchor();
    if (!anchor)
        co_return std::nullopt;
    auto* dialog = new ModalDialog(anchor);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    dialog->setTitle(QStringLiteral("Select date"));
    dialog->setCardWidth(380);
    auto* calendar = new QCalendarWidget(dialog->card());
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    Theme::styleCalendar(calendar);
    if (earliest.isValid() && latest.isValid() && earliest <= latest)
        calendar->setDateRange(earliest, latest);
    QDate start = initial.isValid() ? initial : QDate::currentDate();
    if (earliest.isValid() && start < earliest)
        start = earliest;
    if (latest.isValid() && start > latest)
        start = latest;
    calendar->setSelectedDate(start);
    dialog->contentLayout()->addWidget(calendar);
    dialog->addButton(QStringLiteral("Cancel"), ModalDialog::ButtonRole::Cancel);
    QPushButton* ok = dialog->addButton(QStringLiteral("OK"), ModalDialog::ButtonRole::Confirm);
    dialog->setDefaultButton(ok);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &ModalDialog::accept);

    QPointer<ModalDialog> guard(dialog);
    const int result = co_await dialog->run();
    std::optional<QDate> picked;
    if (guard) {
        if (result == ModalDialog::Accepted)
            picked = calendar->selectedDate();
        dialog->deleteLater();
    }
    co_return picked;
}
