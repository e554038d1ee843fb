#include "screens/member_family_form.h"

#include "database/app_database.h"
#include "platform/date_picker.h"
#include "theme/theme.h"
#include "utils/dob_format.h"
#include "utils/kinfolio_error.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/material_icon.h"
#include "widgets/searchable_drop_down_field.h"
#include "widgets/text_field.h"

#include <QAction>
#include <QComboBox>
#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

MemberFamilyForm::MemberFamilyForm(QWidget* anchor, std::optional<MemberFamily> existing,
    std::optional<qint64> memberId, std::optional<qint64> code, QList<Member> members,
    QList<Relationship> relationships, AppSettings settings, std::shared_ptr<AppDatabase> database,
    DatePicker* datePicker)
    : ListScreenForm(
        anchor, existing ? tr("Edit Family Member") : tr("Add Family Member"), existing ? tr("Update") : tr("Add"))
    , m_editing(existing.has_value())
    , m_members(std::move(members))
    , m_settings(std::move(settings))
    , m_database(std::move(database))
    , m_datePicker(datePicker)
    , m_memberId(memberId)
    , m_code(code)
{
    setObjectName(QStringLiteral("memberFamilyForm"));
    setCardWidth(520);
    // Several fields are typed here: a stray click beside the card must not throw them away.
    setClosesOnOutsideClick(false);
    QVBoxLayout* fields = fieldsLayout();

    m_member = new SearchableDropDownField(tr("Belongs to Member (Head of Family) *"), card());
    m_member->setObjectName(QStringLiteral("memberChoice"));
    m_member->setPlaceholderText(tr("Type a name or code…"));
    m_member->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_member->comboBox()->setMinimumContentsLength(20);
    QList<SearchableDropDownField::Entry> entries;
    entries.reserve(m_members.size());
    for (const Member& member : std::as_const(m_members))
        entries.append({memberLabel(member, QStringLiteral(" — Code ")), member.id});
    m_member->setEntries(entries);
    if (m_memberId)
        m_member->setCurrentData(*m_memberId);
    else
        m_member->setCurrentIndex(-1);
    if (m_editing) {
        m_member->setEnabled(false);
        m_member->setNote(tr("Member assignment cannot be changed."));
    }
    connect(m_member, &DropDownField::activated, this, [this](int index) {
        if (!m_editing && index >= 0)
            chooseMember(m_member->comboBox()->itemData(index).toLongLong());
    });
    fields->addWidget(m_member);

    m_codeTag = new QLabel(card());
    m_codeTag->setObjectName(QStringLiteral("familyMemberCodeTag"));
    m_codeTag->setFont(Theme::font(FontSize::small, QFont::DemiBold));
    auto* tagRow = new QHBoxLayout;
    tagRow->addWidget(m_codeTag);
    tagRow->addStretch(1);
    fields->addLayout(tagRow);
    showCode();

    m_name = addTextField(QStringLiteral("familyMemberName"), tr("Family Member Name *"));

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_date = FormFields::textField(QStringLiteral("dateOfBirth"), tr("Date of Birth"), card());
    m_date->setHint(patternHint(m_settings.dateFormat));
    m_date->lineEdit()->installEventFilter(this);
    // Checked when the person leaves the field (and again on save), not at every key.
    connect(m_date->lineEdit(), &QLineEdit::editingFinished, this, [this] { checkDate(); });
    connect(m_date, &TextField::textChanged, this, [this] {
        if (!m_date->errorText().isEmpty() && typedDate().error.isEmpty())
            m_date->setErrorText(QString());
    });
    QAction* calendar = m_date->lineEdit()->addAction(
        MaterialIcon::icon(QStringLiteral("calendar_today"), Theme::current().onSurfaceVariant, 20),
        QLineEdit::TrailingPosition);
    calendar->setObjectName(QStringLiteral("pickDate"));
    calendar->setToolTip(tr("Choose the date of birth (F4)"));
    connect(calendar, &QAction::triggered, this, [this] { pickDate(); });
    // The calendar button is a Tab stop of its own, named for screen readers; Space opens it.
    for (QToolButton* button : m_date->lineEdit()->findChildren<QToolButton*>()) {
        if (button->defaultAction() == calendar) {
            button->setObjectName(QStringLiteral("pickDateButton"));
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(tr("Choose the date of birth"));
        }
    }
    m_phone = FormFields::textField(QStringLiteral("phoneNumber"), tr("Phone Number"), card());
    m_phone->setInputHints(Qt::ImhDialableCharactersOnly);
    // Top-aligned: a message under the date leaves the phone field where it is.
    row->addWidget(m_date, 1, Qt::AlignTop);
    row->addWidget(m_phone, 1, Qt::AlignTop);
    fields->addLayout(row);

    m_relation = FormFields::dropDownField(QStringLiteral("relationChoice"), tr("Relation"), card());
    for (const Relationship& relationship : std::as_const(relationships))
        m_relation->addItem(
            relationship.relation + QStringLiteral(" (") + relationship.relationCode + u')', relationship.relationCode);
    m_relation->setEnabled(m_relation->count() > 0);
    connect(m_relation, &DropDownField::activated, this, [this](int index) {
        if (index >= 0)
            m_relationCode = m_relation->comboBox()->itemData(index).toString();
    });
    fields->addWidget(m_relation);

    if (existing) {
        m_name->setText(existing->familyMemberName);
        // A stored date that is a date-time is kept as its date; one that is no date is kept as it is.
        m_dateOfBirth = parseToIso(existing->dateOfBirth);
        m_phone->setText(existing->phoneNumber.value_or(QString()));
        m_relationCode = existing->relationCode;
    }
    // A code without an entry (its relationship was deleted) shows no choice but is kept on save.
    if (m_relationCode)
        m_relation->setCurrentData(*m_relationCode);
    else
        m_relation->setCurrentIndex(-1);
    showDate();
}

QString MemberFamilyForm::memberLabel(const Member& member, const QString& separator)
{
    QString label = member.memberName;
    if (member.memberFamilyName)
        label += QStringLiteral(" (") + *member.memberFamilyName + u')';
    return label + separator + QString::number(member.memberCode);
}

MemberFamilyForm::Values MemberFamilyForm::values() const
{
    const TypedDate date = typedDate();
    return {m_memberId, m_name->text(), date.stored, m_phone->text(), m_relationCode, date.error};
}

MemberFamilyForm::TypedDate MemberFamilyForm::typedDate() const
{
    const QString text = m_date->text();
    // Untouched, the field keeps what it was opened with, also a stored text that is no date.
    if (text == m_shownDate)
        return {m_dateOfBirth, {}};
    if (text.trimmed().isEmpty())
        return {};
    const QString pattern = patternHint(m_settings.dateFormat);
    const std::optional<QDate> date = readTypedDate(text, m_settings.dateFormat);
    if (!date) {
        // Three parts the way a date is written, yet no day of the calendar (31/02): say so; any
        // other text is not written as a date at all.
        static const QRegularExpression dateShape(
            QStringLiteral("^\\s*\\d{1,4}\\s*[-/. ]\\s*(\\d{1,2}|\\p{L}{3,})\\s*[-/. ]\\s*\\d{1,4}\\s*$"));
        const QString example = formatDob(QStringLiteral("1965-03-27"), m_settings.dateFormat);
        return {m_dateOfBirth,
            dateShape.match(text).hasMatch() ? tr("No such date. Type it as %1, e.g. %2.").arg(pattern, example)
                                             : tr("Type the date as %1, e.g. %2.").arg(pattern, example)};
    }
    if (*date < earliestPickerDate() || *date > QDate::currentDate()) {
        return {m_dateOfBirth,
            tr("A date of birth lies from %1 to today.")
                .arg(formatDob(isoDateText(earliestPickerDate()), m_settings.dateFormat))};
    }
    return {isoDateText(*date), {}};
}

bool MemberFamilyForm::checkDate()
{
    const TypedDate date = typedDate();
    m_date->setErrorText(date.error);
    // A readable date is shown the way the list will show it.
    if (date.error.isEmpty() && m_date->text() != m_shownDate) {
        m_dateOfBirth = date.stored;
        showDate();
    }
    return date.error.isEmpty();
}

QCoro::Task<void> MemberFamilyForm::chooseMember(qint64 memberId)
{
    QPointer<MemberFamilyForm> self(this);
    const int choice = ++m_memberChoice;
    m_memberId = memberId;
    m_code.reset();
    showCode();
    const auto member
        = std::find_if(m_members.cbegin(), m_members.cend(), [memberId](const Member& m) { return m.id == memberId; });
    if (member == m_members.cend())
        co_return;
    try {
        QFuture<qint64> pending = m_database->nextFamilyMemberCode(member->memberCode);
        const qint64 code = co_await pending;
        if (!self || choice != m_memberChoice)
            co_return;
        m_code = code;
        showCode();
    } catch (...) {
        if (self)
            showError(::errorText(std::current_exception()));
    }
}

void MemberFamilyForm::showCode()
{
    const ThemeColors& c = Theme::current();
    m_codeTag->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 4px 10px; }")
            .arg(Theme::css(Theme::withAlpha(c.primary, 0.12)), Theme::css(c.primary)));
    m_codeTag->setText(m_code ? tr("Family Member Code: %1").arg(*m_code) : QString());
    m_codeTag->setVisible(m_code.has_value());
}

void MemberFamilyForm::focusDate()
{
    m_date->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void MemberFamilyForm::showDate()
{
    m_shownDate = m_dateOfBirth ? formatDob(m_dateOfBirth, m_settings.dateFormat) : QString();
    m_date->setText(m_shownDate);
}

QCoro::Task<void> MemberFamilyForm::pickDate()
{
    if (!m_datePicker)
        co_return;
    QPointer<MemberFamilyForm> self(this);
    const QDate latest = QDate::currentDate();
    const QDate earliest = earliestPickerDate();
    // The picker opens at the date in the field: the one typed if it reads, else the one kept.
    const TypedDate typed = typedDate();
    const OptionalText shown = typed.error.isEmpty() ? typed.stored : m_dateOfBirth;
    std::optional<QDate> initial = shown ? readIsoDate(*shown) : std::nullopt;
    // A stored date outside the range the picker offers (a typo far in the past or future) would be
    // an impossible start: begin at the nearest date it offers instead.
    const QDate start = initial ? std::clamp(*initial, earliest, latest) : initialPickerDate();
    const std::optional<QDate> picked = co_await m_datePicker->pickDate(start, earliest, latest);
    if (!self || !picked)
        co_return;
    m_dateOfBirth = isoDateText(*picked);
    showDate();
    m_date->setErrorText(QString());
}

bool MemberFamilyForm::eventFilter(QObject* watched, QEvent* event)
{
    if (m_date && watched == m_date->lineEdit() && event->type() == QEvent::KeyPress) {
        // The field is typed in; F4 or Alt+Down opens the calendar, as in a drop-down list.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
            pickDate();
            return true;
        }
    }
    return ListScreenForm::eventFilter(watched, event);
}
