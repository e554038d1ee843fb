#pragma once

#include "database/records.h"
#include "screens/list_screen.h"

/// Lists, searches, adds, edits and deletes the regions. Members refer to a region by its code, so a
/// deleted region's code stays in its members and shows bare there.
class ManageRegionsScreen : public ListScreen<Region>
{
    Q_OBJECT
public:
    explicit ManageRegionsScreen(ScreenContext& context);

    /// The question of the delete dialog for `region`.
    static QString deleteQuestion(const Region& region);

protected:
    QFuture<Loaded> fetch(AppDatabase& db) override;
    bool matches(const Region& region, const QString& query) const override;
    RecordListItem itemFor(const Region& region) const override;
    void openForm(std::optional<Region> existing) override;
    void deleteRecord(Region region) override;

private:
    QCoro::Task<bool> save(std::optional<qint64> id, QString name, QString code);
};
