/*
 * Turns a planned table into database rows and reports what was stored. A commit runs in a fixed
 * order: plan, stop when no family is new or updated, save the backup workbook and its photo
 * folder, convert the photo files, then plan again and write inside one transaction. The second
 * plan is the one carried out, so it rests on the rows as they stand at that moment; the first
 * decides only whether to go on and which photo files to read. An existing id of 0 marks a row to
 * insert, any other id a row to update.
 */
#include "spreadsheet_import.h"

#include "database/app_database.h"
#include "services/photos/photo_folder.h"
#include "services/photos/photo_import.h"
#include "services/workbook/excel_service.h"
#include "utils/off_thread.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace {

QString counted(int n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Judged by the families alone: a plan whose families are all unchanged or in need of attention
// gives false, and commit then makes no backup, reads no photo and opens no transaction.
bool writesAnything(const ImportPlan& plan)
{
    return plan.count(PlannedFamily::Status::New) > 0 || plan.count(PlannedFamily::Status::Updated) > 0;
}

// Fills a companion's slot only when the planned value differs from the stored one, so unchanged
// columns stay out of the update. `any` is raised but never lowered here, so one flag started at
// false can collect the answer over several calls.
template <typename T> void setIfChanged(Value<T>& slot, const T& now, const T& was, bool& any)
{
    if (now != was) {
        slot = now;
        any = true;
    }
}

} // namespace

QString ImportOutcome::summaryLine() const
{
    // Members and persons are named even at zero, so the line is never empty: an import that
    // stored nothing starts with "0 members added, 0 updated; 0 persons added, 0 updated".
    QStringList parts{
        counted(membersAdded, "member added", "members added") + QStringLiteral(", %1 updated").arg(membersUpdated),
        counted(personsAdded, "person added", "persons added") + QStringLiteral(", %1 updated").arg(personsUpdated)};
    // One count above zero brings in both: 1 region and no relationship reads "1 region and 0
    // relationships added".
    if (regionsAdded > 0 || relationshipsAdded > 0)
        parts.append(QStringLiteral("%1 and %2 added")
                         .arg(counted(regionsAdded, "region", "regions"),
                             counted(relationshipsAdded, "relationship", "relationships")));
    if (photosAdded > 0)
        parts.append(counted(photosAdded, "photo", "photos") + QStringLiteral(" added"));
    if (leftOut > 0)
        parts.append(counted(leftOut, "family", "families") + QStringLiteral(" left out (needing attention)"));
    return parts.join(QStringLiteral("; "));
}

QString ImportOutcome::photosLine() const
{
    if (photosBackedUp == 0 || backupPath.isEmpty())
        return QString();
    // The leading space lets the text follow the backup's name directly. Both values go into one
    // arg call, so a "%1" inside the folder's name is not taken for a placeholder.
    return QStringLiteral(" (with its %1 in %2)")
        .arg(photosBackedUp == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(photosBackedUp),
            QFileInfo(PhotoFolder::besideWorkbook(backupPath)).fileName());
}

QString SpreadsheetImport::backupFileName(const QDateTime& now)
{
    // Only the pattern passes through toString; in the fixed text, letters such as "d", "m" or "s"
    // would be read as date fields. The digits run from year to second with leading zeros, so the
    // names sort by time, and two calls within the same second give the same name.
    return QStringLiteral("Kinfolio_Backup_before_import_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".xlsx");
}

ExistingData SpreadsheetImport::readExisting(DbSession& session)
{
    ExistingData data;
    data.regions = session.select<Region>();
    data.relationships = session.select<Relationship>();
    // The list rows carry a flag for the photo instead of the photo itself, so only the ids of
    // members that have one are kept in the set.
    const QList<MemberListRow> members = session.memberListRows();
    data.members.reserve(members.size());
    for (const MemberListRow& row : members) {
        data.members.append(row.member);
        if (row.hasPhoto)
            data.membersWithPhoto.insert(row.member.id);
    }
    data.persons = session.select<MemberFamily>();
    return data;
}

ImportOutcome SpreadsheetImport::apply(
    DbSession& session, const ImportPlan& plan, const QHash<QString, QString>& photosByFile)
{
    // Opened before the first insert and alive until the return, so it spans every write below.
    HistoryBatch change(session, QStringLiteral("import"));
    ImportOutcome outcome;
    outcome.plan = plan;
    // New regions and relationships go in before the families, whose rows below refer to them by
    // code.
    for (const CreatedLookup& region : plan.newRegions)
        session.insert(RegionsCompanion::insert(region.name, region.code));
    for (const CreatedLookup& relation : plan.newRelationships)
        session.insert(RelationshipsCompanion::insert(relation.code, relation.name));
    outcome.regionsAdded = int(plan.newRegions.size());
    outcome.relationshipsAdded = int(plan.newRelationships.size());

    for (const PlannedFamily& family : plan.families) {
        if (family.status == PlannedFamily::Status::NeedsAttention) {
            ++outcome.leftOut;
            continue;
        }
        if (family.status == PlannedFamily::Status::Unchanged)
            continue;
        const Member& m = family.member;
        // A photo is set only when the family names a file and that file was converted. A file
        // missing from the map leaves the slot unset, so a new member is stored without a photo
        // and an existing one keeps what it has.
        const OptionalText photo = family.photoFile.isEmpty() || !photosByFile.contains(family.photoFile)
            ? OptionalText()
            : OptionalText(photosByFile.value(family.photoFile));
        if (photo)
            ++outcome.photosAdded;
        // The persons below need their member's id: an existing member brings it along, a new one
        // gets it from the insert, which therefore has to come first.
        qint64 memberId = family.existingId;
        if (memberId == 0) {
            MembersCompanion row = MembersCompanion::insert(m.memberCode, m.memberName);
            row.memberFamilyName = m.memberFamilyName;
            row.phoneNumber = m.phoneNumber;
            row.email = m.email;
            row.address = m.address;
            row.regionCode = m.regionCode;
            if (photo)
                row.familyPhotoBase64 = photo;
            memberId = session.insert(row);
            ++outcome.membersAdded;
        } else {
            // Done for every updated family, before its writes and whether or not a member column
            // differs, because the change may lie in its persons alone.
            change.touch(m.memberCode);
            MembersCompanion row;
            bool any = false;
            setIfChanged(row.memberName, m.memberName, family.stored.memberName, any);
            setIfChanged(row.memberFamilyName, m.memberFamilyName, family.stored.memberFamilyName, any);
            setIfChanged(row.phoneNumber, m.phoneNumber, family.stored.phoneNumber, any);
            setIfChanged(row.email, m.email, family.stored.email, any);
            setIfChanged(row.address, m.address, family.stored.address, any);
            setIfChanged(row.regionCode, m.regionCode, family.stored.regionCode, any);
            if (photo) {
                row.familyPhotoBase64 = photo;
                any = true;
            }
            // When only persons changed, the companion holds no column, and the update is left
            // out.
            if (any)
                session.update(row, Filter::equals(QStringLiteral("id"), memberId));
            ++outcome.membersUpdated;
        }
        for (const PlannedPerson& person : family.persons) {
            if (person.existingId == 0) {
                MemberFamiliesCompanion row = MemberFamiliesCompanion::insert(memberId, person.code, person.name);
                row.dateOfBirth = person.dateOfBirth;
                row.phoneNumber = person.phone;
                row.relationCode = person.relationCode;
                session.insert(row);
                ++outcome.personsAdded;
                continue;
            }
            // An existing person is compared by these three flags only; code and name are not
            // written again. With only phoneChanged set, the update carries the phone number and
            // leaves birth date and relation as stored.
            if (!person.dateChanged && !person.phoneChanged && !person.relationChanged)
                continue;
            MemberFamiliesCompanion row;
            if (person.dateChanged)
                row.dateOfBirth = person.dateOfBirth;
            if (person.phoneChanged)
                row.phoneNumber = person.phone;
            if (person.relationChanged)
                row.relationCode = person.relationCode;
            session.update(row, Filter::equals(QStringLiteral("id"), person.existingId));
            ++outcome.personsUpdated;
        }
    }
    return outcome;
}

QCoro::Task<ImportPlan> SpreadsheetImport::preview(std::shared_ptr<AppDatabase> db,
    std::shared_ptr<const SourceTable> table, ImportMapping mapping, ImportOptions options)
{
    // The lambda holds its own shared pointer to the table and copies of mapping and options, so
    // they outlive the caller's while the work waits for the database thread. Reading and planning
    // happen in the same call, and nothing is written.
    QFuture<ImportPlan> planning = db->run([table, mapping, options](DbSession& s) {
        return ImportPlanner::plan(*table, mapping, readExisting(s), options);
    });
    ImportPlan plan = co_await planning;
    co_return plan;
}

QCoro::Task<ImportOutcome> SpreadsheetImport::commit(std::shared_ptr<AppDatabase> db,
    std::shared_ptr<const SourceTable> table, ImportMapping mapping, ImportOptions options, QString backupPath)
{
    QCoro::Task<ImportPlan> previewing = preview(db, table, mapping, options);
    const ImportPlan before = co_await previewing;
    // Returns early with the preview's plan. The left-out families are counted here because apply,
    // which otherwise counts them, does not run.
    if (!writesAnything(before)) {
        ImportOutcome outcome;
        outcome.plan = before;
        outcome.leftOut = before.count(PlannedFamily::Status::NeedsAttention);
        co_return outcome;
    }
    int photosBackedUp = 0;
    // An empty path skips both the workbook and the photo folder. Each is awaited before going on,
    // so an error from either leaves this coroutine before the transaction begins.
    if (!backupPath.isEmpty()) {
        QCoro::Task<void> backingUp = ExcelService::backupTo(db, backupPath);
        co_await backingUp;
        // The photos go beside it, so that restoring the backup undoes the import whole.
        QFuture<int> photos = PhotoFolder::write(db, backupPath);
        photosBackedUp = co_await photos;
    }
    // The photo files are read and converted before the transaction, one after another on a worker
    // thread: a file that cannot be used leaves its family without a photo, and says so.
    QFuture<std::pair<QHash<QString, QString>, QStringList>> reading = runOffThread([before]() {
        QHash<QString, QString> photos;
        QStringList problems;
        for (const PlannedFamily& family : before.families) {
            // A file shared by two families is converted once. One that failed is not in the map,
            // so it is tried again and reported under each family that names it.
            if (family.photoFile.isEmpty() || family.status == PlannedFamily::Status::NeedsAttention
                || photos.contains(family.photoFile))
                continue;
            const PhotoImport::FileResult read = PhotoImport::readFile(family.photoFile);
            if (read.photo)
                photos.insert(family.photoFile, *read.photo);
            else
                problems.append(QStringLiteral("%1: photo '%2' %3; left out")
                                    .arg(family.label(), QDir::toNativeSeparators(family.photoFile), read.problem));
        }
        return std::pair{photos, problems};
    });
    const auto [photos, photoProblems] = co_await reading;
    // Existing rows are read again inside the transaction: the backup and the photo conversion
    // took time, and ids or values from the first plan may be out of date by now.
    QFuture<ImportOutcome> writing = db->transaction([table, mapping, options, photos](DbSession& s) {
        return apply(s, ImportPlanner::plan(*table, mapping, readExisting(s), options), photos);
    });
    ImportOutcome outcome = co_await writing;
    // apply knows nothing of the backup or the unreadable files, so these fields are filled in
    // once the transaction has succeeded.
    outcome.photoProblems = photoProblems;
    outcome.backupPath = backupPath;
    outcome.photosBackedUp = photosBackedUp;
    co_return outcome;
}
