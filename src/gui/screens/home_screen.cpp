/*
 * Builds the start page from a header, a card for the database mode and three navigation cards,
 * and keeps the first two in step with the application state. Settings and mode travel one way: a
 * notifier signals a change, and showSettings() or showMode() reads the current value and writes
 * it to the widgets. A request from the mode switch runs the other way, through switchMode(),
 * which asks for confirmation and then has the notifier store the mode. That work is a coroutine,
 * so the screen may be destroyed while it waits, and it checks for this after each wait.
 */
#include "screens/home_screen.h"

#include "screens/centered_column.h"
#include "screens/navigator.h"
#include "screens/screen_factory.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/clickable_card.h"
#include "widgets/material_icon.h"
#include "widgets/message_bar.h"
#include "widgets/modal_dialog.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

/// The card that shows the database mode: amber in Sample mode, tinted with the primary colour in
/// Actual mode, with the mode switch at the right of its title.
class ModeCard : public QFrame
{
public:
    explicit ModeCard(QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("modeCard"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(28, 28);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("modeTitle"));
        m_title->setFont(Theme::font(FontSize::bodyLarge, QFont::Bold));
        m_title->setWordWrap(true);
        titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
        m_switch = new ToggleSwitch(this);
        m_switch->setObjectName(QStringLiteral("modeSwitch"));
        // The card relies on display() to set the position; a click merely reaches the screen as
        // toggleRequested.
        m_switch->setControlled(true);
        m_switch->setAccessibleName(QStringLiteral("Actual Mode"));
        titleRow->addWidget(m_switch, 0, Qt::AlignVCenter);
        column->addLayout(titleRow);
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("modeText"));
        m_text->setFont(Theme::font(FontSize::small));
        m_text->setWordWrap(true);
        column->addWidget(m_text);
        row->addLayout(column, 1);
        // The icon pixmap and the label style sheets have their colours baked in, so a theme
        // change has to run display() again with the mode last shown.
        connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { display(m_mode); });
    }

    ToggleSwitch* toggle() const { return m_switch; }

    // Stores the mode first, because backgroundColor() and paintEvent() read m_mode when the card
    // is next painted.
    void display(DbMode mode)
    {
        m_mode = mode;
        const ThemeColors& c = Theme::current();
        const bool sample = mode == DbMode::sample;
        m_title->setText(
            sample ? QStringLiteral("Sample Mode — Demo Data") : QStringLiteral("Actual Mode — Your Data"));
        m_text->setText(sample ? QStringLiteral("Explore with fictitious sample data. Changes are not saved and reset "
                                                "every session.")
                               : QStringLiteral("Working with your real, saved data."));
        // Colours the icon alone. In Actual mode the two labels take the ordinary surface text
        // colours, while in Sample mode all three are amber.
        const QColor accent = sample ? c.amberText : c.primary;
        m_icon->setPixmap(
            MaterialIcon::pixmap(sample ? QStringLiteral("science") : QStringLiteral("lock"), accent, 28));
        m_title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(sample ? c.amberText : c.onSurface)));
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(sample ? c.amberText : c.onSurfaceVariant)));
        // Checked stands for Actual mode, the same reading that switchMode() gives to its
        // argument.
        m_switch->setChecked(!sample);
        // Border and fill are drawn by paintEvent() and not by a style sheet, so changing the
        // labels would not be enough to refresh them.
        update();
    }

    DbMode mode() const { return m_mode; }
    // The fill that paintEvent() uses. In Actual mode it is the primary colour at 8 % opacity, so
    // what lies behind the card shows through.
    QColor backgroundColor() const
    {
        const ThemeColors& c = Theme::current();
        return m_mode == DbMode::sample ? c.amberBackground : Theme::withAlpha(c.primary, 0.08);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeColors& c = Theme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor border = m_mode == DbMode::sample ? c.amberBorder : Theme::withAlpha(c.primary, 0.40);
        p.setPen(QPen(border, 1));
        p.setBrush(backgroundColor());
        // A pen one pixel wide is centred on its path, so the path is moved in by half a pixel. On
        // a card 400 by 80 it runs from 0.5 to 399.5 and from 0.5 to 79.5, which keeps the whole
        // stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    // Matches the state drawn if a theme change or a paint comes before the first display().
    DbMode m_mode = DbMode::sample;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    ToggleSwitch* m_switch = nullptr;
};

HomeScreen::HomeScreen(ScreenContext& context)
    : Screen(context, QString())
{
    setObjectName(QStringLiteral("homeScreen"));
    auto* page = new CenteredColumn(480, 24, body());
    bodyLayout()->addWidget(page);
    QVBoxLayout* column = page->column();
    buildHeader(page, column);

    m_modeCard = new ModeCard(page);
    m_switch = m_modeCard->toggle();
    // The signal carries the requested position; switchMode() decides whether it comes about.
    connect(m_switch, &ToggleSwitch::toggleRequested, this, [this](bool on) { track(switchMode(on)); });
    column->addWidget(m_modeCard);
    column->addSpacing(24);

    buildNavCards(page, column);
    column->addStretch(1);

    // Watching the mode here is what first loads it.
    connect(&context.state.settings(), &SettingsNotifier::changed, this, &HomeScreen::showSettings);
    connect(&context.state.dbMode(), &DbModeNotifier::changed, this, &HomeScreen::showMode);
    // Both connections are made before the first read, so a change published during these calls
    // still reaches the screen.
    showSettings();
    showMode();
}

void HomeScreen::buildHeader(QWidget* page, QVBoxLayout* column)
{
    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("homeIcon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addSpacing(8);
    column->addWidget(icon);
    column->addSpacing(8);
    // Captures the label pointer by value, since the lambda stays in use as a theme handler after
    // buildHeader() has returned.
    const auto paintIcon
        = [icon] { icon->setPixmap(MaterialIcon::pixmap(QStringLiteral("group"), Theme::current().primary, 64)); };
    paintIcon();
    // With the label as context object, Qt drops the connection when the label is destroyed, so
    // the captured pointer is not used after that.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, icon, paintIcon);

    auto* product = new QLabel(QStringLiteral("Kinfolio"), page);
    product->setObjectName(QStringLiteral("productName"));
    product->setProperty("kfRole", QStringLiteral("headline"));
    product->setAlignment(Qt::AlignCenter);
    product->setFont(Theme::font(22, QFont::Bold));
    column->addWidget(product);
    column->addSpacing(4);

    m_orgName = new QLabel(page);
    m_orgName->setObjectName(QStringLiteral("orgNameLabel"));
    m_orgName->setAlignment(Qt::AlignCenter);
    m_orgName->setWordWrap(true);
    // The name comes from the settings, so it is shown literally: a name containing "<b>" keeps
    // those characters instead of turning bold.
    m_orgName->setTextFormat(Qt::PlainText);
    m_orgName->setFont(Theme::font(FontSize::bodyMedium));
    m_orgName->setProperty("kfRole", QStringLiteral("secondary"));
    column->addWidget(m_orgName);
    column->addSpacing(24);
}

void HomeScreen::buildNavCards(QWidget* page, QVBoxLayout* column)
{
    auto& nav = m_context.navigator;
    // Points to the context, not to this screen. The handlers keep it, together with a reference
    // to the navigator, so both must outlive the cards.
    auto* self = &m_context;
    column->addWidget(ClickableCard::navigation(
        std::nullopt, QStringLiteral("table_chart"), QStringLiteral("Data Management"),
        QStringLiteral("Regions, Members, Member Families, Relationships"),
        [&nav, self] { nav.push(ScreenFactory::dataManagement(*self)); }, page));
    column->addSpacing(12);
    column->addWidget(ClickableCard::navigation(
        Accent::deepOrange, QStringLiteral("picture_as_pdf"), QStringLiteral("Print Directory"),
        QStringLiteral("Generate Whole Organization or Regionwise PDF"),
        [&nav, self] { nav.push(ScreenFactory::printDirectory(*self)); }, page));
    column->addSpacing(12);
    column->addWidget(ClickableCard::navigation(
        Accent::blueGrey, QStringLiteral("settings"), QStringLiteral("Utility / Settings"),
        QStringLiteral("Dark Mode, Excel Import/Export, Organization Name"),
        [&nav, self] { nav.push(ScreenFactory::utilitySettings(*self)); }, page));
}

// The organisation name feeds both the screen title, which the constructor leaves empty, and the
// label in the header.
void HomeScreen::showSettings()
{
    const QString org = m_context.state.settings().current().orgName;
    setTitle(org);
    m_orgName->setText(org);
}

void HomeScreen::showMode()
{
    m_modeCard->display(m_context.state.dbMode().current());
}

// The texts are locals of the coroutine, so they stay alive in its frame while the dialog waits
// for an answer.
QCoro::Task<bool> HomeScreen::confirmSwitch(DbMode target)
{
    const bool toActual = target == DbMode::actual;
    const QString title
        = toActual ? QStringLiteral("Switch to Actual Mode?") : QStringLiteral("Switch to Sample Mode?");
    const QString text = toActual
        ? QStringLiteral("You will now work with your real, saved data. Any changes you make here will be "
                         "permanently stored.")
        : QStringLiteral("You will now see fictitious sample data for demonstration. Any changes you make in "
                         "Sample mode will NOT be saved and will reset the next time you open the app.");
    const QString confirm = QStringLiteral("Switch");
    const bool answer = co_await ConfirmDialog::ask(this, title, text, confirm);
    co_return answer;
}

QCoro::Task<void> HomeScreen::switchMode(bool on)
{
    // The switch shows the stored mode only: it moves when the new mode is published (showMode),
    // never on the click itself.
    if (m_switching)
        co_return;
    // Held from the question until the mode is stored, so a second request in that time returns at
    // once and cannot open another dialog.
    m_switching = true;
    // Becomes null if the screen is destroyed during a wait. After each co_await it must be tested
    // before any member is touched.
    QPointer<HomeScreen> self(this);
    const DbMode target = on ? DbMode::actual : DbMode::sample;
    const bool confirmed = co_await confirmSwitch(target);
    if (!self)
        co_return;
    if (!confirmed) {
        // Nothing was changed before the answer, so declining only has to release the flag for the
        // next request.
        m_switching = false;
        co_return;
    }
    // Taken before the wait because m_context belongs to the screen. A failed switch can then
    // still be reported when the screen has gone but the message bar has not.
    MessageBar* bar = &m_context.messageBar;
    QPointer<MessageBar> barGuard(bar);
    try {
        co_await m_context.state.dbMode().setMode(target);
    } catch (...) {
        if (barGuard)
            bar->showError(QStringLiteral("Could not switch the mode: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    m_switching = false;
    // Runs after failure as well as success, so the card ends up showing the mode that the
    // notifier really holds.
    showMode();
}
