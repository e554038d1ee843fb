#pragma once

#include "database/app_database.h"
#include "screens/screen.h"
#include "widgets/record_list.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ListScreenForm;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SearchField;

/// An extra title-bar button of a list screen, placed before its "Add" button.
struct ListTitleAction
{
    QString objectName;
    QString iconName;
    QString label; ///< may be empty (icon only)
    QString toolTip;
};

/// The texts and options in which list screens differ.
struct ListScreenTexts
{
    QString title; ///< "Regions"
    QString searchHint; ///< "Search by name or code…"
    QString emptyText; ///< shown while nothing is loaded: "No regions yet. Click Add to create one."
    QString noMatchText; ///< shown when rows are loaded but none is shown: "No regions match your search."
    QString countNoun; ///< "member" gives the line "3 members total"; empty: no count line
    QList<ListTitleAction> titleActions = {}; ///< extra title-bar buttons before "Add"
    QString recordNoun = {}; ///< "Member": the message after a change says "Member deleted" and offers Undo
};

/// The part of the list-screen pattern that does not depend on the record type: the page (title bar
/// with "Add", a header area, search field, count line, list with edit and delete buttons), the
/// search query, the delete confirmation and the form's reload. Screens derive from ListScreen<Record>.
class ListScreenBase : public Screen
{
    Q_OBJECT
public:
    SearchField* searchField() const { return m_search; }
    RecordListView* listView() const { return m_list; }
    /// The "Add" button of the title bar (object name "addButton").
    QToolButton* addButton() const { return m_add; }
    /// The small grey count line (object name "countLine"); hidden when the texts name no noun.
    QLabel* countLine() const { return m_count; }
    /// The title-bar button made from `ListTitleAction::objectName`, or null.
    QToolButton* titleAction(const QString& objectName) const;

    /// The query as matched: the search text lower-cased and not trimmed (spaces count).
    QString query() const;

    /// Escape clears a search that is not empty (and leaves the focus in it); an empty one lets the
    /// navigator go back.
    bool handleEscape() override;

    /// Reads the rows again from the current database and shows them filtered by the search.
    virtual QCoro::Task<void> load() = 0;
    /// Recomputes the shown rows from the loaded ones and the search, and redraws.
    virtual void applyFilter() = 0;

    /// "1 member total", "0 members found": the count, the noun (plural unless exactly 1), and
    /// " found" while `searching` or " total".
    static QString countText(qsizetype count, const QString& noun, bool searching);

Q_SIGNALS:
    /// A load has finished (with or without rows, also after a failure).
    void loadFinished();

protected:
    ListScreenBase(ScreenContext& context, ListScreenTexts texts);

    /// Where a screen puts what stands above the search field (banners, a filter row).
    QVBoxLayout* headerLayout() const { return m_header; }
    /// The database current at this moment; every operation asks again, never keeps it.
    std::shared_ptr<AppDatabase> database() const;

    /// Shows `items`, the count and the right empty text (`anyLoaded` picks the no-match text).
    void showItems(QList<RecordListItem> items, bool anyLoaded);

    /// The "Add" button was pressed.
    virtual void addRequested() = 0;
    /// The action `actionId` ("edit", "delete") was pressed in shown row `row`.
    virtual void actionRequested(int row, const QString& actionId) = 0;

    /// Opens `form`, waits until it closes, deletes it, and reloads after a save.
    QCoro::Task<void> runForm(ListScreenForm* form);
    /// Asks `title` / `text` with "Cancel" and a red "Delete"; only on yes runs `remove` on the current
    /// database and reloads. A failure shows in the message bar and leaves the list as it was.
    QCoro::Task<void> confirmDelete(QString title, QString text, std::function<QFuture<void>(AppDatabase&)> remove);
    /// After a change through this screen: "<noun> <done>" in the message bar with "Undo", when the
    /// database recorded a change (nothing is offered for a save that changed nothing).
    QCoro::Task<void> offerUndo(std::shared_ptr<AppDatabase> db, QString done);
    /// Takes back `change` and reloads; the message bar says how it went.
    QCoro::Task<void> undo(std::shared_ptr<AppDatabase> db, qint64 change);
    /// Shows a failed load in place of the list, with its reason and a Retry button.
    void showLoadError(std::exception_ptr error);
    /// A load succeeded: the list stands in place of a former load error.
    void showLoadSucceeded();

    ListScreenTexts m_texts;

private:
    void buildLoadError();

    QVBoxLayout* m_header = nullptr;
    SearchField* m_search = nullptr;
    QLabel* m_count = nullptr;
    RecordListView* m_list = nullptr;
    QWidget* m_loadError = nullptr;
    QLabel* m_loadErrorText = nullptr;
    QToolButton* m_add = nullptr;
    QList<QToolButton*> m_titleActions;
};

/// The list-screen pattern for one table: the loaded list (all rows of the last load, in load order),
/// the shown list (those in scope and matching the query, same order), and the lookups the rows refer
/// to (`Lookups`: for example the members and relationships of a family list). A screen supplies only
/// what differs: how to read, what matches, how a row looks, its form and its delete question.
template <typename Record, typename Lookups = std::monostate> class ListScreen : public ListScreenBase
{
public:
    /// What one load reads.
    struct Loaded
    {
        QList<Record> rows;
        Lookups lookups = {};
    };

    const QList<Record>& loaded() const { return m_loaded; }
    const Lookups& lookups() const { return m_lookups; }
    qsizetype shownCount() const { return m_shown.size(); }
    const Record& shownAt(qsizetype row) const { return m_loaded.at(m_shown.at(row)); }

    QCoro::Task<void> load() override
    {
        QPointer<ListScreenBase> self(this);
        try {
            std::shared_ptr<AppDatabase> db = database();
            QFuture<Loaded> pending = fetch(*db);
            Loaded data = co_await pending;
            if (!self)
                co_return;
            m_loaded = std::move(data.rows);
            m_lookups = std::move(data.lookups);
            loadedChanged();
            m_items.clear();
            m_items.reserve(m_loaded.size());
            for (const Record& record : std::as_const(m_loaded))
                m_items.append(itemFor(record));
            applyFilter();
            showLoadSucceeded();
        } catch (...) {
            if (self)
                showLoadError(std::current_exception());
        }
        if (self)
            Q_EMIT loadFinished();
    }

    void applyFilter() override
    {
        const QString q = query();
        m_shown.clear();
        QList<RecordListItem> items;
        for (qsizetype i = 0; i < m_loaded.size(); ++i) {
            const Record& record = m_loaded.at(i);
            if (inScope(record) && (q.isEmpty() || matches(record, q))) {
                m_shown.append(i);
                items.append(m_items.at(i));
            }
        }
        showItems(std::move(items), !m_loaded.isEmpty());
    }

protected:
    using ListScreenBase::ListScreenBase;

    /// Starts one read of the rows and lookups on `db`, normally `db.run([](DbSession& s) {…})`.
    /// The work runs on the database's thread: it must capture nothing of the screen.
    virtual QFuture<Loaded> fetch(AppDatabase& db) = 0;
    /// Called after each load, before the rows are drawn (rebuild indexes of the lookups here).
    virtual void loadedChanged() { }
    /// Whether `record` passes filters other than the search (a member filter); the default is all.
    virtual bool inScope(const Record&) const { return true; }
    /// Whether `record` matches `query` (lower-cased, non-empty).
    virtual bool matches(const Record& record, const QString& query) const = 0;
    /// How `record` is drawn in the list (built once per load).
    virtual RecordListItem itemFor(const Record& record) const = 0;
    /// Opens the add form (`existing` empty) or the edit form.
    virtual void openForm(std::optional<Record> existing) = 0;
    /// Asks for confirmation and deletes `record` (usually through confirmDelete()).
    virtual void deleteRecord(Record record) = 0;

    void addRequested() override { openForm(std::nullopt); }

    void actionRequested(int row, const QString& actionId) override
    {
        if (row < 0 || row >= m_shown.size())
            return;
        const Record record = shownAt(row);
        if (actionId == QLatin1String("edit"))
            openForm(record);
        else if (actionId == QLatin1String("delete"))
            deleteRecord(record);
    }

private:
    QList<Record> m_loaded;
    Lookups m_lookups = {};
    QList<RecordListItem> m_items; ///< one per loaded row
    QList<qsizetype> m_shown; ///< indexes into m_loaded
};
