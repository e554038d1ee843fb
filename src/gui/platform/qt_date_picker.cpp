/*
 * Shows a modal calendar and returns the chosen day, or nothing when it is cancelled. pickDate()
 * settles the range and start date, builds the dialog and suspends until it closes. The arrows,
 * month list and year box above the calendar all end in go(), which moves the selected day and the
 * page together. showPage() then copies the calendar's page back into those controls with their
 * signals blocked. The calendar alone holds the date; the controls only mirror it.
 */
#include "platform/qt_date_picker.h"

#include "platform/dialog_anchor.h"
#include "theme/theme.h"
#include "widgets/material_icon.h"
#include "widgets/modal_dialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// Month, year and arrows above the calendar. The calendar's own bar takes a typed year only when
/// its box loses the focus, so the click that takes the focus away lands on a grid that re-lays under
/// it, and Enter there reaches the dialog's OK. Here the calendar moves as soon as the box holds a year
/// in range, Enter only commits the year, and the chosen day follows to the month shown.
class CalendarNavigation : public QWidget
{
public:
    CalendarNavigation(QCalendarWidget* calendar, QWidget* parent)
        : QWidget(parent)
        , m_calendar(calendar)
    {
        setObjectName(QStringLiteral("datePickerNavigation"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_previous = arrow(QStringLiteral("datePickerPrevious"), QStringLiteral("chevron_left"), tr("Previous month"));
        m_next = arrow(QStringLiteral("datePickerNext"), QStringLiteral("chevron_right"), tr("Next month"));

        m_month = new QComboBox(this);
        m_month->setObjectName(QStringLiteral("datePickerMonth"));
        m_month->setAccessibleName(tr("Month"));
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        for (int month = 1; month <= 12; ++month)
            m_month->addItem(english.standaloneMonthName(month));

        m_year = new QSpinBox(this);
        m_year->setObjectName(QStringLiteral("datePickerYear"));
        m_year->setAccessibleName(tr("Year"));
        m_year->setButtonSymbols(QAbstractSpinBox::NoButtons);
        m_year->setAlignment(Qt::AlignCenter);
        // Read once, so the calendar's date range must be set before this widget is built.
        m_year->setRange(calendar->minimumDate().year(), calendar->maximumDate().year());
        m_year->setKeyboardTracking(true); // a whole year moves the calendar at once, before any click
        // Enter may arrive at the spin box or at the line edit inside it, so both are watched.
        m_year->installEventFilter(this);
        if (auto* edit = m_year->findChild<QLineEdit*>())
            edit->installEventFilter(this);

        row->addWidget(m_previous);
        row->addWidget(m_month, 1);
        row->addWidget(m_year);
        row->addWidget(m_next);

        connect(m_previous, &QToolButton::clicked, this, [this] { step(-1); });
        connect(m_next, &QToolButton::clicked, this, [this] { step(1); });
        // This signal comes only from the person's choice, not from setCurrentIndex(). Index 0 is
        // January, hence the + 1.
        connect(m_month, &QComboBox::activated, this, [this](int index) { go(m_year->value(), index + 1); });
        connect(m_year, &QSpinBox::valueChanged, this, [this](int year) { go(year, m_month->currentIndex() + 1); });
        connect(m_year, &QSpinBox::editingFinished, this, [this] { go(m_year->value(), m_month->currentIndex() + 1); });
        // The calendar can also turn its page by itself, for instance when the arrow keys leave
        // the month.
        connect(calendar, &QCalendarWidget::currentPageChanged, this, [this] { showPage(); });
        showPage();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == m_year || watched->parent() == m_year) && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Turns the typed text into a value before it is read. If that leaves the year
                // unchanged no valueChanged follows, so go() is called explicitly.
                m_year->interpretText();
                go(m_year->value(), m_month->currentIndex() + 1);
                m_year->selectAll();
                return true; // the dialog stays open: OK or a click on a day chooses
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QToolButton* arrow(const QString& name, const QString& icon, const QString& toolTip)
    {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(MaterialIcon::icon(icon, Theme::current().onSurfaceVariant, 24));
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        button->setToolTip(toolTip);
        button->setAccessibleName(toolTip);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    }

    void step(int months)
    {
        // Counting from the 1st avoids days that the next month lacks, and addMonths() carries the
        // year: December 2024 plus 1 is January 2025.
        const QDate page = QDate(m_calendar->yearShown(), m_calendar->monthShown(), 1).addMonths(months);
        go(page.year(), page.month());
    }

    /// Shows `month` of `year` with the chosen day moved there (the same day of the month where it
    /// exists, else the month's last; never outside the dates offered).
    void go(int year, int month)
    {
        const QDate first(year, month, 1);
        // Catches a month of 0, which an empty selection in the month list (index -1) would give.
        if (!first.isValid())
            return;
        const QDate selected = m_calendar->selectedDate();
        // From 31 January to February 2025 this gives min(31, 28) = 28. The 31 is not remembered:
        // going on to March gives 28 March.
        const int day = std::min(selected.isValid() ? selected.day() : 1, first.daysInMonth());
        // If the range starts on 10 March, going from 5 April to March first gives 5 March, which
        // is then raised to 10 March.
        const QDate target = std::clamp(QDate(year, month, day), m_calendar->minimumDate(), m_calendar->maximumDate());
        if (target != selected)
            m_calendar->setSelectedDate(target);
        // Needed even when the selected day stays the same, since the page may have been turned
        // away from it.
        m_calendar->setCurrentPage(target.year(), target.month());
        // When the clamp leads back to the page already shown, no page signal comes, yet the month
        // list or year box still shows the refused choice. This call puts it right.
        showPage();
    }

    void showPage()
    {
        const int year = m_calendar->yearShown();
        const int month = m_calendar->monthShown();
        if (m_year->value() != year) {
            // Going from December 2024 to January 2025, the month list still says December at this
            // point; an unblocked signal would call go(2025, 12) and send the calendar to the
            // wrong month.
            const QSignalBlocker blocker(m_year);
            m_year->setValue(year);
        }
        if (m_month->currentIndex() != month - 1) {
            const QSignalBlocker blocker(m_month);
            m_month->setCurrentIndex(month - 1);
        }
        const QDate first(year, month, 1);
        // With a range from 10 March to 15 May, the back arrow is off in March (1 March is before
        // the 10th). The forward arrow is on in April (1 May is within the range) and off in May.
        m_previous->setEnabled(first > m_calendar->minimumDate());
        m_next->setEnabled(first.addMonths(1) <= m_calendar->maximumDate());
    }

    QCalendarWidget* m_calendar;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QComboBox* m_month = nullptr;
    QSpinBox* m_year = nullptr;
};

} // namespace

QCoro::Task<std::optional<QDate>> QtDatePicker::pickDate(QDate initial, QDate earliest, QDate latest)
{
    QWidget* anchor = dialogAnchor();
    // With no window to open over, the caller gets the same answer as for a cancel.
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
    calendar->setNavigationBarVisible(false);
    // With a bound missing or the two reversed, the calendar keeps its own limits; a single valid
    // bound still corrects the start date below.
    if (earliest.isValid() && latest.isValid() && earliest <= latest)
        calendar->setDateRange(earliest, latest);
    QDate start = initial.isValid() ? initial : QDate::currentDate();
    if (earliest.isValid() && start < earliest)
        start = earliest;
    if (latest.isValid() && start > latest)
        start = latest;
    calendar->setSelectedDate(start);
    calendar->setCurrentPage(start.year(), start.month());
    dialog->contentLayout()->addWidget(new CalendarNavigation(calendar, dialog->card()));
    dialog->contentLayout()->addWidget(calendar);
    dialog->addButton(QStringLiteral("Cancel"), ModalDialog::ButtonRole::Cancel);
    QPushButton* ok = dialog->addButton(QStringLiteral("OK"), ModalDialog::ButtonRole::Confirm);
    dialog->setDefaultButton(ok);
    // Also emitted for Enter on the calendar, so a day can be chosen from the keyboard.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &ModalDialog::accept);

    // The dialog may be destroyed along with its parent window during the wait. The guard is then
    // null, and neither the dialog nor the calendar inside it may be touched.
    QPointer<ModalDialog> guard(dialog);
    const int result = co_await dialog->run();
    std::optional<QDate> picked;
    if (guard) {
        if (result == ModalDialog::Accepted)
            picked = calendar->selectedDate();
        // Deletes the calendar too, so the date is read first.
        dialog->deleteLater();
    }
    co_return picked;
}
