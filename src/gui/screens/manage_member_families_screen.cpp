/*
 * Backs a page that lists people under the member they belong to. A load reads the rows, members
 * and relationships together in fetch, and loadedChanged then rebuilds what is derived from them:
 * the member index, the filter entries and the state of "Add". The row hooks inScope, matches and
 * itemFor look members up through that index, so it has to be rebuilt before they run on new data.
 * Adding and editing both pass through openFamilyForm, whose form hands its values to save.
 * Several steps are coroutines, during which the lists may be reloaded or the screen may go away.
 */
#include "screens/manage_member_families_screen.h"

#include "screens/list_screen_form.h"
#include "screens/member_family_form.h"
#include "services/workbook/backup_limits.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "utils/dob_format.h"
#include "utils/kinfolio_error.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/material_icon.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"
#include "widgets/searchable_drop_down_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

ListScreenTexts familyTexts()
{
    // The empty braces stand where the members screen lists its extra title-bar actions; this page
    // has none.
    return {QObject::tr("Member Families"), QObject::tr("Search by name, code, or member name…"),
        QObject::tr("No family members yet."), QObject::tr("No records match your search."), QObject::tr("record"), {},
        QObject::tr("Family member")};
}

} // namespace

ManageMemberFamiliesScreen::ManageMemberFamiliesScreen(ScreenContext& context)
    : ListScreen(context, familyTexts())
{
    setObjectName(QStringLiteral("manageMemberFamiliesScreen"));
    // Until the first load has read the members nobody knows whether there are any: the page shows the
    // busy layer, not the empty texts or the strip that asks for a member first, and "Add" waits.
    addButton()->setEnabled(false);

    m_noMembers = new Notice(Notice::Tone::Warning, tr("Add at least one Member first before adding Family Members."),
        Notice::Shape::Banner, body());
    m_noMembers->setObjectName(QStringLiteral("noMembersStrip"));
    m_noMembers->hide();
    headerLayout()->addWidget(m_noMembers);
    headerLayout()->addLayout(buildFilterRow());
    // Nothing is loaded yet, so this puts in only the "All Members" entry and leaves the filter's
    // "Add" hidden.
    showFilterEntries();

    // Needed once only: later loads update the strip and "Add" in loadedChanged, which skips both
    // while m_loading is still set.
    connect(this, &ListScreenBase::loadFinished, this, &ManageMemberFamiliesScreen::firstLoadFinished,
        Qt::SingleShotConnection);
}

void ManageMemberFamiliesScreen::firstLoadFinished()
{
    // From here on loadedChanged looks after the strip and the "Add" button itself.
    m_loading = false;
    // The busy layer gave the title-bar actions back; "Add" still needs a member.
    const bool anyMember = !lookups().members.isEmpty();
    addButton()->setEnabled(anyMember);
    m_noMembers->setVisible(!anyMember);
    if (loaded().isEmpty())
        applyFilter(); // the empty text, now that "nothing" is known (also after a failed load)
}

QHBoxLayout* ManageMemberFamiliesScreen::buildFilterRow()
{
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(16, 14, 16, 0);
    filterRow->setSpacing(10);
    auto* filterIcon = new QLabel(body());
    filterIcon->setObjectName(QStringLiteral("filterIcon"));
    const auto paintIcon = [filterIcon] {
        filterIcon->setPixmap(
            MaterialIcon::pixmap(QStringLiteral("person_search"), Theme::current().onSurfaceVariant, 24));
    };
    paintIcon();
    // The pixmap is drawn in a fixed colour, so a theme change has to paint it again. With the
    // label as context, the connection ends when the label is destroyed and the captured pointer
    // is not used after that.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, filterIcon, paintIcon);
    // Thousands of members: the filter is typed in, and offers the members that contain the text.
    m_filter = new SearchableDropDownField(tr("Filter by Member"), body());
    m_filter->setObjectName(QStringLiteral("memberFilter"));
    m_filter->setPlaceholderText(tr("Type a name or code…"));
    // The "All Members" entry carries an invalid QVariant, which becomes "no filter"; so does an
    // index without an entry. A member's entry carries its id.
    connect(m_filter, &DropDownField::activated, this, [this](int index) {
        const QVariant data = m_filter->comboBox()->itemData(index);
        setMemberFilter(data.isValid() ? std::optional<qint64>(data.toLongLong()) : std::nullopt);
    });
    m_filterAdd
        = new QPushButton(MaterialIcon::icon(QStringLiteral("add"), Theme::current().onPrimary, 18), tr("Add"), body());
    m_filterAdd->setObjectName(QStringLiteral("filterAddButton"));
    m_filterAdd->setProperty("kfRole", QStringLiteral("filled"));
    m_filterAdd->setCursor(Qt::PointingHandCursor);
    m_filterAdd->setToolTip(tr("Add a family member to this member"));
    m_filterAdd->hide();
    // The filter is read at the click, not when the button is built, so the form opens for the
    // member chosen at that moment. The button shows only while a filter is set.
    connect(m_filterAdd, &QPushButton::clicked, this, [this] { openFamilyForm(std::nullopt, m_memberFilter); });
    filterRow->addWidget(filterIcon, 0, Qt::AlignVCenter);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_filterAdd, 0, Qt::AlignVCenter);
    return filterRow;
}

QFuture<ManageMemberFamiliesScreen::Loaded> ManageMemberFamiliesScreen::fetch(AppDatabase& db)
{
    // The lambda captures nothing of the screen: all it reads goes into the returned value, so
    // rows and lookups come from the same run.
    return db.run([](DbSession& s) {
        Loaded data;
        data.rows = s.select<MemberFamily>({}, Order::byFamilyMemberCode());
        // Names and codes are all this page shows of a member; thousands of photos would only slow it.
        for (MemberListRow& row : s.memberListRows())
            data.lookups.members.append(std::move(row.member));
        data.lookups.relationships = s.select<Relationship>();
        return data;
    });
}

// The order matters: the index is built first, the filter is checked against it, and only then
// does the drop-down show the filter that is left.
void ManageMemberFamiliesScreen::loadedChanged()
{
    m_dateFormat = m_context.state.settings().current().dateFormat;
    m_memberIndex.clear();
    const QList<Member>& members = lookups().members;
    for (qsizetype i = 0; i < members.size(); ++i) {
        // If an id occurs twice the first position wins; a plain insert would let the last one
        // replace it.
        if (!m_memberIndex.contains(members.at(i).id))
            m_memberIndex.insert(members.at(i).id, i);
    }
    // The filter outlives reloads; it only goes when its member is gone, so the list never narrows to
    // a member the drop-down cannot show.
    if (m_memberFilter && !m_memberIndex.contains(*m_memberFilter))
        m_memberFilter.reset();
    if (!m_loading) {
        m_noMembers->setVisible(members.isEmpty());
        addButton()->setEnabled(!members.isEmpty());
    }
    showFilterEntries();
}

void ManageMemberFamiliesScreen::showFilterEntries()
{
    // Refilling a combo box moves its current index. Its signals are blocked meanwhile, so that a
    // reload is not taken for a choice made by the user.
    const QSignalBlocker blocker(m_filter->comboBox());
    QList<SearchableDropDownField::Entry> entries;
    entries.reserve(lookups().members.size() + 1);
    entries.append({tr("All Members"), QVariant()});
    for (const Member& member : lookups().members)
        entries.append({MemberFamilyForm::memberLabel(member, QStringLiteral(" — ")), member.id});
    m_filter->setEntries(entries);
    if (m_memberFilter)
        m_filter->setCurrentData(*m_memberFilter);
    else
        m_filter->setCurrentIndex(0);
    m_filterAdd->setVisible(m_memberFilter.has_value());
}

QWidget* ManageMemberFamiliesScreen::noMembersStrip() const
{
    return m_noMembers;
}

void ManageMemberFamiliesScreen::setMemberFilter(std::optional<qint64> memberId)
{
    // Set before applyFilter, because inScope reads this field to decide which rows stay.
    m_memberFilter = memberId;
    m_filterAdd->setVisible(memberId.has_value());
    applyFilter();
}

// The result points into the loaded lookups, so it holds only until the next load replaces them.
// Copy what is needed before a co_await, as save does with the id and code.
const Member* ManageMemberFamiliesScreen::memberFor(qint64 memberId) const
{
    const auto it = m_memberIndex.constFind(memberId);
    return it == m_memberIndex.cend() ? nullptr : &lookups().members.at(*it);
}

QString ManageMemberFamiliesScreen::relationLabel(const OptionalText& code) const
{
    if (!code)
        return QStringLiteral("–");
    for (const Relationship& relationship : lookups().relationships) {
        if (relationship.relationCode == *code)
            return relationship.relation;
    }
    return *code;
}

QString ManageMemberFamiliesScreen::badgeText(qint64 familyMemberCode)
{
    // Cut from the text and not computed as a remainder, so a leading zero stays: 1201 gives "01",
    // not "1".
    return QString::number(familyMemberCode).right(2);
}

bool ManageMemberFamiliesScreen::inScope(const MemberFamily& familyMember) const
{
    return !m_memberFilter || familyMember.memberId == *m_memberFilter;
}

bool ManageMemberFamiliesScreen::matches(const MemberFamily& familyMember, const QString& query) const
{
    // The query must already be in lower case, since only the stored texts are lowered here. Codes
    // match on any part: "20" finds 1201. An empty query matches every row.
    if (familyMember.familyMemberName.toLower().contains(query)
        || QString::number(familyMember.familyMemberCode).contains(query))
        return true;
    // The search also finds a person through the name or family name of their member. If that
    // member is not loaded, only the person's own name and code count.
    const Member* member = memberFor(familyMember.memberId);
    return member
        && (member->memberName.toLower().contains(query)
            || (member->memberFamilyName && member->memberFamilyName->toLower().contains(query)));
}

RecordListItem ManageMemberFamiliesScreen::itemFor(const MemberFamily& familyMember) const
{
    static const QString bullet = QStringLiteral("  •  ");
    RecordListItem item;
    item.key = familyMember.id;
    item.badge = badgeText(familyMember.familyMemberCode);
    item.title = familyMember.familyMemberName;
    QString subtitle = relationLabel(familyMember.relationCode);
    if (familyMember.dateOfBirth)
        subtitle += bullet + tr("DOB: ") + formatDob(familyMember.dateOfBirth, m_dateFormat);
    if (familyMember.phoneNumber)
        subtitle += bullet + *familyMember.phoneNumber;
    const Member* member = memberFor(familyMember.memberId);
    // Both values go into one arg call, which replaces the markers in a single pass; a "%2" inside
    // a member's name is therefore left as it is.
    subtitle += tr("\nOf: %1 (Code %2)")
                    .arg(member ? member->memberName : tr("Unknown"),
                        member ? QString::number(member->memberCode) : QStringLiteral("?"));
    item.subtitle = subtitle;
    return item;
}

void ManageMemberFamiliesScreen::openForm(std::optional<MemberFamily> existing)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    openFamilyForm(std::move(existing), std::nullopt);
}

QCoro::Task<void> ManageMemberFamiliesScreen::openFamilyForm(
    std::optional<MemberFamily> existing, std::optional<qint64> presetMemberId)
{
    // The screen may be destroyed while the next code is being read; this pointer then turns null,
    // and the code after the await must check it before using a member.
    QPointer<ManageMemberFamiliesScreen> self(this);
    const AppSettings settings = m_context.state.settings().current();
    std::shared_ptr<AppDatabase> db = database();
    // When editing, the record's own member counts and the preset is ignored. With neither, the
    // form opens without a member and without a code.
    const std::optional<qint64> memberId = existing ? std::optional<qint64>(existing->memberId) : presetMemberId;
    std::optional<qint64> code;
    if (existing) {
        code = existing->familyMemberCode;
    } else if (const Member* member = memberId ? memberFor(*memberId) : nullptr) {
        try {
            QFuture<qint64> pending = db->nextFamilyMemberCode(member->memberCode);
            code = co_await pending;
        } catch (...) {
            if (self)
                m_context.messageBar.showError(errorText(std::current_exception()));
            // No form opens when the code cannot be read; the message bar has told why.
            co_return;
        }
        if (!self)
            co_return;
    }
    auto* form = new MemberFamilyForm(this, existing, memberId, code, lookups().members, lookups().relationships,
        settings, db, m_context.platform.datePicker);
    const std::optional<qint64> existingId = existing ? std::optional<qint64>(existing->id) : std::nullopt;
    QPointer<MemberFamilyForm> guard(form);
    // The values are read when the handler runs. The database comes from the form, which was given
    // it on opening, and existingId is what makes save choose between update and insert.
    form->setSaveHandler([this, guard, existingId] {
        const MemberFamilyForm::Values v = guard->values();
        return save(guard, guard->database(), existingId, v.name, v.memberId, v.dateOfBirth, v.dateError, v.phone,
            v.relationCode);
    });
    QCoro::Task<void> running = runForm(form);
    co_await running;
}

QCoro::Task<bool> ManageMemberFamiliesScreen::save(QPointer<MemberFamilyForm> form, std::shared_ptr<AppDatabase> db,
    std::optional<qint64> existingId, QString name, std::optional<qint64> memberId, OptionalText dateOfBirth,
    QString dateError, QString phone, OptionalText relationCode)
{
    // A name of blanks only becomes empty here and is refused below.
    name = name.trimmed();
    const Member* member = memberId ? memberFor(*memberId) : nullptr;
    // Only a new record needs a loaded member; an edit does not write the member, so it may go on
    // without one.
    if (name.isEmpty() || (!existingId && !member)) {
        const QString missing = tr("Please select a Member and enter a name.");
        m_context.messageBar.showInfo(missing);
        if (form)
            form->showNotice(missing);
        co_return false;
    }
    if (!dateError.isEmpty()) {
        // Said once, under the field, where the person corrects it.
        if (form) {
            form->checkDate();
            form->focusDate();
        }
        co_return false;
    }
    phone = phone.trimmed();
    // A blank phone is stored as no value, and itemFor then leaves it out of the subtitle.
    const OptionalText storedPhone = phone.isEmpty() ? OptionalText() : OptionalText(phone);
    if (existingId) {
        // Neither the member nor the code is set here, so an edit cannot move a person to another
        // member or renumber them.
        MemberFamiliesCompanion row;
        row.familyMemberName = name;
        row.dateOfBirth = dateOfBirth;
        row.phoneNumber = storedPhone;
        row.relationCode = relationCode;
        const Filter where = Where::id(*existingId);
        QFuture<int> pending = db->update(row, where);
        // No row changed means the record was deleted while the form was open. The error keeps
        // this from passing as a successful save.
        if (co_await pending == 0)
            throw KinfolioError(tr("This family member no longer exists."));
        co_return true;
    }
    // The code shown in the form may be stale by now: take the next free one in the same operation as
    // the insert, so nothing can come between them.
    const qint64 ownerId = member->id;
    // Copied out of the lookups because the transaction may still be running when a reload has
    // replaced the list that `member` points into.
    const qint64 ownerCode = member->memberCode;
    // The member is looked for in the same transaction as the insert: another program (a restore)
    // may have removed or renumbered it since the form was opened.
    QFuture<qint64> pending = db->transaction([=](DbSession& s) {
        if (s.select<Member>(Where::id(ownerId)).isEmpty())
            throw KinfolioError(tr("This member no longer exists."));
        const qint64 code = s.nextFamilyMemberCode(ownerCode);
        // Checked before the insert, so a code beyond the limit ends the operation with nothing
        // written.
        if (!BackupLimits::codeFits(code))
            throw KinfolioError(BackupLimits::codeProblem(QStringLiteral("Family member code"), code));
        MemberFamiliesCompanion row = MemberFamiliesCompanion::insert(ownerId, code, name);
        row.dateOfBirth = dateOfBirth;
        row.phoneNumber = storedPhone;
        row.relationCode = relationCode;
        return s.insert(row);
    });
    // An error thrown inside the transaction comes out here and leaves save as an exception, so
    // true is returned only after the insert.
    co_await pending;
    co_return true;
}

QString ManageMemberFamiliesScreen::deleteQuestion(const MemberFamily& familyMember)
{
    return tr("Delete \"%1\" (Code: %2)?")
        .arg(familyMember.familyMemberName, QString::number(familyMember.familyMemberCode));
}

void ManageMemberFamiliesScreen::deleteRecord(MemberFamily familyMember)
{
    // Only the id goes into the lambdas, by value, so they depend neither on this record nor on
    // the screen when they run later.
    const qint64 id = familyMember.id;
    confirmDelete(tr("Delete Family Member"), deleteQuestion(familyMember), [id](AppDatabase& db) {
        return db.run([id](DbSession& s) {
            // Nothing removed means the record was already gone, which is reported as an error and
            // not as a deletion.
            if (s.remove<MemberFamily>(Where::id(id)) == 0)
                throw KinfolioError(tr("This family member no longer exists."));
        });
    });
}
