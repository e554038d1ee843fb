#include "screens/manage_members_screen.h"

#include "screens/list_screen_form.h"
#include "screens/member_rows.h"
#include "services/workbook/backup_limits.h"
#include "state/app_state.h"
#include "utils/image_utils.h"
#include "utils/kinfolio_error.h"
#include "utils/name_order.h"
#include "utils/off_thread.h"
#include "widgets/message_bar.h"
#include "widgets/modal_dialog.h"
#include "widgets/notice.h"

#include <QCoroFuture>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString placeholderAction = QStringLiteral("placeholderButton");

/// Extra rows above and below the view whose photos are read ahead, so a short scroll finds them.
constexpr int photoReadAhead = 6;

ListScreenTexts memberTexts()
{
    return {QObject::tr("Members"), QObject::tr("Search by name, family name, code or phone…"),
        QObject::tr("No members yet. Click Add to create one."), QObject::tr("No members match your search."),
        QStringLiteral("member"),
        {{placeholderAction, QStringLiteral("image"), QString(),
            QObject::tr("Set placeholder photo for members without one")}},
        QObject::tr("Member")};
}

MembersCompanion rowFrom(const MemberFormValues& v)
{
    MembersCompanion row;
    row.memberName = v.name;
    row.memberFamilyName = v.familyName;
    row.phoneNumber = v.phoneNumber;
    row.email = v.email;
    row.address = v.address;
    row.regionCode = v.regionCode;
    row.familyPhotoBase64 = v.photo;
    return row;
}

} // namespace

ManageMembersScreen::ManageMembersScreen(ScreenContext& context)
    : ListScreen(context, memberTexts())
{
    setObjectName(QStringLiteral("manageMembersScreen"));
    m_banner = new Notice(
        Notice::Tone::Sample, tr("Sample Mode — changes will not be saved."), Notice::Shape::Banner, body());
    m_banner->setObjectName(QStringLiteral("sampleBanner"));
    headerLayout()->addWidget(m_banner);
    connect(titleAction(placeholderAction), &QToolButton::clicked, this, [this] { setPlaceholderForAll(); });
    connect(&context.state.dbMode(), &DbModeNotifier::changed, this, &ManageMembersScreen::showMode);
    showMode();

    // About a hundred photos of 500 pixels; the rows in view need a dozen.
    m_photos.setMaxCost(16 * 1024 * 1024);
    m_photoTimer = new QTimer(this);
    m_photoTimer->setSingleShot(true);
    m_photoTimer->setInterval(0);
    connect(m_photoTimer, &QTimer::timeout, this, &ManageMembersScreen::showPhotosInView);
    QScrollBar* scroll = listView()->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, m_photoTimer, qOverload<>(&QTimer::start));
    connect(scroll, &QScrollBar::rangeChanged, m_photoTimer, qOverload<>(&QTimer::start));
}

void ManageMembersScreen::showMode()
{
    // Sample until the mode is known: nobody should believe an edit is kept before it is.
    m_banner->setVisible(m_context.state.dbMode().current() == DbMode::sample);
}

QFuture<ManageMembersScreen::Loaded> ManageMembersScreen::fetch(AppDatabase& db)
{
    // Members in the order the printed directory lists them; regions in the table's own order, which
    // is also the order of the form's region list. Photos are not read here, only whether there
    // is one: the rows in view read theirs (showPhotosInView), the edit form reads its member anew.
    // An empty stored text loads as "has a photo" too (it shows the person icon).
    return db.run([](DbSession& s) {
        Loaded loaded;
        loaded.rows = NameOrder::sorted(
            s.memberListRows(), [](const MemberListRow& row) -> const QString& { return row.member.memberName; });
        loaded.lookups = s.select<Region>();
        return loaded;
    });
}

void ManageMembersScreen::loadedChanged()
{
    // A save, delete or placeholder run may have changed any photo.
    m_photos.clear();
    ++m_loadGeneration;
}

void ManageMembersScreen::applyFilter()
{
    ListScreen::applyFilter();
    // After the list has laid out its new rows.
    m_photoTimer->start();
}

void ManageMembersScreen::showPhotosInView()
{
    RecordListView* list = listView();
    RecordListModel* model = list->recordModel();
    const int rows = model->rowCount();
    if (rows == 0 || rows != shownCount())
        return;
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const int rowHeight = qMax(1, list->sizeHintForRow(0));
    const int first = qMax(0, (top.isValid() ? top.row() : 0) - photoReadAhead);
    const int last = qMin(rows - 1, first + list->viewport()->height() / rowHeight + 1 + 2 * photoReadAhead);
    QList<qint64> missing;
    for (int row = first; row <= last; ++row) {
        const MemberListRow& member = shownAt(row);
        if (!member.hasPhoto || model->item(row).photoBase64)
            continue;
        if (const QString* photo = m_photos.object(member.member.id))
            model->setPhoto(row, *photo);
        else if (!m_photosReading.contains(member.member.id))
            missing.append(member.member.id);
    }
    if (!missing.isEmpty())
        readPhotos(missing);
}

QCoro::Task<void> ManageMembersScreen::readPhotos(QList<qint64> ids)
{
    QPointer<ManageMembersScreen> self(this);
    const int generation = m_loadGeneration;
    for (qint64 id : std::as_const(ids))
        m_photosReading.insert(id);
    QHash<qint64, QString> photos;
    try {
        std::shared_ptr<AppDatabase> db = database();
        QFuture<QHash<qint64, QString>> pending = db->photosOf(ids);
        photos = co_await pending;
    } catch (...) {
        // A photo that cannot be read shows as the person icon; the list itself stays usable.
    }
    if (!self)
        co_return;
    for (qint64 id : std::as_const(ids))
        m_photosReading.remove(id);
    if (generation != m_loadGeneration)
        co_return; // read before a reload: the photos may have changed since
    for (qint64 id : std::as_const(ids)) {
        // "" for a member whose photo went meanwhile, so it is not asked for again and again.
        const QString photo = photos.value(id);
        m_photos.insert(id, new QString(photo), int(qMin<qsizetype>(photo.size() * 2, 16 * 1024 * 1024)) + 1);
    }
    showPhotosInView();
}

bool ManageMembersScreen::matches(const MemberListRow& row, const QString& query) const
{
    return MemberRows::matches(row.member, query);
}

QString ManageMembersScreen::regionLabel(const OptionalText& code) const
{
    return MemberRows::regionLabel(code, lookups());
}

RecordListItem ManageMembersScreen::itemFor(const MemberListRow& row) const
{
    const Member& member = row.member;
    RecordListItem item;
    item.key = member.id;
    item.title = MemberRows::title(member);
    item.subtitle = MemberRows::subtitle(member, lookups());
    item.avatar = true;
    // The photo comes when the row is in view (showPhotosInView) and is decoded when first painted.
    item.fallbackIcon = QStringLiteral("person");
    return item;
}

QString ManageMembersScreen::requiredMessage()
{
    return tr("Member Name and a valid numeric Member Code are required.");
}

QString ManageMembersScreen::duplicateMessage(qint64 code)
{
    return tr("Member Code %1 already exists.").arg(code);
}

QString ManageMembersScreen::placeholderAppliedMessage(int count)
{
    return tr("Placeholder photo applied to %1 member(s).").arg(count);
}

QString ManageMembersScreen::deleteQuestion(const Member& member)
{
    return tr("Delete \"%1\" (Code: %2)?\n\nAll family members under this member will also be deleted.")
        .arg(member.memberName)
        .arg(member.memberCode);
}

void ManageMembersScreen::openForm(std::optional<MemberListRow> existing)
{
    openMemberForm(existing ? std::optional<qint64>(existing->member.id) : std::nullopt);
}

QCoro::Task<void> ManageMembersScreen::openMemberForm(std::optional<qint64> existingId)
{
    QPointer<ManageMembersScreen> self(this);
    std::optional<Member> existing;
    QList<HistoryEntry> history;
    if (existingId) {
        // A second press while the member is being read would open a second form.
        if (m_readingForForm)
            co_return;
        m_readingForForm = true;
        // The loaded row has no photo text; the form must hold the stored one, or saving would lose it.
        const qint64 id = *existingId;
        std::optional<Member> stored;
        std::exception_ptr failure;
        try {
            std::shared_ptr<AppDatabase> db = database();
            QFuture<QList<Member>> pending = db->select<Member>(Where::id(id));
            const QList<Member> rows = co_await pending;
            if (!rows.isEmpty()) {
                stored = rows.first();
                QFuture<QList<HistoryEntry>> reading = db->historyOfMember(stored->memberCode);
                history = co_await reading;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        m_readingForForm = false;
        if (failure) {
            m_context.messageBar.showError(tr("Could not read the member: %1").arg(errorText(failure)));
            co_return;
        }
        if (!stored) {
            m_context.messageBar.showError(tr("This member no longer exists."));
            co_await load();
            co_return;
        }
        existing = std::move(stored);
    }
    auto* dialog = new ListScreenForm(
        this, existing ? tr("Edit Member") : tr("Add Member"), existing ? tr("Update") : tr("Add"));
    // The card's padding is 24 on each side; the form itself is 560 wide.
    dialog->setCardWidth(560 + 2 * 24);
    // A form with a photo and six fields is too much to lose to a stray click beside it.
    dialog->setClosesOnOutsideClick(false);
    auto* form = new MemberForm(existing, lookups(), m_context.platform.imagePicker);
    form->setHistory(history);
    dialog->fieldsLayout()->addWidget(form);
    // A photo chosen or removed is a change the form's inputs do not show.
    connect(form, &MemberForm::photoChanged, dialog, &ModalDialog::markChanged);
    QPointer<ListScreenForm> guard(dialog);
    dialog->setSaveHandler(
        [this, guard, form] { return save(guard, form->existing(), form->values(), form->isConvertingPhoto()); });
    runForm(dialog);
}

QCoro::Task<bool> ManageMembersScreen::save(
    QPointer<ListScreenForm> dialog, std::optional<Member> existing, MemberFormValues values, bool convertingPhoto)
{
    QPointer<ManageMembersScreen> self(this);
    // A picture still being converted would be lost: the busy layer blocks the buttons, but a key
    // press could still get here. The form stays open until the photo is in.
    if (convertingPhoto)
        co_return false;
    if (values.name.isEmpty() || !values.code) {
        const QString text = requiredMessage();
        m_context.messageBar.showInfo(text);
        if (dialog)
            dialog->showNotice(text);
        co_return false;
    }
    if (!BackupLimits::codeFits(*values.code)) {
        const QString text = BackupLimits::codeProblem(tr("Member Code"), *values.code);
        m_context.messageBar.showInfo(text);
        if (dialog)
            dialog->showNotice(text);
        co_return false;
    }
    std::shared_ptr<AppDatabase> db = database();
    MembersCompanion row = rowFrom(values);
    if (existing) {
        // The code is never written: it cannot change once the member exists.
        QFuture<int> pending = db->update(row, Where::id(existing->id));
        // Deleted or renumbered meanwhile (a restore by another program): nothing was saved.
        if (co_await pending == 0)
            throw KinfolioError(tr("This member no longer exists."));
        co_return true;
    }
    const qint64 code = *values.code;
    row.memberCode = code;
    QFuture<bool> pending = db->addMemberWithNewCode(row);
    const bool added = co_await pending;
    if (!added) {
        const QString text = duplicateMessage(code);
        if (self)
            m_context.messageBar.showError(text);
        if (dialog)
            dialog->showError(text);
    }
    co_return added;
}

void ManageMembersScreen::deleteRecord(MemberListRow row)
{
    const qint64 id = row.member.id;
    confirmDelete(tr("Delete Member"), deleteQuestion(row.member),
        [id](AppDatabase& db) { return db.deleteMemberWithFamily(id); });
}

QCoro::Task<void> ManageMembersScreen::setPlaceholderForAll()
{
    QPointer<ManageMembersScreen> self(this);
    const QString title = tr("Set Placeholder Photo for All Members");
    const QString text = tr("This will assign a generic placeholder image to every member who currently has no "
                            "photo, so you can preview the Directory layout before uploading real photos.\n\n"
                            "Members who already have a photo will NOT be changed.\n\nContinue?");
    const QString confirm = tr("Apply Placeholder");
    const bool yes = co_await ConfirmDialog::ask(this, title, text, confirm, false);
    if (!self || !yes || isBusy())
        co_return;
    const BusyScope busyScope = busy(tr("Applying placeholder photos…"));
    std::shared_ptr<AppDatabase> db = database();
    int changed = 0;
    std::exception_ptr failure;
    try {
        QFuture<QString> drawing = runOffThread(&ImageUtils::generatePlaceholder);
        const QString placeholder = co_await drawing;
        // Every member without a photo now, whatever the search shows; an empty text counts as none.
        QFuture<int> applying = db->setPhotoWhereMissing(placeholder);
        changed = co_await applying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    co_await load();
    if (!self)
        co_return;
    if (failure)
        m_context.messageBar.showError(tr("No placeholder photo was applied: %1").arg(errorText(failure)));
    else
        m_context.messageBar.showSuccess(placeholderAppliedMessage(changed));
}
