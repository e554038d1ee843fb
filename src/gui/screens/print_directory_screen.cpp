/*
 * Lays out a centred column of output buttons with their settings, and turns each click into a
 * coroutine that reads the controls, calls a directory service and reports how it went. Print
 * formats and publishing options live in the controls themselves: they are loaded from the store
 * when built, written back on a change and read again when an output starts. A coroutine may
 * outlive the screen, so after a wait it touches the screen only once a QPointer has been checked.
 * The two office print-outs first run a dialog and borrow their paper from the whole directory's
 * format.
 */
#include "screens/print_directory_screen.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "platform/share_sheet.h"
#include "screens/centered_column.h"
#include "screens/office_print_dialogs.h"
#include "screens/print_format_row.h"
#include "screens/publish_options_panel.h"
#include "services/directory/birthday_list_service.h"
#include "services/directory/directory_html_service.h"
#include "services/directory/directory_pdf_service.h"
#include "services/directory/proof_sheet_service.h"
#include "state/app_state.h"
#include "state/proof_preferences.h"
#include "state/publish_preferences.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/clickable_card.h"
#include "widgets/divider.h"
#include "widgets/material_icon.h"
#include "widgets/message_bar.h"
#include "widgets/notice.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString generatingLabel(bool html)
{
    return html ? QStringLiteral("Generating web page\u2026") : QStringLiteral("Generating PDF\u2026");
}

} // namespace

// One row of the button tables. The tables fill it by position, so a field moved here has to move
// in both brace lists too. The two char pointers are read as Latin-1, unlike the texts, which are
// QStrings.
struct PrintDirectoryScreen::ButtonDef
{
    const char* objectName;
    std::optional<QColor> color;
    const char* icon;
    QString title;
    QString subtitle;
    Output output;
};

PrintDirectoryScreen::PrintDirectoryScreen(ScreenContext& context)
    : Screen(context, QStringLiteral("Print Directory"))
{
    setObjectName(QStringLiteral("printDirectoryScreen"));
    auto* page = new CenteredColumn(480, 24, body());
    bodyLayout()->addWidget(page);
    QVBoxLayout* column = page->column();

    // Every builder appends to the same column, so the order of these calls is the order on the
    // screen. They also create the widgets that showSettings() and showMode() use without a null
    // check, so they must run before the first refresh below.
    buildHeader(page, column);
    buildSampleNote(page, column);
    buildButtons({{"wholePdfButton", std::nullopt, "public", QStringLiteral("Whole Organization Directory"),
                      QStringLiteral("All members, sorted alphabetically by name"), Output::WholePdf},
                     {"regionwisePdfButton", Accent::deepOrange, "map", QStringLiteral("Regionwise Directory"),
                         QStringLiteral("Grouped by region, alphabetical within each \u2014 page break per region"),
                         Output::RegionwisePdf},
                     {"supplementPdfButton", Accent::blueGrey, "fiber_new", QStringLiteral("Supplement"),
                         QStringLiteral("Only the families new or changed since the last printed directory, and "
                                        "those removed"),
                         Output::SupplementPdf}},
        page, column);
    buildHtmlSection(page, column);
    buildOfficeSection(page, column);
    column->addStretch(1);

    connect(&context.state.settings(), &SettingsNotifier::changed, this, &PrintDirectoryScreen::showSettings);
    connect(&context.state.dbMode(), &DbModeNotifier::changed, this, &PrintDirectoryScreen::showMode);
    showSettings();
    showMode();
}

void PrintDirectoryScreen::buildHeader(QWidget* page, QVBoxLayout* column)
{
    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("printIcon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(icon);
    column->addSpacing(12);
    // The pixmap is drawn in the colour of the moment, so it has to be made anew when the theme
    // changes. The label is the receiver of that connection, which therefore ends with it and
    // never calls the lambda on a deleted icon.
    const auto paintIcon = [icon] {
        icon->setPixmap(MaterialIcon::pixmap(QStringLiteral("picture_as_pdf"), Theme::current().primary, 72));
    };
    paintIcon();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, icon, paintIcon);

    m_orgName = new QLabel(page);
    m_orgName->setObjectName(QStringLiteral("orgNameLabel"));
    m_orgName->setProperty("kfRole", QStringLiteral("headline"));
    m_orgName->setAlignment(Qt::AlignCenter);
    m_orgName->setWordWrap(true);
    // The name is free text from the settings; a name with angle brackets in it is shown letter by
    // letter instead of being taken for markup.
    m_orgName->setTextFormat(Qt::PlainText);
    m_orgName->setFont(Theme::font(20, QFont::Bold));
    column->addWidget(m_orgName);
    column->addSpacing(4);

    auto* lead = new QLabel(QStringLiteral("Generate the printable Kinfolio"), page);
    lead->setObjectName(QStringLiteral("leadLabel"));
    lead->setAlignment(Qt::AlignCenter);
    lead->setFont(Theme::font(FontSize::small));
    lead->setProperty("kfRole", QStringLiteral("secondary"));
    column->addWidget(lead);
    column->addSpacing(20);
}

void PrintDirectoryScreen::buildSampleNote(QWidget* page, QVBoxLayout* column)
{
    // The note and the gap under it come and go together with Sample mode.
    m_sampleNote = new QWidget(page);
    auto* noteBox = new QVBoxLayout(m_sampleNote);
    noteBox->setContentsMargins(0, 0, 0, 16);
    auto* note = new Notice(Notice::Tone::Sample, QStringLiteral("This preview uses fictitious demo data."),
        Notice::Shape::Box, m_sampleNote);
    note->setObjectName(QStringLiteral("sampleNote"));
    noteBox->addWidget(note);
    column->addWidget(m_sampleNote);
}

// Makes one card per definition and wires it to generate(). The trailing icon and the format row
// follow from def.output alone, so a new Output has to be added to the tests here as well as in
// generate(). WholePdf gets the PDF icon and a format row beneath, WholeHtml the html icon and no
// row.
void PrintDirectoryScreen::buildButtons(const QList<ButtonDef>& defs, QWidget* page, QVBoxLayout* column)
{
    for (const ButtonDef& def : defs) {
        auto* button = new ClickableCard(
            ClickableCard::Look::Filled, def.color, QString::fromLatin1(def.icon), def.title, def.subtitle, page);
        const bool html = def.output == Output::WholeHtml || def.output == Output::RegionwiseHtml;
        button->setTrailingIcon(html ? QStringLiteral("html") : QStringLiteral("picture_as_pdf"));
        button->setObjectName(QString::fromLatin1(def.objectName));
        // Copied out of def because the click comes long after the temporary list of definitions
        // is gone; a captured reference would dangle.
        const Output output = def.output;
        connect(button, &QAbstractButton::clicked, this, [this, output] { track(generate(output)); });
        disableWhileBusy(button);
        column->addWidget(button);
        column->addSpacing(10);
        if (output == Output::WholePdf || output == Output::RegionwisePdf || output == Output::SupplementPdf)
            buildPrintFormat(output, page, column);
    }
}

void PrintDirectoryScreen::buildHtmlSection(QWidget* page, QVBoxLayout* column)
{
    column->addSpacing(14);
    column->addWidget(labelledDivider(QStringLiteral("HTML (for website)"), QStringLiteral("htmlDivider"), page));
    column->addSpacing(16);
    auto* info = new Notice(Notice::Tone::Info,
        QStringLiteral("HTML output is a self-contained file \u2014 photos are embedded. Open in any browser or "
                       "upload directly to your website. Includes live search."),
        Notice::Shape::Box, page);
    info->setObjectName(QStringLiteral("htmlInfoBox"));
    column->addWidget(info);
    column->addSpacing(14);
    m_publishOptions = new PublishOptionsPanel(page);
    // Filled before the connection below is made, and setOptions() is silent anyway, so loading
    // the stored options does not write them back. The panel is needed by every output: even a PDF
    // run of generate() reads its options.
    m_publishOptions->setOptions(PublishPreferences::load(m_context.state.store()));
    connect(m_publishOptions, &PublishOptionsPanel::optionsChanged, this, [this] { rememberPublishOptions(); });
    disableWhileBusy(m_publishOptions);
    column->addWidget(m_publishOptions);
    column->addSpacing(14);
    buildButtons(
        {{"wholeHtmlButton", Accent::indigo, "web", QStringLiteral("Whole Organization (HTML)"),
             QStringLiteral("Self-contained HTML file with live search \u2014 ready to host on your website"),
             Output::WholeHtml},
            {"regionwiseHtmlButton", Accent::purple, "web", QStringLiteral("Regionwise Directory (HTML)"),
                QStringLiteral("Grouped by region with anchor links in TOC \u2014 ready to host on your website"),
                Output::RegionwiseHtml}},
        page, column);
}

void PrintDirectoryScreen::showSettings()
{
    m_orgName->setText(m_context.state.settings().current().orgName);
}

void PrintDirectoryScreen::showMode()
{
    // While the mode is still loading it reads as Sample, so the note shows until we know better.
    m_sampleNote->setVisible(m_context.state.dbMode().current() == DbMode::sample);
}

// Writes the publishing options after a change of a switch. The caller drops the task, so a
// failure has to be caught and shown here. The options are read from the panel before the wait,
// which fixes what is stored even if another switch is flipped meanwhile.
QCoro::Task<void> PrintDirectoryScreen::rememberPublishOptions()
{
    QPointer<PrintDirectoryScreen> self(this);
    ScreenContext& context = m_context;
    try {
        QCoro::Task<void> saving = PublishPreferences::save(context.state.store(), m_publishOptions->options());
        co_await saving;
    } catch (...) {
        if (self)
            context.messageBar.showError(errorText(std::current_exception()));
    }
}

namespace {

// The name of each PDF output in its preference keys and its controls.
QString printFormatName(PrintDirectoryScreen::Output output)
{
    // The default covers WholePdf and also the two HTML outputs, which have no print format of
    // their own. The names are part of stored preference keys: changing one would leave earlier
    // choices unread under the old key.
    switch (output) {
    case PrintDirectoryScreen::Output::RegionwisePdf:
        return QStringLiteral("regionwise");
    case PrintDirectoryScreen::Output::SupplementPdf:
        return QStringLiteral("supplement");
    default:
        return QStringLiteral("whole");
    }
}

} // namespace

// Adds the format row for one PDF output and records it in m_printFormats, where printFormat()
// looks it up. For RegionwisePdf the row is given the name "regionwisePdf", so its paper field
// becomes "regionwisePdfPaper", while its preferences go under plain "regionwise".
void PrintDirectoryScreen::buildPrintFormat(Output output, QWidget* page, QVBoxLayout* column)
{
    auto* row = new PrintFormatRow(printFormatName(output) + QStringLiteral("Pdf"), page);
    row->setFormat(PrintFormatPreferences::load(m_context.state.store(), printFormatName(output)));
    connect(row, &PrintFormatRow::formatChanged, this, [this, output] { rememberPrintFormat(output); });
    disableWhileBusy(row);
    m_printFormats.insert(int(output), row);
    column->addWidget(row);
    column->addSpacing(14);
}

// Reads the row's controls as they stand now. An output without a row, such as WholeHtml, finds a
// null pointer in the hash and gets a default format.
PdfPrintFormat PrintDirectoryScreen::printFormat(Output output) const
{
    const PrintFormatRow* row = m_printFormats.value(int(output));
    return row ? row->format() : PdfPrintFormat{};
}

// Stores the whole format of one output, not just the control that changed, because the signal
// carries no value and printFormat() reads all three controls.
QCoro::Task<void> PrintDirectoryScreen::rememberPrintFormat(Output output)
{
    QPointer<PrintDirectoryScreen> self(this);
    ScreenContext& context = m_context;
    try {
        QCoro::Task<void> saving
            = PrintFormatPreferences::save(context.state.store(), printFormatName(output), printFormat(output));
        co_await saving;
    } catch (...) {
        if (self)
            context.messageBar.showError(errorText(std::current_exception()));
    }
}

// Chooses the service by output: the three PDF outputs go through the share sheet and yield a
// glyph report, the two HTML outputs go through the file dialogs and yield the saved path.
// Whatever is thrown inside the try ends as one message, so a missing share sheet reads "Error
// generating PDF: No way to hand the document on is available on this system."
QCoro::Task<void> PrintDirectoryScreen::generate(Output output)
{
    // No wait lies between this test and the busy scope below, so two quick clicks cannot both get
    // past it.
    if (isBusy())
        co_return;
    const bool html = output == Output::WholeHtml || output == Output::RegionwiseHtml;
    PublishOptions options = m_publishOptions->options();
    std::optional<QString> passphrase;
    if (html) {
        // Done before the screen turns busy: a passphrase that is refused or not repeated
        // correctly is for the person to mend, so it is shown as information and nothing is
        // generated.
        try {
            passphrase = m_publishOptions->passphrase();
        } catch (const KinfolioError& e) {
            m_context.messageBar.showInfo(e.message());
            co_return;
        }
        // Kept in the fields (in memory only, never stored) for the next page while the screen is
        // open, so the regionwise page does not ask for it twice.
    }
    const BusyScope busyScope = busy(generatingLabel(html));

    // The person may leave the screen while the generation runs; it then goes on to its end, and
    // nothing of the screen is touched afterwards. The context outlives every screen.
    QPointer<PrintDirectoryScreen> self(this);
    ScreenContext& context = m_context;
    // The shared pointer keeps this database object alive to the end of the run, even if current()
    // gives out another one meanwhile.
    std::shared_ptr<AppDatabase> database = context.state.databases().current();
    QString orgName = context.state.settings().current().orgName;
    try {
        std::optional<QString> saved;
        if (output == Output::WholePdf || output == Output::RegionwisePdf || output == Output::SupplementPdf) {
            if (!context.platform.shareSheet)
                throw KinfolioError(QStringLiteral("No way to hand the document on is available on this system."));
            const DirectoryVariant variant
                = output == Output::RegionwisePdf ? DirectoryVariant::Regionwise : DirectoryVariant::WholeOrganization;
            // The task is held in a local, so it lives through the wait. printFormat() is read
            // here, before that wait, while the screen is still there.
            QCoro::Task<PdfGlyphReport> task = output == Output::SupplementPdf
                ? DirectoryPdfService::generateSupplement(
                    database, orgName, *context.platform.shareSheet, printFormat(output))
                : DirectoryPdfService::generate(
                    database, orgName, variant, *context.platform.shareSheet, printFormat(output));
            const PdfGlyphReport glyphs = co_await task;
            if (!glyphs.isEmpty() && self)
                context.messageBar.showInfo(QStringLiteral("The directory was made, but ") + glyphs.message());
        } else {
            if (!context.platform.fileDialogs)
                throw KinfolioError(QStringLiteral("No file dialog is available on this system."));
            QCoro::Task<std::optional<QString>> task = output == Output::WholeHtml
                ? DirectoryHtmlService::generateWholeOrganization(
                    database, orgName, *context.platform.fileDialogs, options, std::move(passphrase))
                : DirectoryHtmlService::generateRegionwise(
                    database, orgName, *context.platform.fileDialogs, options, std::move(passphrase));
            // A moved-from optional still counts as holding a value, so it is emptied explicitly
            // before the wait.
            passphrase.reset();
            saved = co_await task;
        }
        // Only the HTML branch sets saved, so a PDF run passes by here. An HTML service that
        // returns no path leads to no message at all.
        if (saved && self) {
            context.messageBar.showSuccess(QStringLiteral("Saved: ") + *saved);
            // The page opens in the default browser, as the PDF does in its viewer.
            if (context.platform.shareSheet) {
                // Runs inside the same try, so a failure to open the page is reported too, after
                // the success message has already been shown.
                QCoro::Task<void> offer = context.platform.shareSheet->offerToOpen(*saved);
                co_await offer;
            }
        }
    } catch (...) {
        // One text for all four outputs, HTML included.
        if (self)
            context.messageBar.showError(
                QStringLiteral("Error generating PDF: ") + errorText(std::current_exception()));
    }
}

// ---------------------------------------------------------------------------------------------------
// The office's own print-outs: proof sheets for the families and the birthday list.

void PrintDirectoryScreen::buildOfficeSection(QWidget* page, QVBoxLayout* column)
{
    column->addSpacing(14);
    column->addWidget(labelledDivider(QStringLiteral("For the office"), QStringLiteral("officeDivider"), page));
    column->addSpacing(16);
    // Each entry gives, by position, the object name, colour, icon, title, subtitle and click
    // action. The action is a function and not an Output because these print-outs ask a dialog
    // first and do not go through generate().
    const QList<std::tuple<const char*, QColor, const char*, QString, QString, std::function<void()>>> buttons{
        {"proofSheetsButton", Accent::blueGrey, "badge", QStringLiteral("Proof sheets"),
            QStringLiteral("One page per family with everything stored for it, to check and correct"),
            [this] { track(makeProofSheets()); }},
        {"birthdaysButton", Accent::brown, "cake", QStringLiteral("Birthdays"),
            QStringLiteral("The family members by month and day, for the newsletter"),
            [this] { track(makeBirthdayList()); }},
    };
    for (const auto& [name, color, icon, title, subtitle, action] : buttons) {
        auto* button
            = new ClickableCard(ClickableCard::Look::Filled, color, QString::fromLatin1(icon), title, subtitle, page);
        button->setTrailingIcon(QStringLiteral("picture_as_pdf"));
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QAbstractButton::clicked, this, action);
        disableWhileBusy(button);
        column->addWidget(button);
        column->addSpacing(10);
    }
}

// Runs in three stages: the dialog, the saving of the message, the making of the sheets. The busy
// scope starts only after the first, so what was tested before the dialog is tested again after
// it.
QCoro::Task<void> PrintDirectoryScreen::makeProofSheets()
{
    if (isBusy())
        co_return;
    QPointer<PrintDirectoryScreen> self(this);
    ScreenContext& context = m_context;
    QPointer<ProofSheetDialog> dialog = new ProofSheetDialog(
        this, ProofPreferences::load(context.state.store()), context.state.settings().current().dateFormat);
    QCoro::Task<int> asking = dialog->run();
    const int answer = co_await asking;
    const ProofMessage message = dialog ? dialog->message() : ProofMessage();
    if (dialog)
        dialog->deleteLater();
    // The pointer is tested first because isBusy() is a call on the screen. The busy test is
    // repeated because another output may have started while the dialog was open.
    if (!self || answer != ModalDialog::Accepted || isBusy())
        co_return;

    const BusyScope busyScope = busy(QStringLiteral("Generating proof sheets\u2026"));
    // On the paper the directory is printed on, as chosen under its button.
    const PdfPaper paper = printFormat(Output::WholePdf).paper;
    std::shared_ptr<AppDatabase> database = context.state.databases().current();
    try {
        // Saved before the sheets are made, so the wording is kept even if the making fails. A
        // failed save, on the other hand, ends the run with an error and no sheets.
        QCoro::Task<void> saving = ProofPreferences::save(context.state.store(), message);
        co_await saving;
        if (!context.platform.shareSheet)
            throw KinfolioError(QStringLiteral("No way to hand the document on is available on this system."));
        ProofSheetRequest request{
            context.state.settings().current().orgName, message, std::nullopt, std::nullopt, paper};
        QCoro::Task<PdfGlyphReport> task
            = ProofSheetService::generate(database, std::move(request), *context.platform.shareSheet);
        const PdfGlyphReport glyphs = co_await task;
        if (!glyphs.isEmpty() && self)
            context.messageBar.showInfo(QStringLiteral("The proof sheets were made, but ") + glyphs.message());
    } catch (...) {
        if (self)
            context.messageBar.showError(
                QStringLiteral("Error generating PDF: ") + errorText(std::current_exception()));
    }
}

// Follows the same course as makeProofSheets(), but gathers the answers in one request and does
// not store them.
QCoro::Task<void> PrintDirectoryScreen::makeBirthdayList()
{
    if (isBusy())
        co_return;
    QPointer<PrintDirectoryScreen> self(this);
    ScreenContext& context = m_context;
    QPointer<BirthdayListDialog> dialog = new BirthdayListDialog(this);
    QCoro::Task<int> asking = dialog->run();
    const int answer = co_await asking;
    BirthdayListRequest request;
    if (dialog) {
        request.month = dialog->month();
        request.withAge = dialog->withAge();
        dialog->deleteLater();
    }
    if (!self || answer != ModalDialog::Accepted || isBusy())
        co_return;

    const BusyScope busyScope = busy(QStringLiteral("Generating birthdays\u2026"));
    // What the web page leaves out, as the switches above show it.
    request.orgName = context.state.settings().current().orgName;
    request.publish = m_publishOptions->options();
    // On the paper, and in the print, of the directory as chosen under its button.
    request.paper = printFormat(Output::WholePdf).paper;
    // The booklet choice is not carried over: with Letter, booklet and large print set for the
    // whole directory, the list is asked for on Letter in large print only.
    request.largePrint = printFormat(Output::WholePdf).largePrint;
    std::shared_ptr<AppDatabase> database = context.state.databases().current();
    try {
        if (!context.platform.shareSheet)
            throw KinfolioError(QStringLiteral("No way to hand the document on is available on this system."));
        QCoro::Task<PdfGlyphReport> task
            = BirthdayListService::generate(database, std::move(request), *context.platform.shareSheet);
        const PdfGlyphReport glyphs = co_await task;
        if (!glyphs.isEmpty() && self)
            context.messageBar.showInfo(QStringLiteral("The list was made, but ") + glyphs.message());
    } catch (...) {
        if (self)
            context.messageBar.showError(
                QStringLiteral("Error generating PDF: ") + errorText(std::current_exception()));
    }
}
