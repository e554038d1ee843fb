#pragma once

#include "services/directory/proof_message.h"
#include "widgets/modal_dialog.h"

#include <optional>

class DropDownField;
class MemberAddressField;
class TextField;
class ToggleSwitch;

/// Asks for the message of the proof sheets before they are made: the office's words and the day the
/// sheets should be back by (typed in the chosen date format; empty for none). Accepting with a text
/// that is no date keeps the dialog open and says how to type it.
class ProofSheetDialog : public ModalDialog
{
    Q_OBJECT
public:
    ProofSheetDialog(QWidget* anchor, const ProofMessage& message, QString dateFormat);

    /// The message as the dialog holds it (meaningful once it was accepted).
    ProofMessage message() const;
    void done(int result) override;

private:
    /// The typed day, or nothing for an empty field; none with an error text for anything else.
    std::optional<QDate> typedDay(QString* error) const;

    MemberAddressField* m_text = nullptr;
    TextField* m_returnBy = nullptr;
    QString m_dateFormat;
};

/// Asks which birthdays to list: the whole year or one month, and whether to show the year and age.
class BirthdayListDialog : public ModalDialog
{
    Q_OBJECT
public:
    explicit BirthdayListDialog(QWidget* anchor);

    /// The month chosen (1 to 12), or nothing for the whole year.
    std::optional<int> month() const;
    bool withAge() const;

private:
    DropDownField* m_month = nullptr;
    ToggleSwitch* m_withAge = nullptr;
};
