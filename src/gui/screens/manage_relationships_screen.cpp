/*
 * Adapts the generic list screen to relationships, from loading and searching to the form and the
 * delete dialog. An edit carries the stored row's id from openForm() into save(), while an add
 * carries none, and that alone decides between update and insert. Codes are brought to one form
 * just before they are written, so the row shows what was stored rather than what was typed.
 */
#include "screens/manage_relationships_screen.h"

#include "screens/list_screen_form.h"
#include "utils/name_order.h"
#include "widgets/text_field.h"

namespace {
ListScreenTexts relationshipTexts()
{
    return {QObject::tr("Relationships"), QObject::tr("Search by relation or code…"),
        QObject::tr("No relationships yet. Click Add to create one."),
        QObject::tr("No relationships match your search."), {}, {}, QObject::tr("Relationship")};
}
} // namespace

ManageRelationshipsScreen::ManageRelationshipsScreen(ScreenContext& context)
    : ListScreen(context, relationshipTexts())
{
    setObjectName(QStringLiteral("manageRelationshipsScreen"));
}

QFuture<ManageRelationshipsScreen::Loaded> ManageRelationshipsScreen::fetch(AppDatabase& db)
{
    return db.run([](DbSession& s) {
        // The list is ordered by the relation's text, not its code; the key function returns a
        // reference, so no string is copied for a comparison.
        return Loaded{NameOrder::sorted(
            s.select<Relationship>(), [](const Relationship& r) -> const QString& { return r.relation; })};
    });
}

bool ManageRelationshipsScreen::matches(const Relationship& relationship, const QString& query) const
{
    // `query` has to be in lower case already, since it is compared as it comes: "so" finds the
    // code "SO", but "SO" would miss it.
    return relationship.relation.toLower().contains(query) || relationship.relationCode.toLower().contains(query);
}

RecordListItem ManageRelationshipsScreen::itemFor(const Relationship& relationship) const
{
    RecordListItem item;
    item.key = relationship.id;
    item.title = relationship.relation;
    item.subtitle = tr("Code: ") + relationship.relationCode;
    item.badge = relationship.relationCode;
    return item;
}

void ManageRelationshipsScreen::openForm(std::optional<Relationship> existing)
{
    auto* form = new ListScreenForm(
        this, existing ? tr("Edit Relationship") : tr("Add Relationship"), existing ? tr("Update") : tr("Add"));
    TextField* relation = form->addTextField(QStringLiteral("relation"), tr("Relation (e.g. Son, Daughter)"));
    TextField* code = form->addTextField(QStringLiteral("relationCode"), tr("Relation Code (e.g. SO, DA)"));
    // The length limit sits on the input alone; save() trims and upper-cases the code but does not
    // measure it.
    code->setMaxLength(maxCodeLength);
    std::optional<qint64> id;
    if (existing) {
        id = existing->id;
        relation->setText(existing->relation);
        code->setText(existing->relationCode);
    }
    form->setSaveHandler([this, id, relation, code] { return save(id, relation->text(), code->text()); });
    runForm(form);
}

QCoro::Task<bool> ManageRelationshipsScreen::save(std::optional<qint64> id, QString relation, QString code)
{
    relation = relation.trimmed();
    // Trimming comes before the test for blanks, so a code of spaces alone counts as missing. For
    // example, " so " is stored as "SO".
    code = code.trimmed().toUpper();
    if (relation.isEmpty() || code.isEmpty())
        co_return false;
    std::shared_ptr<AppDatabase> db = database();
    if (id) {
        RelationshipsCompanion row;
        row.relationCode = code;
        row.relation = relation;
        const Filter where = Where::id(*id);
        QFuture<int> pending = db->update(row, where);
        co_await pending;
    } else {
        // The code goes first here, the reverse of save()'s own parameters. Both are strings, so
        // the compiler would accept them swapped.
        QFuture<qint64> pending = db->insert(RelationshipsCompanion::insert(code, relation));
        co_await pending;
    }
    co_return true;
}

QString ManageRelationshipsScreen::deleteQuestion(const Relationship& relationship)
{
    return tr("Delete \"%1 (%2)\"?").arg(relationship.relation, relationship.relationCode);
}

void ManageRelationshipsScreen::deleteRecord(Relationship relationship)
{
    // Family members keep the code, which then shows bare in their list.
    const qint64 id = relationship.id;
    // The inner and outer lambdas each hold a copy of the id, so the delete needs nothing from
    // `relationship` once this function has returned.
    confirmDelete(tr("Delete Relationship"), deleteQuestion(relationship),
        [id](AppDatabase& db) { return db.run([id](DbSession& s) { s.remove<Relationship>(Where::id(id)); }); });
}
