// kinfolio-screenshots OUTDIR: renders every screen, light and dark, to OUTDIR/<screen>-<theme>.png
// offscreen, on the sample organisation. Add a screen with one line in the table below.

#include "kinfolio_app.h"
#include "platform/in_memory_preference_store.h"
#include "screens/data_management_screen.h"
#include "screens/navigator.h"
#include "screens/screen_factory.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "tools/member_screenshot.h"
#include "widgets/avatar.h"
#include "widgets/drop_down_field.h"
#include "widgets/message_bar.h"
#include "widgets/modal_dialog.h"
#include "widgets/notice.h"
#include "widgets/record_list.h"
#include "widgets/search_field.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

// Every widget of the kit on one page, to check the kit's look in both themes.
Screen* widgetGallery(ScreenContext& context)
{
    // The widgets are created without a parent and handed to a layout, which makes them children
    // of the widget it is installed on, so the screen ends up owning the whole page.
    auto* screen = new Screen(context, QStringLiteral("Widget kit"));
    screen->addAction(QStringLiteral("add"), QStringLiteral("Add"));
    screen->bodyLayout()->addWidget(new Notice(Notice::Tone::Sample, Notice::sampleModeText(), Notice::Shape::Banner));
    auto* search = new SearchField(QStringLiteral("Search by name or code…"));
    search->setText(QStringLiteral("an"));
    auto* searchRow = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 12, 16, 4);
    searchLayout->addWidget(search);
    screen->bodyLayout()->addWidget(searchRow);

    // This layout is not on any widget yet, so the list and the form get their parent only when
    // addLayout() puts it into the body layout further down. The same goes for the row of switches
    // and buttons.
    auto* split = new QHBoxLayout;
    split->setContentsMargins(0, 0, 0, 0);
    auto* list = new RecordListView;
    QList<RecordListItem> items;
    items.append({1, QStringLiteral("North Zone"), QStringLiteral("Code: NZ"), QStringLiteral("NZ")});
    items.append(
        {2, QStringLiteral("Thomas Mathew"), QStringLiteral("Code: 101 · North Zone\n+91 98470 12345"), {}, true});
    items.append({3, QStringLiteral("A very long name that does not fit in the row and must be elided neatly"),
        QStringLiteral("Code: 102"), {}, true});
    list->setItems(items);
    list->setActions({{QStringLiteral("edit"), QStringLiteral("edit"), Accent::blue, QStringLiteral("Edit")},
        {QStringLiteral("delete"), QStringLiteral("delete"), Accent::red, QStringLiteral("Delete")}});
    split->addWidget(list, 1);

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 12, 16, 12);
    formLayout->setSpacing(12);
    // From here on each field shows one state: filled with a length limit and a note, empty with a
    // hint, read-only, disabled, and in error.
    auto* name = new TextField(QStringLiteral("Member Name"));
    name->setText(QStringLiteral("Thomas Mathew"));
    name->setMaxLength(60);
    name->setNote(QStringLiteral("As it should appear in the directory"));
    formLayout->addWidget(name);
    auto* empty = new TextField(QStringLiteral("Phone"));
    empty->setHint(QStringLiteral("+91 …"));
    formLayout->addWidget(empty);
    auto* readOnly = new TextField(QStringLiteral("Member Code (read-only)"));
    readOnly->setText(QStringLiteral("101"));
    readOnly->setReadOnly(true);
    formLayout->addWidget(readOnly);
    auto* disabled = new TextField(QStringLiteral("Disabled"));
    disabled->setText(QStringLiteral("Not editable"));
    disabled->setEnabled(false);
    formLayout->addWidget(disabled);
    auto* error = new TextField(QStringLiteral("Region Code"));
    error->setErrorText(QStringLiteral("Region Code is required"));
    formLayout->addWidget(error);
    auto* drop = new DropDownField(QStringLiteral("Region"));
    drop->addItem(QStringLiteral("North Zone (NZ)"));
    formLayout->addWidget(drop);
    auto* row = new QHBoxLayout;
    auto* toggleOn = new ToggleSwitch;
    toggleOn->setChecked(true);
    row->addWidget(new ToggleSwitch);
    row->addWidget(toggleOn);
    row->addWidget(new Avatar(48));
    row->addStretch(1);
    auto* filled = new QPushButton(QStringLiteral("Save"));
    filled->setProperty("kfRole", QStringLiteral("filled"));
    auto* destructive = new QPushButton(QStringLiteral("Delete"));
    destructive->setProperty("kfRole", QStringLiteral("destructive"));
    row->addWidget(new QPushButton(QStringLiteral("Cancel")));
    row->addWidget(filled);
    row->addWidget(destructive);
    formLayout->addLayout(row);
    formLayout->addWidget(new Notice(
        Notice::Tone::Sample, QStringLiteral("Excel operations are disabled in Sample Mode."), Notice::Shape::Box));
    formLayout->addWidget(
        new Notice(Notice::Tone::Info, QStringLiteral("HTML output is a self-contained file."), Notice::Shape::Box));
    formLayout->addWidget(new Notice(Notice::Tone::Warning,
        QStringLiteral("Add at least one Member first before adding Family Members."), Notice::Shape::Box));
    formLayout->addStretch(1);
    split->addWidget(form, 1);
    screen->bodyLayout()->addLayout(split, 1);
    // Runs when events are next processed, after this function has returned the finished screen.
    // With the screen as context object the call is dropped if the screen is destroyed first, so
    // the captured pointer can't dangle.
    QTimer::singleShot(
        0, screen, [screen] { screen->context().messageBar.showSuccess(QStringLiteral("Exported 42 rows.")); });
    return screen;
}

// Combines three states in one picture: a list without rows, the busy layer with its label, and an
// error in the message bar. The last two are set from a zero timer, so they come after the screen
// has been handed back to the caller.
Screen* emptyListWithBusyOverlay(ScreenContext& context)
{
    auto* screen = new Screen(context, QStringLiteral("Busy overlay"));
    auto* list = new RecordListView;
    list->setEmptyText(QStringLiteral("No regions yet. Click Add to create one."));
    screen->bodyLayout()->addWidget(list);
    QTimer::singleShot(0, screen, [screen] {
        screen->setBusy(true, QStringLiteral("Generating PDF…"));
        screen->context().messageBar.showError(QStringLiteral("Error generating PDF: the disk is full"));
    });
    return screen;
}

// The question is asked from a zero timer, since a direct call here would come before render() has
// pushed the screen into the window. The result of ask() is not used: the dialog is only there to
// be photographed.
Screen* confirmDialog(ScreenContext& context)
{
    auto* screen = ScreenFactory::dataManagement(context);
    QTimer::singleShot(0, screen, [screen] {
        ConfirmDialog::ask(screen, QStringLiteral("Delete Region"),
            QStringLiteral("Delete \"North Zone (NZ)\"?\n\nMembers assigned to this region will keep the "
                           "region code, but it will no longer resolve to a name."),
            QStringLiteral("Delete"), true);
    });
    return screen;
}

Screen* savedDialog(ScreenContext& context)
{
    auto* screen = ScreenFactory::printDirectory(context);
    QTimer::singleShot(0, screen, [screen] {
        ConfirmDialog::ask(screen, QStringLiteral("Saved"),
            QStringLiteral("WholeOrganizationDirectory_20261215.pdf was saved to /home/office/Documents."),
            QStringLiteral("Open"), false, QStringLiteral("Close"));
    });
    return screen;
}

// Presses the button named `name` once the screen has loaded (and its mode is known).
Screen* pressSoon(Screen* screen, const QString& name, int ms = 400)
{
    // The button is looked up when the timer fires, not now, so it may be created while the screen
    // loads. `name` is captured by value because the caller's string can be gone by then. A screen
    // without such a button is left as it is.
    QTimer::singleShot(ms, screen, [screen, name] {
        if (auto* button = screen->findChild<QAbstractButton*>(name))
            button->click();
    });
    return screen;
}

// A list screen's add form with a name typed in, then Escape: the question before discarding.
Screen* discardPrompt(Screen* screen)
{
    // The two timers form a sequence: the button is clicked at 400 ms, the form is filled at 600
    // ms, and render() takes the picture after 700 ms. Changing one delay means checking the
    // others.
    pressSoon(screen, QStringLiteral("addButton"));
    QTimer::singleShot(600, screen, [screen] {
        ModalDialog* form = ModalDialog::topOpen(screen);
        if (!form)
            return;
        // The form has to differ from its initial state before requestClose(), or there would be
        // nothing to discard. findChild() returns a single match, so one field is filled however
        // many the form holds.
        if (auto* field = form->findChild<TextField*>())
            field->setText(QStringLiteral("West & Hills"));
        form->requestClose();
    });
    return screen;
}

// An error shown while a form is open: the bar stays above the dialog and its scrim.
Screen* errorOverForm(Screen* screen)
{
    pressSoon(screen, QStringLiteral("addButton"));
    QTimer::singleShot(600, screen, [screen] {
        screen->context().messageBar.showError(
            QStringLiteral("Not saved. The database refused the change: the disk is full."));
    });
    return screen;
}

struct Shot
{
    // Both the start of the file name and the word that selects the screen on the command line, so
    // it has to be unique: a duplicate would overwrite the other entry's files.
    const char* name;
    DbMode mode;
    std::function<Screen*(ScreenContext&)> make; ///< null: the home screen itself
};

// A list screen with its add form open, once its rows have loaded.
Screen* pressAddSoon(Screen* screen)
{
    QTimer::singleShot(400, screen, [screen] {
        if (auto* add = screen->findChild<QAbstractButton*>(QStringLiteral("addButton")))
            add->click();
    });
    return screen;
}

const QList<Shot>& shots()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Pictures are taken in this order. Plain factory functions are listed by address; a
    // lambda wraps those that need a step after the screen is made.
    static const QList<Shot> table = {
        {"home", DbMode::sample, nullptr},
        {"home-actual", DbMode::actual, nullptr},
        {"data-management", DbMode::sample, &ScreenFactory::dataManagement},
        {"data-management-actual", DbMode::actual, &ScreenFactory::dataManagement},
        {"regions", DbMode::sample, &ScreenFactory::regions},
        {"relationships", DbMode::sample, &ScreenFactory::relationships},
        {"members", DbMode::sample, &ScreenFactory::members},
        {"members-photos", DbMode::sample, &membersScreenWithPhotos},
        {"member-families", DbMode::sample, &ScreenFactory::memberFamilies},
        {"regions-empty", DbMode::actual, &ScreenFactory::regions},
        {"regions-form", DbMode::sample, [](ScreenContext& c) { return pressAddSoon(ScreenFactory::regions(c)); }},
        {"member-families-empty", DbMode::actual, &ScreenFactory::memberFamilies},
        {"member-families-form", DbMode::sample,
            [](ScreenContext& c) { return pressAddSoon(ScreenFactory::memberFamilies(c)); }},
        {"print-directory", DbMode::sample, &ScreenFactory::printDirectory},
        {"print-directory-actual", DbMode::actual, &ScreenFactory::printDirectory},
        {"utility-settings", DbMode::sample, &ScreenFactory::utilitySettings},
        {"utility-settings-actual", DbMode::actual, &ScreenFactory::utilitySettings},
        {"members-form", DbMode::sample, [](ScreenContext& c) { return pressAddSoon(ScreenFactory::members(c)); }},
        {"placeholder-prompt", DbMode::sample,
            [](ScreenContext& c) { return pressSoon(ScreenFactory::members(c), QStringLiteral("placeholderButton")); }},
        {"reset-all-data-prompt", DbMode::actual,
            [](ScreenContext& c) { return pressSoon(ScreenFactory::utilitySettings(c), QStringLiteral("resetTile")); }},
        {"reset-restore-prompt", DbMode::actual,
            [](ScreenContext& c) {
                return pressSoon(ScreenFactory::utilitySettings(c), QStringLiteral("restoreTile"));
            }},
        {"saved-dialog", DbMode::sample, &savedDialog},
        {"confirm-delete", DbMode::sample, &confirmDialog},
        {"busy-overlay", DbMode::sample, &emptyListWithBusyOverlay},
        {"widget-kit", DbMode::sample, &widgetGallery},
        {"discard-prompt", DbMode::sample, [](ScreenContext& c) { return discardPrompt(ScreenFactory::regions(c)); }},
        {"error-over-form", DbMode::sample, [](ScreenContext& c) { return errorOverForm(ScreenFactory::regions(c)); }},
    };
    return table;
}

// Screens load their rows asynchronously; give them time to settle before the picture.
void settle(int ms)
{
    // processEvents() returns early when nothing is pending, so the loop keeps polling until the
    // time is up; the 20 ms cap lets the deadline be checked during a flood of events.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Takes one picture in one theme and returns whether the file was written. Each call has its own
// data directory, preferences, state and window, so rows changed for one shot can't show up in
// another.
bool render(const Shot& shot, bool dark, const QDir& out, const QSize& size)
{
    // Declared first, so destroyed last: the directory is removed only after the window and the
    // state that use the database path in it are gone.
    QTemporaryDir dataDir;
    auto store = std::make_unique<InMemoryPreferenceStore>();
    // The settings go in before the store is moved into AppState; afterwards `store` is null.
    store->setBool(QStringLiteral("dark_mode"), dark);
    store->setString(QStringLiteral("db_mode"), dbModeName(shot.mode));
    const QString dbPath = dataDir.filePath(QStringLiteral("kinfolio.db"));
    AppState state(std::move(store), [dbPath] { return dbPath; });
    KinfolioApp window(state, Platform{});
    window.setThemeAnimation(false);
    window.resize(size);
    window.show();
    if (shot.make)
        window.navigator().push(shot.make(window.context()));
    // The offscreen platform puts the pointer near the top-left corner, over the back arrow; park it
    // in the empty bottom-right corner so no control shows a hover state.
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 2, window.height() - 2)));
    // Has to outlast the timers started by `make`, the latest of which is set to 600 ms; that
    // leaves about 100 ms for a dialog to be laid out and painted.
    settle(700);
    const QString file
        = out.filePath(QStringLiteral("%1-%2.png")
                           .arg(QLatin1String(shot.name), dark ? QStringLiteral("dark") : QStringLiteral("light")));
    const bool ok = window.grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    window.close();
    settle(50);
    return ok;
}

} // namespace

// Exit code 0 means that no picture failed, 1 that the directory or at least one picture could not
// be written, 2 a usage error.
int main(int argc, char* argv[])
{
    // QApplication picks its platform plugin on construction, so the variable has to be set
    // before. A value from the environment wins, which lets the tool run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kinfolio"));
    QApplication::setApplicationName(QStringLiteral("Kinfolio"));
    // A fixed default locale keeps dates and numbers that follow it the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: kinfolio-screenshots OUTDIR [WIDTHxHEIGHT] [SCREEN...]\n");
        return 2;
    }
    QDir out(args.at(1));
    // Creates the directory itself with any missing parents, and succeeds if it already exists.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QSize size(900, 760);
    QStringList only;
    for (const QString& arg : args.mid(2)) {
        // 1280x800 splits into two positive numbers and becomes the size; "regions" has no x and
        // is kept as a screen name. Something like 0x600 fails the check and also counts as a
        // name. If several sizes are given, the last one wins.
        const QStringList wh = arg.split(QLatin1Char('x'));
        if (wh.size() == 2 && wh.at(0).toInt() > 0 && wh.at(1).toInt() > 0)
            size = QSize(wh.at(0).toInt(), wh.at(1).toInt());
        else
            only.append(arg);
    }
    int failures = 0;
    for (const Shot& shot : shots()) {
        if (!only.isEmpty() && !only.contains(QLatin1String(shot.name)))
            continue;
        // A failed picture is counted and the run goes on, so one bad file doesn't cost the rest.
        for (bool dark : {false, true})
            failures += render(shot, dark, out, size) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
