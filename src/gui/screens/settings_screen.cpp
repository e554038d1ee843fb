/*
 * Builds the settings page as four groups of cards and runs what their controls ask for as
 * coroutines. Slots hand these to track(), while showSettings() and showMode() bring the widgets
 * in line with the stored state. The workbook jobs and the photo imports share the one busy flag
 * of the screen: it is raised for the length of a job, showMode() then disables the tiles, and the
 * checks on entry turn away a second job. The screen can be destroyed during a wait, so the
 * coroutines keep a QPointer to it and test that before they touch its members again.
 */
#include "screens/settings_screen.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "screens/centered_column.h"
#include "screens/navigator.h"
#include "screens/photo_import_result_dialog.h"
#include "screens/screen_factory.h"
#include "screens/settings_card.h"
#include "screens/settings_result_dialog.h"
#include "services/photos/photo_folder.h"
#include "services/photos/photo_import.h"
#include "services/workbook/excel_service.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/clickable_card.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/message_bar.h"
#include "widgets/modal_dialog.h"
#include "widgets/notice.h"
#include "widgets/text_field.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// The person's file dialogs, remembering the last file chosen to read: append and restore ask for
/// the workbook themselves, and its photos folder lies beside it.
class RememberingFileDialogs : public FileDialogs
{
public:
    // Only a reference is kept, so the wrapped dialogs must outlive this object. runExcel() makes
    // it a local of its coroutine, where it stays alive through the waits on the workbook service.
    explicit RememberingFileDialogs(FileDialogs& dialogs)
        : m_dialogs(dialogs)
    {
    }

    // The arguments come by value because a coroutine copies its parameters into its frame; a
    // reference could dangle once the call is suspended. Saving passes straight through and leaves
    // the remembered file alone.
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString proposedName, QStringList extensions) override
    {
        co_return co_await m_dialogs.saveFile(title, proposedName, extensions);
    }

    QCoro::Task<std::optional<QString>> openFile(QString title, QStringList extensions) override
    {
        // The answer is noted before it is returned, so the caller can read it as soon as the
        // service is done. A later call overwrites it, and an empty answer clears it.
        std::optional<QString> chosen = co_await m_dialogs.openFile(title, extensions);
        opened = chosen;
        co_return chosen;
    }

    std::optional<QString> opened;

private:
    FileDialogs& m_dialogs;
};

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("kfRole", QStringLiteral("sectionHeader"));
    label->setFont(Theme::font(FontSize::small, QFont::Bold));
    label->setContentsMargins(4, 0, 0, 0);
    return label;
}

// The word also begins the heading of the result dialog, as in "Append Completed". The export flag
// is tested first, so the second flag counts only when the first is false, and two false flags
// mean a restore.
QString excelLabel(bool exporting, bool appending)
{
    if (exporting)
        return QStringLiteral("Export");
    return appending ? QStringLiteral("Append") : QStringLiteral("Restore");
}

// Callers pass std::current_exception(), which is null outside a handler, so the call belongs
// inside a catch block.
QString errorMessage(const std::exception_ptr& error)
{
    return QStringLiteral("Error: ") + errorText(error);
}

} // namespace

UtilitySettingsScreen::UtilitySettingsScreen(ScreenContext& context)
    : Screen(context, QStringLiteral("Utility / Settings"))
{
    setObjectName(QStringLiteral("utilitySettingsScreen"));
    auto* page = new CenteredColumn(520, 16, body());
    bodyLayout()->addWidget(page);
    QVBoxLayout* column = page->column();
    column->setSpacing(8);
    buildOrganizationSection(page, column);
    column->addSpacing(12);
    buildDisplaySection(page, column);
    column->addSpacing(12);
    buildPhotoSection(page, column);
    column->addSpacing(12);
    buildBackupSection(page, column);
    column->addStretch(1);

    // The workbook rows follow the one busy state of the screen as well as the mode.
    connect(this, &Screen::busyChanged, this, &UtilitySettingsScreen::showMode);
    // Watching the settings and the mode here is also what loads them, if nothing did before.
    connect(&context.state.settings(), &SettingsNotifier::changed, this, &UtilitySettingsScreen::showSettings);
    connect(&context.state.dbMode(), &DbModeNotifier::changed, this, &UtilitySettingsScreen::showMode);
    // The signals cover later changes; these two calls show the values held right now. They come
    // after the four build functions because they use the widgets made there.
    showSettings();
    showMode();
}

UtilitySettingsScreen::~UtilitySettingsScreen()
{
    // The pointer is set when importPhotos() starts its work and cleared when the result arrives
    // or the import fails. If it is set here, the screen is going away with an import still under
    // way, and that work is told to stop.
    if (m_photoImport)
        m_photoImport->cancel();
}

void UtilitySettingsScreen::buildOrganizationSection(QWidget* page, QVBoxLayout* column)
{
    column->addWidget(sectionHeader(QStringLiteral("Organization"), page));
    auto* orgCard = new SettingsCard(page);
    auto* orgRow = new QWidget(orgCard);
    auto* orgLayout = new QHBoxLayout(orgRow);
    orgLayout->setContentsMargins(16, 10, 16, 6);
    orgLayout->setSpacing(12);
    m_orgName = FormFields::textField(QStringLiteral("orgNameField"), QStringLiteral("Organization Name"), orgRow);
    orgLayout->addWidget(m_orgName, 1, Qt::AlignTop);
    m_saveOrgName = new QPushButton(QStringLiteral("Save"), orgRow);
    m_saveOrgName->setObjectName(QStringLiteral("saveOrgNameButton"));
    m_saveOrgName->setProperty("kfRole", QStringLiteral("filled"));
    m_saveOrgName->setCursor(Qt::PointingHandCursor);
    // Level with the field's outlined box, which starts below the label that sits in its border.
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->addSpacing(10);
    buttonColumn->addWidget(m_saveOrgName);
    buttonColumn->addStretch(1);
    orgLayout->addLayout(buttonColumn);
    orgCard->addRow(orgRow);
    column->addWidget(orgCard);
    // The button and the field's own signal run the same coroutine. A slot cannot wait for it, so
    // track() does, and emits operationFinished() when it has ended.
    connect(m_saveOrgName, &QPushButton::clicked, this, [this] { track(saveOrgName()); });
    connect(m_orgName, &TextField::submitted, this, [this] { track(saveOrgName()); });
}

void UtilitySettingsScreen::buildDisplaySection(QWidget* page, QVBoxLayout* column)
{
    column->addWidget(sectionHeader(QStringLiteral("Display"), page));
    auto* displayCard = new SettingsCard(page);
    auto* darkTile = new ClickableCard(ClickableCard::Look::Row, std::nullopt, QString(), QStringLiteral("Dark Mode"),
        QStringLiteral("Switch between light and dark theme"), displayCard);
    darkTile->setObjectName(QStringLiteral("darkModeTile"));
    m_darkMode = new ToggleSwitch(darkTile);
    m_darkMode->setObjectName(QStringLiteral("darkModeSwitch"));
    m_darkMode->setAccessibleName(QStringLiteral("Dark Mode"));
    // The switch shows the stored value: it moves when the saved settings come back, not on the click.
    m_darkMode->setControlled(true);
    darkTile->setTrailing(m_darkMode);
    displayCard->addRow(darkTile);
    // The switch and the row around it ask for the same thing. The requested value is dropped
    // because the settings work out the new one themselves, and the switch follows once
    // showSettings() runs.
    connect(m_darkMode, &ToggleSwitch::toggleRequested, this, [this](bool) { track(toggleDarkMode()); });
    connect(darkTile, &ClickableCard::clicked, this, [this] { track(toggleDarkMode()); });

    m_dateFormatTile = new ClickableCard(
        ClickableCard::Look::Row, std::nullopt, QString(), QStringLiteral("Date Format"), QString(), displayCard);
    m_dateFormatTile->setObjectName(QStringLiteral("dateFormatTile"));
    // Only the drop-down inside this row does anything, so the row itself takes no clicks.
    m_dateFormatTile->setClickable(false);
    m_dateFormat = FormFields::dropDownField(QStringLiteral("dateFormatField"), QString(), m_dateFormatTile);
    m_dateFormat->comboBox()->setAccessibleName(QStringLiteral("Date Format"));
    // Each format is both the text shown and the data of its item. showSettings() selects the
    // stored format by that data, and the slot below reads it back by index.
    for (const QString& format : dateFormats())
        m_dateFormat->addItem(format, format);
    m_dateFormatTile->setTrailing(m_dateFormat);
    displayCard->addRow(m_dateFormatTile);
    column->addWidget(displayCard);
    connect(m_dateFormat, &DropDownField::activated, this,
        [this](int index) { track(setDateFormat(m_dateFormat->comboBox()->itemData(index).toString())); });
}

void UtilitySettingsScreen::buildPhotoSection(QWidget* page, QVBoxLayout* column)
{
    column->addWidget(sectionHeader(QStringLiteral("Photos"), page));
    auto* photoCard = new SettingsCard(page);
    m_importPhotos = new ClickableCard(ClickableCard::Look::Row, Accent::purple, QStringLiteral("photo_camera"),
        QStringLiteral("Import photos from a folder"),
        QStringLiteral("Each picture named after a member code (12.jpg) becomes that member's photo"), photoCard);
    m_importPhotos->setObjectName(QStringLiteral("importPhotosTile"));
    photoCard->addRow(m_importPhotos);
    column->addWidget(photoCard);
    connect(m_importPhotos, &ClickableCard::clicked, this, [this] { track(importPhotos()); });
}

void UtilitySettingsScreen::buildBackupSection(QWidget* page, QVBoxLayout* column)
{
    column->addWidget(sectionHeader(QStringLiteral("Data Backup (Excel)"), page));
    m_sampleNotice = new Notice(Notice::Tone::Sample,
        QStringLiteral("Excel operations are disabled in Sample Mode. Switch to Actual Mode on the Home screen to "
                       "manage your real data."),
        Notice::Shape::Box, page);
    m_sampleNotice->setObjectName(QStringLiteral("sampleNotice"));
    // Inset like the cards, whose edges sit inside the room kept for their shadow.
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(3, 0, 3, 0);
    noticeRow->addWidget(m_sampleNotice);
    column->addLayout(noticeRow);

    auto* backupCard = new SettingsCard(page);
    // A call adds its tile to the card at once, so the order of the calls is the order of the
    // rows. The row for backing up photos has a switch and no icon, so it is built by hand, and it
    // has to be added between the export and append calls to sit under the export tile.
    auto tile = [backupCard](const char* name, const QString& icon, const QColor& accent, const QString& title,
                    const QString& subtitle) {
        auto* t = new ClickableCard(ClickableCard::Look::Row, accent, icon, title, subtitle, backupCard);
        t->setObjectName(QString::fromLatin1(name));
        backupCard->addRow(t);
        return t;
    };
    m_export = tile("exportTile", QStringLiteral("download"), Accent::green, QStringLiteral("Export All Data"),
        QStringLiteral("Save Regions, Members, Families, Relationships to .xlsx (photos not included)"));
    auto* photosTile
        = new ClickableCard(ClickableCard::Look::Row, std::nullopt, QString(), QStringLiteral("Back up photos too"),
            QStringLiteral("Each member's photo as NAME-photos/CODE.jpg beside the workbook"), backupCard);
    photosTile->setObjectName(QStringLiteral("backupPhotosTile"));
    m_backupPhotos = new ToggleSwitch(photosTile);
    m_backupPhotos->setObjectName(QStringLiteral("backupPhotosSwitch"));
    m_backupPhotos->setAccessibleName(QStringLiteral("Back up photos too"));
    photosTile->setTrailing(m_backupPhotos);
    backupCard->addRow(photosTile);
    // The switch itself is the only holder of this choice: no slot here saves it, and runExcel()
    // reads it when an export starts. That is why a click on the row can flip it directly, unlike
    // the dark mode row, which has to wait for the settings.
    connect(photosTile, &ClickableCard::clicked, m_backupPhotos, &ToggleSwitch::toggle);
    m_append = tile("appendTile", QStringLiteral("add_to_photos"), Accent::blue, QStringLiteral("Append from Excel"),
        QStringLiteral("Add new records from a file — existing records skipped"));
    m_restore = tile("restoreTile", QStringLiteral("restore"), Accent::orange,
        QStringLiteral("Reset & Restore from Backup"), QStringLiteral("Wipe all data and replace with a backup file"));
    m_import
        = tile("importTile", QStringLiteral("table_chart"), Accent::purple, QStringLiteral("Import from a spreadsheet"),
            QStringLiteral("Bring in your own .xlsx, .ods or .csv: columns mapped, families matched, a preview first"));
    m_reset = tile("resetTile", QStringLiteral("delete_forever"), Accent::red, QStringLiteral("Reset All Data"),
        QStringLiteral("Permanently delete all data (double confirmation required)"));
    column->addWidget(backupCard);
    // About: the version the package and the command-line tool report too.
    column->addSpacing(12);
    // KINFOLIO_VERSION has to expand to a string literal, since the two texts are joined at
    // compile time; a number or a variable would not build.
    auto* about = new QLabel(QStringLiteral("Kinfolio " KINFOLIO_VERSION), page);
    about->setObjectName(QStringLiteral("aboutLine"));
    about->setProperty("kfRole", QStringLiteral("secondary"));
    about->setAlignment(Qt::AlignHCenter);
    column->addWidget(about);
    // Export and append start at once, while restore and reset, which delete data, go through
    // their questions first. The spreadsheet tile starts no coroutine here and so needs no
    // track(): it pushes a new screen.
    connect(m_export, &ClickableCard::clicked, this, [this] { track(runExcel(ExcelAction::exportAll)); });
    connect(m_append, &ClickableCard::clicked, this, [this] { track(runExcel(ExcelAction::append)); });
    connect(m_restore, &ClickableCard::clicked, this, [this] { track(confirmAndRestore()); });
    connect(m_reset, &ClickableCard::clicked, this, [this] { track(confirmAndReset()); });
    connect(m_import, &ClickableCard::clicked, this,
        [this] { m_context.navigator.push(ScreenFactory::importSpreadsheet(m_context)); });
}

// The strings go into the settings as they stand, so rewording one would leave a person who had
// chosen it without a matching entry in the drop-down. The static list is built once and keeps the
// returned reference valid after the call.
const QStringList& UtilitySettingsScreen::dateFormats()
{
    static const QStringList formats = {QStringLiteral("dd/MM/yyyy"), QStringLiteral("MM/dd/yyyy"),
        QStringLiteral("dd-MMM-yyyy"), QStringLiteral("yyyy-MM-dd")};
    return formats;
}

// Serves showMode(), which enables the workbook tiles by it, and the coroutines, which check it on
// entry. It is false inside a busy scope even in Actual Mode, so a coroutine must ask before it
// opens its own scope.
bool UtilitySettingsScreen::workbookEnabled() const
{
    // No mode value yet (still loading, or unreadable) counts as Sample: never offer to overwrite data
    // before it is known which database they are.
    return m_context.state.dbMode().current() == DbMode::actual && !isBusy();
}

// Runs once from the constructor and then at each change of the settings, those saved from this
// screen included. One copy is taken at the top, so the widgets all show the same state.
void UtilitySettingsScreen::showSettings()
{
    const AppSettings settings = m_context.state.settings().current();
    initFromSettings(settings);
    m_darkMode->setChecked(settings.darkMode);
    m_dateFormat->setCurrentData(settings.dateFormat);
    m_dateFormatTile->setSubtitle(QStringLiteral("Used for Date of Birth display: ") + settings.dateFormat);
}

void UtilitySettingsScreen::initFromSettings(const AppSettings& settings)
{
    // The field is filled once: later changes of the settings must not overwrite what is being typed.
    if (m_initialized)
        return;
    // Nothing clears this flag again, so from the second call on the method does nothing, even
    // after the person's own save.
    m_initialized = true;
    m_orgName->setText(settings.orgName);
}

// Called at the start, when the mode changes and when the busy state changes, so it works
// everything out from the current state. While no mode is known the comparison with actual fails:
// the notice shows and the workbook tiles are off. In Actual Mode with a job running the notice is
// hidden, yet the tiles are still off.
void UtilitySettingsScreen::showMode()
{
    m_sampleNotice->setVisible(m_context.state.dbMode().current() != DbMode::actual);
    const bool enabled = workbookEnabled();
    for (ClickableCard* tile : {m_export, m_append, m_restore, m_reset, m_import})
        tile->setEnabled(enabled);
    // Photos go to whichever database is in use, the sample one included.
    m_importPhotos->setEnabled(!isBusy());
}

QCoro::Task<void> UtilitySettingsScreen::saveOrgName()
{
    // Spaces around the name are dropped, so "  Oak Hall " is saved as "Oak Hall", and a field
    // holding nothing but spaces is refused like an empty one.
    const QString name = m_orgName->text().trimmed();
    if (name.isEmpty()) {
        m_context.messageBar.showInfo(
            QStringLiteral("Type the organization's name first: an empty name is not saved."));
        co_return;
    }
    QPointer<UtilitySettingsScreen> self(this);
    SettingsNotifier& settings = m_context.state.settings();
    try {
        // The copy is made from the settings as they are at this moment with a new name alone, so
        // saving it does not bring back an older date format or theme.
        co_await settings.save(settings.current().copyWith(name));
        if (self)
            m_context.messageBar.showSuccess(QStringLiteral("Organization name saved."));
    } catch (...) {
        // The name is not stored: say so rather than leave the person believing it is.
        if (self)
            m_context.messageBar.showError(errorMessage(std::current_exception()));
    }
}

// Success needs no step here: the change of the settings leads to showSettings(), which also
// renews the row's subtitle. Only a failure has to be handled, because the drop-down already shows
// the new choice while the settings still hold the old one.
QCoro::Task<void> UtilitySettingsScreen::setDateFormat(QString format)
{
    QPointer<UtilitySettingsScreen> self(this);
    SettingsNotifier& settings = m_context.state.settings();
    try {
        // Only the third argument carries a value; the empty ones stand for the fields to keep,
        // the name among them.
        co_await settings.save(settings.current().copyWith(std::nullopt, std::nullopt, format));
    } catch (...) {
        if (self) {
            showSettings(); // the drop-down goes back to the format still in force
            m_context.messageBar.showError(errorMessage(std::current_exception()));
        }
    }
}

// A failure needs no repair of the switch, unlike the drop-down in setDateFormat(): being
// controlled, it has not moved yet.
QCoro::Task<void> UtilitySettingsScreen::toggleDarkMode()
{
    QPointer<UtilitySettingsScreen> self(this);
    try {
        co_await m_context.state.settings().toggleDarkMode();
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorMessage(std::current_exception()));
    }
}

// Takes one workbook job from the choice of a file to its report. When the service gives back no
// path or no result, the job ends without a message. Failures inside the try block, a missing file
// dialog included, end in the one handler at the bottom.
QCoro::Task<void> UtilitySettingsScreen::runExcel(ExcelAction action)
{
    if (!workbookEnabled())
        co_return;
    QPointer<UtilitySettingsScreen> self(this);
    const QString label = excelLabel(action == ExcelAction::exportAll, action == ExcelAction::append);
    // From here on workbookEnabled() is false, so another job is turned away at its own check. As
    // a local object the scope covers the early returns and exceptions as well as the normal end.
    const BusyScope busyScope = busy();
    try {
        FileDialogs* dialogs = m_context.platform.fileDialogs;
        if (!dialogs)
            throw KinfolioError(QStringLiteral("No file dialog is available."));
        // The shared pointer keeps this database object alive through the waits, and the job stays
        // with it even if another one becomes current meanwhile.
        std::shared_ptr<AppDatabase> db = m_context.state.databases().current();
        if (action == ExcelAction::exportAll) {
            // Read before the file dialog opens, so the export follows the switch as it stood when
            // the job began.
            const bool withPhotos = m_backupPhotos->isChecked();
            const std::optional<QString> path = co_await ExcelService::exportAll(db, *dialogs);
            if (!self)
                co_return;
            // Photos wait until the workbook has a path, because the place of their folder is
            // derived from it. The message counts what was written: 1 gives "1 photo", 0 gives "0
            // photos".
            if (path && withPhotos) {
                QFuture<int> writing = PhotoFolder::write(db, *path);
                const int written = co_await writing;
                if (!self)
                    co_return;
                m_context.messageBar.showSuccess(
                    QStringLiteral("Saved to: %1 and %2 %3 to %4")
                        .arg(*path)
                        .arg(written)
                        .arg(written == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
                        .arg(PhotoFolder::besideWorkbook(*path)));
            } else if (path) {
                m_context.messageBar.showSuccess(QStringLiteral("Saved to: ") + *path);
            }
        } else {
            // Append and restore ask for the workbook through this wrapper. The path it notes is
            // needed further down, since the import result alone is not used to find the file.
            RememberingFileDialogs remembering(*dialogs);
            std::optional<ImportResult> result;
            if (action == ExcelAction::append)
                result = co_await ExcelService::appendFromExcel(db, remembering);
            else
                result = co_await ExcelService::resetAndRestore(db, remembering);
            if (!self)
                co_return;
            if (result) {
                // The overlay stays behind the dialog until it is closed.
                QPointer<ModalDialog> dialog = new SettingsResultDialog(this, label, *result);
                // The guarded pointer turns null if the dialog is destroyed during this wait, so
                // the check after it keeps a dead dialog from being used. A living one is left to
                // the event loop to delete.
                co_await dialog->run();
                if (dialog)
                    dialog->deleteLater();
                if (!self)
                    co_return;
                // Photos follow only when a file was chosen and the result is not the one for
                // missing sheets. This comes after the result dialog, so the two outcomes are
                // shown one after the other.
                if (remembering.opened && !ExcelService::isMissingSheetsResult(*result))
                    co_await importPhotosBeside(*remembering.opened);
            }
        }
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorMessage(std::current_exception()));
    }
}

QCoro::Task<void> UtilitySettingsScreen::confirmAndRestore()
{
    if (!workbookEnabled())
        co_return;
    QPointer<UtilitySettingsScreen> self(this);
    const QString title = QStringLiteral("Reset & Restore from Backup");
    const QString text = QStringLiteral(
        "This will WIPE all current data and replace it with the contents of the selected Excel backup file.\n\n"
        "Members whose codes are in the backup keep their photos; the photos of all other members are deleted "
        "with them.\n\nContinue?");
    const QString confirm = QStringLiteral("Select File & Restore");
    const bool consent = co_await ConfirmDialog::ask(this, title, text, confirm, true);
    if (!self || !consent)
        co_return;
    // No busy scope may be open at this point: runExcel() asks workbookEnabled() again, which is
    // false on a busy screen, and would return without restoring anything. The second check also
    // catches a change of mode made while the question was open.
    co_await runExcel(ExcelAction::restore);
}

// Both questions must be answered with yes before anything is deleted. A no to either one returns
// before the busy scope is opened and leaves the data untouched.
QCoro::Task<void> UtilitySettingsScreen::confirmAndReset()
{
    if (!workbookEnabled())
        co_return;
    QPointer<UtilitySettingsScreen> self(this);
    const QString firstTitle = QStringLiteral("Reset All Data");
    const QString firstText = QStringLiteral("This will permanently delete ALL Regions, Members, Member Families and "
                                             "Relationships from your Actual database.\n\nThis cannot be undone. Are "
                                             "you sure?");
    const QString firstConfirm = QStringLiteral("Reset All Data");
    // The wait stands first in the condition, so the screen is tested after the answer has come.
    // The next dialog is opened on this screen, which must still exist by then.
    if (!co_await ConfirmDialog::ask(this, firstTitle, firstText, firstConfirm, true) || !self)
        co_return;
    const QString secondTitle = QStringLiteral("Are you absolutely sure?");
    const QString secondText
        = QStringLiteral("Type confirmation: this is your last chance to cancel. All data will be wiped permanently.");
    const QString secondConfirm = QStringLiteral("Yes, Wipe Everything");
    if (!co_await ConfirmDialog::ask(this, secondTitle, secondText, secondConfirm, true) || !self)
        co_return;

    const BusyScope busyScope = busy();
    try {
        co_await ExcelService::resetAllData(m_context.state.databases().current());
        if (self)
            m_context.messageBar.showSuccess(QStringLiteral("All data has been reset."));
    } catch (...) {
        if (self)
            m_context.messageBar.showError(errorMessage(std::current_exception()));
    }
}

// The busy scope is opened before the folder picker, so a second click cannot bring up another
// picker. Choosing no folder ends the job without a message.
QCoro::Task<void> UtilitySettingsScreen::importPhotos()
{
    if (isBusy())
        co_return;
    QPointer<UtilitySettingsScreen> self(this);
    const QString label = QStringLiteral("Importing photos…");
    const BusyScope busyScope = busy(label);
    try {
        FileDialogs* dialogs = m_context.platform.fileDialogs;
        if (!dialogs)
            throw KinfolioError(QStringLiteral("No file dialog is available."));
        const std::optional<QString> folder
            = co_await dialogs->openFolder(QStringLiteral("Import photos from a folder"));
        if (!self)
            co_return;
        if (folder) {
            // Held in a member rather than a local, so that the destructor can reach the running
            // import and cancel it.
            m_photoImport = std::make_shared<PhotoImport>(m_context.state.databases().current(), *folder);
            // Entries are decided on a worker thread; the count reaches the overlay through the event loop.
            m_photoImport->setProgress([self, label](const PhotoImportEntry&, int done, int total) {
                // Widgets may be touched only on the GUI thread, so the worker just posts this
                // call. The application object receives it because the screen may be gone by then,
                // and the guarded pointer is looked at only when the call runs. With 3 of 12
                // entries done the overlay reads "Importing photos… 3 of 12".
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, label, done, total] {
                        // A posted call can arrive after the job has ended. Without the busy test
                        // it would raise the overlay again, with no scope left to take it down.
                        if (self && self->isBusy())
                            self->setBusy(true, QStringLiteral("%1 %2 of %3").arg(label).arg(done).arg(total));
                    },
                    Qt::QueuedConnection);
            });
            QFuture<PhotoImportResult> running = m_photoImport->start();
            const PhotoImportResult result = co_await running;
            if (!self)
                co_return;
            // The import is over, so the destructor has nothing to cancel while the dialog is
            // open. The next call puts the plain label back in place of the last count.
            m_photoImport.reset();
            setBusy(true, label);
            // The overlay stays behind the dialog until it is closed.
            QPointer<ModalDialog> dialog = new PhotoImportResultDialog(this, result);
            co_await dialog->run();
            if (dialog)
                dialog->deleteLater();
        }
    } catch (...) {
        if (self) {
            // The pointer is a member, so it is touched only while the screen exists. Left set
            // after a failure, it would make the destructor cancel an import that has already
            // ended.
            m_photoImport.reset();
            m_context.messageBar.showError(errorMessage(std::current_exception()));
        }
    }
}

// The last step of an append or a restore, skipped when no photos folder lies beside the workbook.
// The path comes by value, so the coroutine has its own copy across the waits. Nothing is caught
// here: an exception travels to runExcel(), which shows it.
QCoro::Task<void> UtilitySettingsScreen::importPhotosBeside(QString workbook)
{
    const std::optional<QString> folder = PhotoFolder::existingBeside(workbook);
    if (!folder)
        co_return;
    QPointer<UtilitySettingsScreen> self(this);
    const BusyScope busyScope = busy(QStringLiteral("Importing photos…"));
    // A local is enough here, as it lives in the coroutine's frame until the wait for its own
    // future is over. No progress callback is set, so the overlay keeps the plain label
    // throughout.
    PhotoImport photos(m_context.state.databases().current(), *folder);
    QFuture<PhotoImportResult> running = photos.start();
    const PhotoImportResult result = co_await running;
    if (!self)
        co_return;
    QPointer<ModalDialog> dialog = new PhotoImportResultDialog(this, result);
    co_await dialog->run();
    if (dialog)
        dialog->deleteLater();
}
