/*
 * Fills in the generic list screen for regions: what to load, what a search hits, how a row looks,
 * and how a region is written or removed. Add and edit share one form and one save(), told apart
 * by whether a row id is present. That id, not the region code, picks the row to update or delete,
 * so a code can be edited like any other text.
 */
#include "screens/manage_regions_screen.h"

#include "screens/list_screen_form.h"
#include "utils/name_order.h"
#include "widgets/text_field.h"

namespace {
ListScreenTexts regionTexts()
{
    return {QObject::tr("Regions"), QObject::tr("Search by name or code…"),
        QObject::tr("No regions yet. Click Add to create one."), QObject::tr("No regions match your search."), {}, {},
        QObject::tr("Region")};
}
} // namespace

ManageRegionsScreen::ManageRegionsScreen(ScreenContext& context)
    : ListScreen(context, regionTexts())
{
    setObjectName(QStringLiteral("manageRegionsScreen"));
}

QFuture<ManageRegionsScreen::Loaded> ManageRegionsScreen::fetch(AppDatabase& db)
{
    // In the order the printed directory lists them.
    return db.run([](DbSession& s) {
        return Loaded{
            NameOrder::sorted(s.select<Region>(), [](const Region& r) -> const QString& { return r.regionName; })};
    });
}

bool ManageRegionsScreen::matches(const Region& region, const QString& query) const
{
    // Just the region's side is lower-cased here, so `query` must arrive in lower case: "north"
    // finds "North Zone", "North" would not.
    return region.regionName.toLower().contains(query) || region.regionCode.toLower().contains(query);
}

RecordListItem ManageRegionsScreen::itemFor(const Region& region) const
{
    RecordListItem item;
    item.key = region.id;
    item.title = region.regionName;
    item.subtitle = tr("Code: ") + region.regionCode;
    item.badge = region.regionCode;
    return item;
}

void ManageRegionsScreen::openForm(std::optional<Region> existing)
{
    auto* form = new ListScreenForm(
        this, existing ? tr("Edit Region") : tr("Add Region"), existing ? tr("Update") : tr("Add"));
    TextField* name = form->addTextField(QStringLiteral("regionName"), tr("Region Name"));
    TextField* code = form->addTextField(QStringLiteral("regionCode"), tr("Region Code"));
    std::optional<qint64> id;
    if (existing) {
        id = existing->id;
        name->setText(existing->regionName);
        code->setText(existing->regionCode);
    }
    // The handler reads both fields when it runs, so save() gets the text as it stands then.
    // Without an id, save() inserts.
    form->setSaveHandler([this, id, name, code] { return save(id, name->text(), code->text()); });
    runForm(form);
}

// The texts are taken by value: the coroutine's own copies last across its waits, whatever becomes
// of the caller's strings.
QCoro::Task<bool> ManageRegionsScreen::save(std::optional<qint64> id, QString name, QString code)
{
    name = name.trimmed();
    code = code.trimmed();
    if (name.isEmpty() || code.isEmpty())
        co_return false;
    // Holding the shared pointer in the coroutine keeps the database object alive until the
    // awaited write is done.
    std::shared_ptr<AppDatabase> db = database();
    if (id) {
        RegionsCompanion row;
        row.regionName = name;
        row.regionCode = code;
        const Filter where = Where::id(*id);
        QFuture<int> pending = db->update(row, where);
        co_await pending;
    } else {
        QFuture<qint64> pending = db->insert(RegionsCompanion::insert(name, code));
        co_await pending;
    }
    co_return true;
}

QString ManageRegionsScreen::deleteQuestion(const Region& region)
{
    // The two-text form of arg() fills both places in one pass, so a region named "A%2" keeps its
    // "%2" instead of having the code put there.
    return tr("Delete \"%1 (%2)\"?\n\nMembers assigned to this region will keep the region code, but it will no "
              "longer resolve to a name.")
        .arg(region.regionName, region.regionCode);
}

void ManageRegionsScreen::deleteRecord(Region region)
{
    // Only the region's row goes: members keep the code, which then shows bare in their list.
    const qint64 id = region.id;
    confirmDelete(tr("Delete Region"), deleteQuestion(region),
        [id](AppDatabase& db) { return db.run([id](DbSession& s) { s.remove<Region>(Where::id(id)); }); });
}
