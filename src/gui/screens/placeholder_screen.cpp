/*
 * Fills the body with a centred icon, a heading and a note that names the screen, all built once
 * in the constructor with nothing to press.
 */
#include "screens/placeholder_screen.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderScreen::PlaceholderScreen(ScreenContext& context, const QString& title, const QString& iconName)
    : Screen(context, title)
{
    setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = bodyLayout();
    // This stretch of 1 against the 2 at the end splits the spare height one to two: with 300
    // pixels to spare, 100 go above the icon and 200 below the note.
    layout->addStretch(1);
    auto* icon = new QLabel(body());
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcon::pixmap(iconName, Theme::current().onSurfaceVariant, 56));
    layout->addWidget(icon);
    auto* heading = new QLabel(tr("Coming soon"), body());
    heading->setObjectName(QStringLiteral("placeholderHeading"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(Theme::font(20, QFont::Bold));
    layout->addSpacing(12);
    layout->addWidget(heading);
    auto* note = new QLabel(tr("The %1 screen is not available in this version yet.").arg(title), body());
    note->setProperty("kfRole", QStringLiteral("secondary"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addSpacing(6);
    layout->addWidget(note);
    layout->addStretch(2);
}
