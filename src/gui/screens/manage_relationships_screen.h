#pragma once

#include "database/records.h"
#include "screens/list_screen.h"

/// Lists, searches, adds, edits and deletes the relationships (HD, WI, SO…). Codes are stored in
/// upper case and are at most four characters long.
class ManageRelationshipsScreen : public ListScreen<Relationship>
{
    Q_OBJECT
public:
    explicit ManageRelationshipsScreen(ScreenContext& context);

    static constexpr int maxCodeLength = 4;

    /// The question of the delete dialog for `relationship`.
    static QString deleteQuestion(const Relationship& relationship);

protected:
    QFuture<Loaded> fetch(AppDatabase& db) override;
    bool matches(const Relationship& relationship, const QString& query) const override;
    RecordListItem itemFor(const Relationship& relationship) const override;
    void openForm(std::optional<Relationship> existing) override;
    void deleteRecord(Relationship relationship) override;

private:
    QCoro::Task<bool> save(std::optional<qint64> id, QString relation, QString code);
};
