#pragma once

#include "database/records.h"
#include "screens/list_screen_form.h"
#include "state/app_settings.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class AppDatabase;
class DatePicker;
class DropDownField;
class QLabel;
class SearchableDropDownField;
class TextField;

/// The add / edit form of a family member: the member it belongs to (typed or chosen; fixed when
/// editing), the family member code tag, name, date of birth (typed in the date pattern of the
/// settings, or chosen in the date picker), phone and relation. It keeps the database and the
/// settings it was opened with.
class MemberFamilyForm : public ListScreenForm
{
    Q_OBJECT
public:
    /// What the form holds when saved (texts as typed, not trimmed).
    struct Values
    {
        std::optional<qint64> memberId;
        QString name;
        OptionalText dateOfBirth; ///< the stored form: "yyyy-MM-dd", a kept stored text, or none
        QString phone;
        OptionalText relationCode;
        QString dateError; ///< why the typed date of birth cannot be saved; empty when it can
    };

    /// `code` is the family member code to show (the record's, or the one computed for the preset member).
    MemberFamilyForm(QWidget* anchor, std::optional<MemberFamily> existing, std::optional<qint64> memberId,
        std::optional<qint64> code, QList<Member> members, QList<Relationship> relationships, AppSettings settings,
        std::shared_ptr<AppDatabase> database, DatePicker* datePicker);

    Values values() const;
    std::optional<qint64> shownCode() const { return m_code; }
    std::shared_ptr<AppDatabase> database() const { return m_database; }
    bool isEditing() const { return m_editing; }

    /// The drop-down entry of `member`: name, " (family name)" when there is one, then `separator` and the code.
    static QString memberLabel(const Member& member, const QString& separator);

    static QDate initialPickerDate() { return QDate(1990, 1, 1); }
    static QDate earliestPickerDate() { return QDate(1900, 1, 1); }

    /// Opens the date picker at the date in the field (or 1 January 1990) and keeps the chosen date.
    QCoro::Task<void> pickDate();
    /// Marks the date field when its text cannot be saved (and says why); false then.
    bool checkDate();
    /// Puts the keyboard in the date field (after a save that its text stopped).
    void focusDate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// What the date field holds: the stored form to save, or why it cannot be saved.
    struct TypedDate
    {
        OptionalText stored;
        QString error;
    };
    TypedDate typedDate() const;
    QCoro::Task<void> chooseMember(qint64 memberId);
    void showCode();
    void showDate();

    bool m_editing = false;
    QList<Member> m_members;
    AppSettings m_settings;
    std::shared_ptr<AppDatabase> m_database;
    DatePicker* m_datePicker = nullptr;

    std::optional<qint64> m_memberId;
    std::optional<qint64> m_code;
    OptionalText m_dateOfBirth; ///< the stored form of the date last shown
    QString m_shownDate; ///< the field's text for m_dateOfBirth
    OptionalText m_relationCode;
    int m_memberChoice = 0; ///< counts member choices, so only the latest code computation counts

    SearchableDropDownField* m_member = nullptr;
    QLabel* m_codeTag = nullptr;
    TextField* m_name = nullptr;
    TextField* m_date = nullptr;
    TextField* m_phone = nullptr;
    DropDownField* m_relation = nullptr;
};
