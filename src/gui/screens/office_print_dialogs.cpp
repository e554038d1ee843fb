/*
 * Two dialogs that collect what a print needs and hand it out through getters; making the print is
 * left to the caller. The getters read the input fields when called, so the answers have to be
 * fetched while the dialog still exists. ProofSheetDialog has a typed date that can be wrong and
 * therefore checks it in done() before it lets itself be accepted. BirthdayListDialog offers only
 * fixed choices and needs no such check.
 */
#include "screens/office_print_dialogs.h"

#include "screens/member_address_field.h"
#include "services/directory/birthday_list_service.h"
#include "theme/theme.h"
#include "utils/dob_format.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A short message: what a sheet's top box holds without crowding the family's fields.
constexpr int s_messageLength = 600;

} // namespace

// The hint, the prefilled day and the reading of the typed text all have to use the same format.
// The parameter is moved from here, so the body must use m_dateFormat.
ProofSheetDialog::ProofSheetDialog(QWidget* anchor, const ProofMessage& message, QString dateFormat)
    : ModalDialog(anchor)
    , m_dateFormat(std::move(dateFormat))
{
    setObjectName(QStringLiteral("proofSheetDialog"));
    setTitle(tr("Proof sheets"));
    setCardWidth(460);
    auto* lead = new QLabel(tr("One sheet per family, to check its entry and write corrections beside each field. "
                               "The message below is printed at the top of every sheet."),
        card());
    lead->setWordWrap(true);
    lead->setProperty("kfRole", QStringLiteral("secondary"));
    contentLayout()->addWidget(lead);
    contentLayout()->addSpacing(12);

    m_text = new MemberAddressField(tr("Message"), card());
    m_text->setObjectName(QStringLiteral("proofMessage"));
    m_text->setMaxLength(s_messageLength);
    m_text->setText(message.text);
    contentLayout()->addWidget(m_text);
    contentLayout()->addSpacing(12);

    m_returnBy = FormFields::textField(QStringLiteral("proofReturnBy"), tr("Return by"), card());
    m_returnBy->setHint(patternHint(m_dateFormat));
    // The day goes through its ISO text because that is the form formatDob() is given.
    if (message.returnBy)
        m_returnBy->setText(formatDob(isoDateText(*message.returnBy), m_dateFormat));
    // The error text goes away with the next edit instead of standing beside a date that is being
    // corrected.
    connect(m_returnBy, &TextField::textChanged, this, [this] { m_returnBy->setErrorText(QString()); });
    contentLayout()->addWidget(m_returnBy);

    addButton(tr("Cancel"), ButtonRole::Cancel);
    setDefaultButton(addButton(tr("Make proof sheets"), ButtonRole::Confirm));
}

// An empty field and an unreadable text both return nothing; only `error` tells them apart, as it
// is left untouched for the empty field. It may be null when the caller does not need the
// difference.
std::optional<QDate> ProofSheetDialog::typedDay(QString* error) const
{
    const QString text = m_returnBy->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QDate> day = readTypedDate(text, m_dateFormat);
    // The example day is the 31st, which cannot be taken for a month, so it shows which part is
    // which.
    if (!day && error)
        *error = tr("Type the date as %1, e.g. %2.")
                     .arg(patternHint(m_dateFormat), formatDob(QStringLiteral("2027-01-31"), m_dateFormat));
    return day;
}

ProofMessage ProofSheetDialog::message() const
{
    // No error is asked for, so an unreadable date would come out as no date at all. After
    // acceptance that cannot be the case, because done() has turned such a text away.
    return {m_text->text(), typedDay(nullptr)};
}

void ProofSheetDialog::done(int result)
{
    // Only acceptance is checked, so Cancel works with an unreadable date in the field too.
    if (result == Accepted) {
        QString error;
        typedDay(&error);
        // Still empty for a blank field or a readable date. Otherwise the return below skips the
        // base class, which leaves the dialog open with the typed text in place and the cursor in
        // the field.
        if (!error.isEmpty()) {
            m_returnBy->setErrorText(error);
            m_returnBy->lineEdit()->setFocus();
            return;
        }
    }
    ModalDialog::done(result);
}

BirthdayListDialog::BirthdayListDialog(QWidget* anchor)
    : ModalDialog(anchor)
{
    setObjectName(QStringLiteral("birthdayListDialog"));
    setTitle(tr("Birthdays"));
    auto* lead = new QLabel(tr("The family members by month and day, with their family's name. Dates of birth "
                               "that the web page leaves out are left out here too."),
        card());
    lead->setWordWrap(true);
    lead->setProperty("kfRole", QStringLiteral("secondary"));
    contentLayout()->addWidget(lead);
    contentLayout()->addSpacing(12);

    m_month = FormFields::dropDownField(QStringLiteral("birthdayMonth"), tr("Month"), card());
    // The 0 stands for no single month; month() relies on it lying outside 1 to 12.
    m_month->addItem(tr("Whole year"), 0);
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(BirthdayListService::monthName(month), month);
    contentLayout()->addWidget(m_month);
    contentLayout()->addSpacing(8);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Show the year of birth and age"), card());
    m_withAge = new ToggleSwitch(card());
    m_withAge->setObjectName(QStringLiteral("birthdayWithAge"));
    // The words stand in a separate label, so the switch is given them as its accessible name;
    // taking them from the label keeps the two the same.
    m_withAge->setAccessibleName(label->text());
    label->setBuddy(m_withAge);
    row->addWidget(label, 1);
    row->addWidget(m_withAge);
    contentLayout()->addLayout(row);

    addButton(tr("Cancel"), ButtonRole::Cancel);
    setDefaultButton(addButton(tr("Make list"), ButtonRole::Confirm));
}

std::optional<int> BirthdayListDialog::month() const
{
    // March gives 3. The whole year's 0 gives nothing, and so would missing data, which toInt()
    // also turns into 0.
    const int month = m_month->currentData().toInt();
    return month >= 1 && month <= 12 ? std::optional<int>(month) : std::nullopt;
}

bool BirthdayListDialog::withAge() const
{
    return m_withAge->isChecked();
}
