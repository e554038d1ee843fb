/*
 * Fills the screen body with a banner for sample data and a centred column of four cards, each
 * opening one maintenance screen. The cards come from a local table whose factory pointers build
 * the target screen at the moment of the click. The banner follows the database mode: the
 * constructor connects showMode() to the notifier, then calls it once to set the first state.
 */
#include "screens/data_management_screen.h"

#include "screens/centered_column.h"
#include "screens/navigator.h"
#include "screens/screen_factory.h"
#include "state/app_state.h"
#include "theme/theme.h"
#include "widgets/clickable_card.h"
#include "widgets/notice.h"

#include <QVBoxLayout>

DataManagementScreen::DataManagementScreen(ScreenContext& context)
    : Screen(context, QStringLiteral("Data Management"))
{
    setObjectName(QStringLiteral("dataManagementScreen"));
    m_banner = new Notice(Notice::Tone::Sample, Notice::sampleModeText(), Notice::Shape::Banner, body());
    m_banner->setObjectName(QStringLiteral("sampleBanner"));
    bodyLayout()->addWidget(m_banner);

    auto* page = new CenteredColumn(480, 24, body());
    bodyLayout()->addWidget(page, 1);
    QVBoxLayout* column = page->column();
    // The click handlers outlive this constructor, so they hold a pointer to the context, which
    // must live as long as the cards.
    auto* ctx = &context;
    struct Entry
    {
        std::optional<QColor> accent;
        QString icon;
        QString title;
        QString subtitle;
        Screen* (*make)(ScreenContext&);
    };
    const QList<Entry> entries = {
        {Accent::indigo, QStringLiteral("map"), QStringLiteral("Regions"),
            QStringLiteral("Add, edit or delete regions"), &ScreenFactory::regions},
        {std::nullopt, QStringLiteral("person"), QStringLiteral("Members"),
            QStringLiteral("Head of family — photo, contact, address"), &ScreenFactory::members},
        {Accent::deepPurple, QStringLiteral("family_restroom"), QStringLiteral("Member Families"),
            QStringLiteral("Family members, relation, date of birth"), &ScreenFactory::memberFamilies},
        {Accent::brown, QStringLiteral("group"), QStringLiteral("Relationships"),
            QStringLiteral("Relation codes (HD, WI, SO, DA, etc.)"), &ScreenFactory::relationships},
    };
    for (const Entry& e : entries) {
        // A gap goes in front of a card once the column holds something: four cards in an empty
        // column get three gaps, 36 pixels in all.
        if (column->count() > 0)
            column->addSpacing(12);
        // Copied out because `entries` is gone by the time a card is clicked.
        auto make = e.make;
        column->addWidget(ClickableCard::navigation(
            e.accent, e.icon, e.title, e.subtitle, [ctx, make] { ctx->navigator.push(make(*ctx)); }, page));
    }
    column->addStretch(1);

    connect(&context.state.dbMode(), &DbModeNotifier::changed, this, &DataManagementScreen::showMode);
    showMode();
}

void DataManagementScreen::showMode()
{
    m_banner->setVisible(m_context.state.dbMode().current() == DbMode::sample);
}
