/*
 * Builds the page that list screens share and runs its operations as coroutines. Saves, deletes
 * and undos wait for the database, call load(), and then report in the message bar. The template
 * in the header implements load(), which passes its rows through applyFilter() to showItems(), or
 * its exception to showLoadError(). A coroutine may outlive the screen while it is suspended, so
 * each one holds a QPointer to the screen and tests it before touching the screen again.
 */
#include "screens/list_screen.h"

#include "screens/list_screen_form.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/divider.h"
#include "widgets/empty_state_label.h"
#include "widgets/message_bar.h"
#include "widgets/modal_dialog.h"
#include "widgets/search_field.h"
#include "widgets/title_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The base class is initialised before m_texts, so Screen reads texts.title before the move
// empties it. Pure virtual methods are called only from lambdas that run later, when the derived
// screen exists.
ListScreenBase::ListScreenBase(ScreenContext& context, ListScreenTexts texts)
    : Screen(context, texts.title)
    , m_texts(std::move(texts))
{
    for (const ListTitleAction& action : std::as_const(m_texts.titleActions)) {
        QToolButton* button = addAction(action.iconName, action.label);
        button->setObjectName(action.objectName);
        button->setToolTip(action.toolTip);
        // An icon-only action is named by its tooltip for screen readers.
        button->setAccessibleName(action.label.isEmpty() ? action.toolTip : action.label);
        m_titleActions.append(button);
    }
    m_add = addAction(QStringLiteral("add"), tr("Add"));
    m_add->setObjectName(QStringLiteral("addButton"));
    connect(m_add, &QToolButton::clicked, this, [this] { addRequested(); });

    // The layout is added while still empty, to hold the place above the search field for whatever
    // a derived screen puts in it later.
    m_header = new QVBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(0);
    bodyLayout()->addLayout(m_header);

    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 8);
    m_search = new SearchField(m_texts.searchHint, body());
    searchRow->addWidget(m_search);
    bodyLayout()->addLayout(searchRow);

    m_count = new QLabel(body());
    m_count->setObjectName(QStringLiteral("countLine"));
    m_count->setProperty("kfRole", QStringLiteral("secondary"));
    m_count->setFont(Theme::font(FontSize::small));
    m_count->setContentsMargins(20, 0, 16, 6);
    // The label exists even without a noun, so showItems() can set its text without a null test.
    m_count->setVisible(!m_texts.countNoun.isEmpty());
    bodyLayout()->addWidget(m_count);
    if (!m_texts.countNoun.isEmpty()) {
        bodyLayout()->addWidget(new Divider(body()));
    }

    m_list = new RecordListView(body());
    m_list->setAccessibleName(m_texts.title);
    m_list->setActions({{QStringLiteral("edit"), QStringLiteral("edit"), Accent::blue, tr("Edit")},
        {QStringLiteral("delete"), QStringLiteral("delete"), Accent::red, tr("Delete")}});
    bodyLayout()->addWidget(m_list, 1);
    buildLoadError();
    // Until the first load has ended the screen is busy, with no count and no empty text: a table
    // of thousands of rows takes a moment, and must not look empty meanwhile.
    m_list->setEmptyText(QString());
    setBusy(true);
    // The connection ends after its first call, so later loads leave the busy state alone. A
    // failed first load also emits loadFinished and so ends it too.
    connect(
        this, &ListScreenBase::loadFinished, this, [this] { setBusy(false); }, Qt::SingleShotConnection);

    // Typing filters the rows already in memory; the database is not read again.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(m_list, &RecordListView::actionTriggered, this,
        [this](int row, const QString& id) { actionRequested(row, id); });
    // The first load runs on the next turn of the event loop, once the screen is fully built.
    QTimer::singleShot(0, this, [this] { load(); });
}

QToolButton* ListScreenBase::titleAction(const QString& objectName) const
{
    for (QToolButton* button : m_titleActions) {
        if (button->objectName() == objectName)
            return button;
    }
    return nullptr;
}

QString ListScreenBase::query() const
{
    return m_search->text().toLower();
}

bool ListScreenBase::handleEscape()
{
    if (m_search->text().isEmpty())
        return false;
    // Clearing emits textChanged, which runs applyFilter() through the constructor's connection,
    // so the full list is back without a further call.
    m_search->clear();
    m_search->setFocus(Qt::ShortcutFocusReason);
    return true;
}

// The plural only appends "s", so the noun must be a regular one: 2 and "member" while searching
// give "2 members found".
QString ListScreenBase::countText(qsizetype count, const QString& noun, bool searching)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"))
        + (searching ? QStringLiteral(" found") : QStringLiteral(" total"));
}

// The shared pointer keeps the database alive across a caller's co_await, even if another one
// becomes current meanwhile.
std::shared_ptr<AppDatabase> ListScreenBase::database() const
{
    return m_context.state.databases().current();
}

void ListScreenBase::showItems(QList<RecordListItem> items, bool anyLoaded)
{
    // The size is read here, before the items are moved away below. With 40 rows loaded and none
    // matching, the line says 0 and the list shows noMatchText; with none loaded it shows
    // emptyText.
    m_count->setText(countText(items.size(), m_texts.countNoun, !m_search->text().isEmpty()));
    m_list->setEmptyText(anyLoaded ? m_texts.noMatchText : m_texts.emptyText);
    m_list->setItems(std::move(items));
}

QCoro::Task<void> ListScreenBase::runForm(ListScreenForm* form)
{
    QPointer<ListScreenBase> self(this);
    // The form and the screen can disappear independently during the wait, so each has its own
    // guard.
    QPointer<ListScreenForm> guard(form);
    const int result = co_await form->run();
    // Deletion is deferred because ListScreenForm::save() still emits saveFinished after it has
    // closed the dialog.
    if (guard)
        guard->deleteLater();
    if (self && result == ModalDialog::Accepted) {
        co_await load();
        if (self)
            co_await offerUndo(database(), tr("saved"));
    }
    if (self)
        Q_EMIT operationFinished();
}

// Both arguments are taken by value, so they live in the coroutine's frame while it is suspended.
QCoro::Task<void> ListScreenBase::offerUndo(std::shared_ptr<AppDatabase> db, QString done)
{
    if (m_texts.recordNoun.isEmpty())
        co_return;
    QPointer<ListScreenBase> self(this);
    std::optional<qint64> change;
    try {
        QFuture<std::optional<qint64>> asking = db->lastChange();
        change = co_await asking;
    } catch (...) {
        co_return; // the change itself went through; only the offer is missing
    }
    if (!self || !change)
        co_return;
    const qint64 id = *change;
    // The lambda captures the database that was asked for the change, so Undo goes to that one
    // even if another is current when the button is pressed. "Member" and "deleted" give the
    // message "Member deleted".
    m_context.messageBar.showSuccess(
        m_texts.recordNoun + u' ' + done, tr("Undo"), this, [this, db, id] { track(undo(db, id)); });
}

QCoro::Task<void> ListScreenBase::undo(std::shared_ptr<AppDatabase> db, qint64 change)
{
    QPointer<ListScreenBase> self(this);
    // C++ forbids co_await inside a catch block, so the failure is stored here and reported after
    // the reload.
    std::exception_ptr failure;
    try {
        QFuture<void> undoing = db->undoChange(change);
        co_await undoing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A refused undo means the records changed since (another program may have restored them):
    // the list shows them as they are now, either way.
    co_await load();
    if (!self)
        co_return;
    if (failure)
        m_context.messageBar.showError(tr("Could not undo: %1").arg(errorText(failure)));
    else
        m_context.messageBar.showSuccess(tr("Undone"));
}

// The function object is taken by value: it is called only after the question is answered, when
// the caller's own copy may be gone.
QCoro::Task<void> ListScreenBase::confirmDelete(
    QString title, QString text, std::function<QFuture<void>(AppDatabase&)> remove)
{
    QPointer<ListScreenBase> self(this);
    const QString confirmLabel = tr("Delete");
    const bool yes = co_await ConfirmDialog::ask(this, title, text, confirmLabel, true);
    if (!self)
        co_return;
    if (!yes) {
        // A refusal also ends the operation, so whoever listens for operationFinished hears of it
        // although nothing changed.
        Q_EMIT operationFinished();
        co_return;
    }
    std::exception_ptr failure;
    try {
        // The database is asked for after the answer, so the delete runs on the one current at
        // that moment; the local pointer holds it until the future finishes.
        std::shared_ptr<AppDatabase> db = database();
        QFuture<void> pending = remove(*db);
        co_await pending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_context.messageBar.showError(tr("Could not delete: %1").arg(errorText(failure)));
    } else {
        co_await load();
        if (self)
            co_await offerUndo(database(), tr("deleted"));
    }
    if (self)
        Q_EMIT operationFinished();
}

void ListScreenBase::buildLoadError()
{
    // A list that could not be read says so where the rows would be, never as an empty list.
    m_loadError = new QWidget(body());
    m_loadError->setObjectName(QStringLiteral("loadError"));
    auto* column = new QVBoxLayout(m_loadError);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    // The stretches of 1 above and 2 below place the message a third of the way down the free
    // height: of 300 spare pixels, 100 lie above it and 200 below.
    column->addStretch(1);
    m_loadErrorText = new EmptyStateLabel(QString(), m_loadError);
    m_loadErrorText->setObjectName(QStringLiteral("loadErrorText"));
    // Error text is shown literally, so angle brackets in it are not read as markup.
    m_loadErrorText->setTextFormat(Qt::PlainText);
    column->addWidget(m_loadErrorText);
    auto* retry = new QPushButton(tr("Retry"), m_loadError);
    retry->setObjectName(QStringLiteral("retryLoad"));
    retry->setProperty("kfRole", QStringLiteral("filled"));
    retry->setCursor(Qt::PointingHandCursor);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(2);
    // The panel has the same stretch as the list, and only one of the two is shown at a time, so
    // it fills the space of the rows.
    bodyLayout()->addWidget(m_loadError, 1);
    m_loadError->hide();
    connect(retry, &QPushButton::clicked, this, [this] { track(load()); });
}

void ListScreenBase::showLoadError(std::exception_ptr error)
{
    m_loadErrorText->setText(tr("Could not load the list.\n%1").arg(errorText(error)));
    // This must be read before hide(), because a hidden widget loses its focus. Focus moves to
    // Retry only if the list had it, so a user typing in the search field is not interrupted.
    const bool hadFocus = m_list->hasFocus();
    m_list->hide();
    m_loadError->show();
    if (hadFocus)
        m_loadError->findChild<QPushButton*>()->setFocus(Qt::OtherFocusReason);
}

void ListScreenBase::showLoadSucceeded()
{
    // isHidden() reports an explicit hide(), whereas isVisible() would also be false while a
    // parent is not shown and would leave the error standing.
    if (m_loadError->isHidden())
        return;
    m_loadError->hide();
    m_list->show();
}
