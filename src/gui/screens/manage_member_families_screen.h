#pragma once

#include "database/records.h"
#include "screens/list_screen.h"

#include <QHash>

class DropDownField;
class MemberFamilyForm;
class Notice;
class QHBoxLayout;
class QPushButton;

/// What the family list refers to: the members (heads of family) and the relationships.
struct FamilyLookups
{
    QList<Member> members;
    QList<Relationship> relationships;
};

/// Lists, filters by member, searches, adds, edits and deletes the persons of the members' families.
/// Family member codes come from the member's block of one hundred (member 12: 1201, 1202, …).
class ManageMemberFamiliesScreen : public ListScreen<MemberFamily, FamilyLookups>
{
    Q_OBJECT
public:
    explicit ManageMemberFamiliesScreen(ScreenContext& context);

    /// The first loaded member whose id is `memberId`, if any.
    const Member* memberFor(qint64 memberId) const;
    /// "–" for no code, the relation of the first relationship with exactly that code, else the code bare.
    QString relationLabel(const OptionalText& code) const;
    /// The last two digits of a family member code (the whole text when shorter).
    static QString badgeText(qint64 familyMemberCode);
    /// The member the list is narrowed to ("All Members": none).
    std::optional<qint64> memberFilter() const { return m_memberFilter; }
    /// The filter row's drop-down and the "Add" button beside it.
    DropDownField* filterField() const { return m_filter; }
    QPushButton* filterAddButton() const { return m_filterAdd; }
    QWidget* noMembersStrip() const;

    static QString deleteQuestion(const MemberFamily& familyMember);

protected:
    QFuture<Loaded> fetch(AppDatabase& db) override;
    void loadedChanged() override;
    bool inScope(const MemberFamily& familyMember) const override;
    bool matches(const MemberFamily& familyMember, const QString& query) const override;
    RecordListItem itemFor(const MemberFamily& familyMember) const override;
    void openForm(std::optional<MemberFamily> existing) override;
    void deleteRecord(MemberFamily familyMember) override;

private:
    QCoro::Task<void> openFamilyForm(std::optional<MemberFamily> existing, std::optional<qint64> presetMemberId);
    QCoro::Task<bool> save(QPointer<MemberFamilyForm> form, std::shared_ptr<AppDatabase> db,
        std::optional<qint64> existingId, QString name, std::optional<qint64> memberId, OptionalText dateOfBirth,
        QString phone, OptionalText relationCode);
    QHBoxLayout* buildFilterRow();
    void setMemberFilter(std::optional<qint64> memberId);
    void showFilterEntries();

    std::optional<qint64> m_memberFilter;
    QHash<qint64, qsizetype> m_memberIndex; ///< member id → first loaded member with it
    QString m_dateFormat; ///< the display pattern, read at each load

    Notice* m_noMembers = nullptr;
    DropDownField* m_filter = nullptr;
    QPushButton* m_filterAdd = nullptr;
};
