#pragma once

#include "database/records.h"
#include "screens/list_screen.h"
#include "screens/member_form.h"

#include <QCache>
#include <QSet>

class ListScreenForm;
class Notice;
class QTimer;

/// Lists, searches, adds, edits and deletes the members (the heads of the families), with their
/// family photos, and gives every member without a photo the placeholder picture. Deleting a member
/// deletes the persons of its family with it, in one transaction.
class ManageMembersScreen : public ListScreen<MemberListRow, QList<Region>>
{
    Q_OBJECT
public:
    explicit ManageMembersScreen(ScreenContext& context);

    /// The banner of Sample mode (shown in Sample mode and while the mode is not known yet).
    Notice* sampleBanner() const { return m_banner; }
    /// The region label of a row: "Name (CODE)", the bare code of a deleted region, or "–".
    QString regionLabel(const OptionalText& code) const;

    /// The question of the delete dialog for `member`.
    static QString deleteQuestion(const Member& member);
    /// The message for a form saved without a name or a readable code.
    static QString requiredMessage();
    /// The message for an added code that another member has.
    static QString duplicateMessage(qint64 code);
    /// The message after a placeholder run that changed `count` members.
    static QString placeholderAppliedMessage(int count);

    /// Recomputes the shown rows and starts reading the photos of the rows in view.
    void applyFilter() override;

protected:
    QFuture<Loaded> fetch(AppDatabase& db) override;
    void loadedChanged() override;
    bool matches(const MemberListRow& row, const QString& query) const override;
    RecordListItem itemFor(const MemberListRow& row) const override;
    void openForm(std::optional<MemberListRow> existing) override;
    void deleteRecord(MemberListRow row) override;

private:
    /// Opens the add form, or the edit form of the member `existingId` as stored (with its photo).
    QCoro::Task<void> openMemberForm(std::optional<qint64> existingId);
    /// Gives the rows in view (and a few around them) their photos: from the cache, or read.
    void showPhotosInView();
    QCoro::Task<void> readPhotos(QList<qint64> ids);
    QCoro::Task<bool> save(
        QPointer<ListScreenForm> dialog, std::optional<Member> existing, MemberFormValues values, bool convertingPhoto);
    QCoro::Task<void> setPlaceholderForAll();
    void showMode();

    Notice* m_banner = nullptr;
    /// Photos read for rows in view, by member id ("" for none); emptied at each load. The loaded
    /// list holds no photo texts: thousands of photos would take gigabytes and seconds to read.
    QCache<qint64, QString> m_photos;
    QSet<qint64> m_photosReading;
    int m_loadGeneration = 0;
    bool m_readingForForm = false;
    QTimer* m_photoTimer = nullptr;
};
