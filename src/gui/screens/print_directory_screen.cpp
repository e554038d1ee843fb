#include "screens/print_directory_screen.h"

#include "database/app_database.h"
#include "platform/file_dialogs.h"
#include "platform/share_sheet.h"
#include "screens/centered_column.h"
#include "screens/publish_options_panel.h"
#include "services/directory/directory_html_service.h"
#include "services/directory/directory_pdf_service.h"
#include "state/app_state.h"
#include "state/publish_preferences.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/material_icon.h"
#include "widgets/message_bar.h"
#include "widgets/nav_card.h"
#include "widgets/sample_banner.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int shadowMargin = 3;
constexpr int radius = 12;

// Material purple 600: the page's second HTML button, set apart from the indigo of the first.
const QColor s_purple(0x8E, 0x24, 0xAA);

QString generatingLabel()
{
    return QStringLiteral("Generating PDF\u2026");
}

} // namespace

/// One of the four generate buttons: a raised, rounded button in its own colour with white text: the
/// icon, the bold title above a lighter subtitle, and a small PDF icon at its right end.
class DirectoryButton : public QAbstractButton
{
public:
    DirectoryButton(std::optional<QColor> color, const QString& iconName, const QString& title, const QString& subtitle,
        QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(shadowMargin + 18, shadowMargin + 14, shadowMargin + 16, shadowMargin + 16);
        row->setSpacing(14);
        m_icon = new QLabel(this);
        m_icon->setPixmap(MaterialIcon::pixmap(iconName, Qt::white, 30));
        row->addWidget(m_icon, 0, Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setFont(Theme::font(FontSize::bodyLarge, QFont::Bold));
        titleLabel->setWordWrap(true);
        titleLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        auto* subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setFont(Theme::font(FontSize::small));
        subtitleLabel->setWordWrap(true);
        subtitleLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.82); background: transparent;"));
        texts->addWidget(titleLabel);
        texts->addWidget(subtitleLabel);
        row->addLayout(texts, 1);

        auto* trailing = new QLabel(this);
        trailing->setPixmap(MaterialIcon::pixmap(QStringLiteral("picture_as_pdf"), QColor(255, 255, 255, 220), 20));
        row->addWidget(trailing, 0, Qt::AlignVCenter);
        for (QLabel* label : {m_icon, titleLabel, subtitleLabel, trailing})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(280, 76)); }
    QSize minimumSizeHint() const override { return layout()->minimumSize().expandedTo(QSize(200, 76)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeColors& c = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin - 1, -shadowMargin, -shadowMargin - 1);
        // Disabled while a generation runs: the colour fades into the page, so the overlay's spinner
        // is the only thing that looks alive.
        QColor fill = color();
        if (!isEnabled())
            fill = blend(fill, c.background, 0.45);
        paintCard(p, card, radius, isEnabled() ? (isDown() ? 1 : 3) : 0, fill);
        const bool focusRing = hasFocus() && m_keyboardFocus;
        const double state = !isEnabled() ? 0.0 : isDown() ? 0.16 : underMouse() ? 0.08 : focusRing ? 0.12 : 0.0;
        if (state > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(255 * state)));
            p.drawRoundedRect(card, radius, radius);
        }
        if (focusRing) {
            p.setPen(QPen(c.dark ? Qt::white : c.onSurface, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(card.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        }
    }

    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QColor color() const
    {
        if (m_color)
            return *m_color;
        // The dark theme's primary is a light teal that white text cannot be read on; the button keeps
        // the teal of the light theme in both.
        return Theme::light().primary;
    }

    static QColor blend(const QColor& a, const QColor& b, double amountOfA)
    {
        return QColor::fromRgbF(float(a.redF() * amountOfA + b.redF() * (1 - amountOfA)),
            float(a.greenF() * amountOfA + b.greenF() * (1 - amountOfA)),
            float(a.blueF() * amountOfA + b.blueF() * (1 - amountOfA)));
    }

    std::optional<QColor> m_color;
    QLabel* m_icon = nullptr;
    bool m_keyboardFocus = false;
};

namespace {

/// The light-blue box that says what the HTML output is.
class InfoBox : public QFrame
{
public:
    InfoBox(const QString& text, QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("htmlInfoBox"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        m_icon = new QLabel(this);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_text = new QLabel(text, this);
        m_text->setObjectName(QStringLiteral("htmlInfoText"));
        m_text->setWordWrap(true);
        m_text->setFont(Theme::font(FontSize::small));
        row->addWidget(m_text, 1);
        restyle();
        connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { restyle(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::current().dark;
        p.setPen(QPen(dark ? Theme::withAlpha(Accent::blue, 0.55) : QColor(0x90, 0xCA, 0xF9), 1));
        p.setBrush(dark ? Theme::withAlpha(Accent::blue, 0.16) : QColor(0xE3, 0xF2, 0xFD));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    void restyle()
    {
        const bool dark = Theme::current().dark;
        const QColor accent = dark ? QColor(0x90, 0xCA, 0xF9) : QColor(0x15, 0x65, 0xC0);
        m_icon->setPixmap(MaterialIcon::pixmap(QStringLiteral("info"), accent, 22));
        m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg(Theme::css(dark ? QColor(0xD6, 0xE9, 0xFB) : QColor(0x0D, 0x47, 0xA1))));
    }

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

/// A divider line broken in the middle by a small bold grey label.
QWidget* labelledDivider(const QString& text, QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setObjectName(QStringLiteral("htmlDivider"));
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto line = [divider] {
        auto* l = new QFrame(divider);
        l->setFrameShape(QFrame::HLine);
        l->setProperty("kfRole", QStringLiteral("separator"));
        l->setFixedHeight(1);
        l->setStyleSheet(
            QStringLiteral("background: %1; border: none;").arg(Theme::css(Theme::current().outlineVariant)));
        return l;
    };
    auto* label = new QLabel(text, divider);
    label->setObjectName(QStringLiteral("htmlDividerLabel"));
    label->setFont(Theme::font(FontSize::small, QFont::Bold));
    label->setProperty("kfRole", QStringLiteral("secondary"));
    row->addWidget(line(), 1);
    row->addWidget(label);
    row->addWidget(line(), 1);
    return divider;
}

} // namespace

PrintDirectoryScreen::PrintDirectoryScreen(ScreenContext& context)
    : Screen(context, QStringLiteral("Print Directory"))
{
    setObjectName(QStringLiteral("printDirectoryScreen"));
    auto* page = new CenteredColumn(480, 24, body());
    bodyLayout()->addWidget(page);
    QVBoxLayout* column = page->column();

    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("printIcon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(icon);
    column->addSpacing(12);

    m_orgName = new QLabel(page);
    m_orgName->setObjectName(QStringLiteral("orgNameLabel"));
    m_orgName->setAlignment(Qt::AlignCenter);
    m_orgName->setWordWrap(true);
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

    // The note and the gap under it come and go together with Sample mode.
    m_sampleNote = new QWidget(page);
    auto* noteBox = new QVBoxLayout(m_sampleNote);
    noteBox->setContentsMargins(0, 0, 0, 16);
    auto* note = new SampleBanner(
        QStringLiteral("This preview uses fictitious demo data."), SampleBanner::Shape::Box, m_sampleNote);
    note->setObjectName(QStringLiteral("sampleNote"));
    noteBox->addWidget(note);
    column->addWidget(m_sampleNote);

    struct ButtonDef
    {
        const char* objectName;
        std::optional<QColor> color;
        const char* icon;
        QString title;
        QString subtitle;
        Output output;
    };
    const QList<ButtonDef> pdfButtons = {
        {"wholePdfButton", std::nullopt, "public", QStringLiteral("Whole Organization Directory"),
            QStringLiteral("All members, sorted alphabetically by name"), Output::WholePdf},
        {"regionwisePdfButton", Accent::deepOrange, "map", QStringLiteral("Regionwise Directory"),
            QStringLiteral("Grouped by region, alphabetical within each \u2014 page break per region"),
            Output::RegionwisePdf},
    };
    const QList<ButtonDef> htmlButtons = {
        {"wholeHtmlButton", Accent::indigo, "web", QStringLiteral("Whole Organization (HTML)"),
            QStringLiteral("Self-contained HTML file with live search \u2014 ready to host on your website"),
            Output::WholeHtml},
        {"regionwiseHtmlButton", s_purple, "web", QStringLiteral("Regionwise Directory (HTML)"),
            QStringLiteral("Grouped by region with anchor links in TOC \u2014 ready to host on your website"),
            Output::RegionwiseHtml},
    };
    auto addButtons = [this, page, column](const QList<ButtonDef>& defs) {
        for (const ButtonDef& s : defs) {
            auto* button = new DirectoryButton(s.color, QString::fromLatin1(s.icon), s.title, s.subtitle, page);
            button->setObjectName(QString::fromLatin1(s.objectName));
            const Output output = s.output;
            connect(button, &QAbstractButton::clicked, this, [this, output] { generate(output); });
            m_buttons.append(button);
            column->addWidget(button);
            column->addSpacing(10);
        }
    };
    addButtons(pdfButtons);
    column->addSpacing(14);
    column->addWidget(labelledDivider(QStringLiteral("HTML (for website)"), page));
    column->addSpacing(16);
    column->addWidget(new InfoBox(QStringLiteral("HTML output is a self-contained file \u2014 photos are embedded. "
                                                 "Open in any browser or upload directly to your website. Includes "
                                                 "live search."),
        page));
    column->addSpacing(14);
    m_publishOptions = new PublishOptionsPanel(page);
    m_publishOptions->setOptions(PublishPreferences::load(context.state.store()));
    connect(m_publishOptions, &PublishOptionsPanel::optionsChanged, this, [this] { rememberPublishOptions(); });
    column->addWidget(m_publishOptions);
    column->addSpacing(14);
    addButtons(htmlButtons);
    column->addStretch(1);

    auto refreshColours = [this, icon] {
        const QColor primary = Theme::current().primary;
        icon->setPixmap(MaterialIcon::pixmap(QStringLiteral("picture_as_pdf"), primary, 72));
        m_orgName->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(primary)));
    };
    refreshColours();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, refreshColours);

    connect(&context.state.settings(), &SettingsNotifier::changed, this, &PrintDirectoryScreen::showSettings);
    connect(&context.state.dbMode(), &DbModeNotifier::changed, this, &PrintDirectoryScreen::showMode);
    showSettings();
    showMode();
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

void PrintDirectoryScreen::setGenerating(bool generating)
{
    m_busy = generating;
    for (DirectoryButton* button : std::as_const(m_buttons))
        button->setEnabled(!generating);
    setBusy(generating, generatingLabel());
}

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

QCoro::Task<void> PrintDirectoryScreen::generate(Output output)
{
    if (m_busy)
        co_return;
    const bool html = output == Output::WholeHtml || output == Output::RegionwiseHtml;
    PublishOptions options = m_publishOptions->options();
    std::optional<QString> passphrase;
    if (html) {
        try {
            passphrase = m_publishOptions->passphrase();
        } catch (const KinfolioError& e) {
            m_context.messageBar.showInfo(e.message());
            co_return;
        }
        // Used once: the fields are emptied as the page is made, whatever becomes of it.
        m_publishOptions->clearPassphrase();
    }
    setGenerating(true);

    // The person may leave the screen while the generation runs; it then goes on to its end, and
    // nothing of the screen is touched afterwards. The context outlives every screen.
    QPointer<PrintDirectoryScreen> self(this);
    ScreenContext& context = m_context;
    std::shared_ptr<AppDatabase> database = context.state.databases().current();
    QString orgName = context.state.settings().current().orgName;
    try {
        std::optional<QString> saved;
        if (output == Output::WholePdf || output == Output::RegionwisePdf) {
            if (!context.platform.shareSheet)
                throw KinfolioError(QStringLiteral("No way to hand the document on is available on this system."));
            const DirectoryVariant variant
                = output == Output::WholePdf ? DirectoryVariant::WholeOrganization : DirectoryVariant::Regionwise;
            // Held in a local first: GCC 12 mishandles temporaries inside a co_await expression.
            QCoro::Task<void> task
                = DirectoryPdfService::generate(database, orgName, variant, *context.platform.shareSheet);
            co_await task;
        } else {
            if (!context.platform.fileDialogs)
                throw KinfolioError(QStringLiteral("No file dialog is available on this system."));
            QCoro::Task<std::optional<QString>> task = output == Output::WholeHtml
                ? DirectoryHtmlService::generateWholeOrganization(
                    database, orgName, *context.platform.fileDialogs, options, std::move(passphrase))
                : DirectoryHtmlService::generateRegionwise(
                    database, orgName, *context.platform.fileDialogs, options, std::move(passphrase));
            passphrase.reset();
            saved = co_await task;
        }
        if (saved && self)
            context.messageBar.showSuccess(QStringLiteral("Saved: ") + *saved);
    } catch (...) {
        // One text for all four outputs, HTML included.
        if (self)
            context.messageBar.showError(
                QStringLiteral("Error generating PDF: ") + errorText(std::current_exception()));
    }
    if (self)
        setGenerating(false);
}
