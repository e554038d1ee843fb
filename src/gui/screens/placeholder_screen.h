#pragma once

#include "screens/screen.h"

/// Stands in for a screen that is not built yet: its title and a "Coming soon" note.
class PlaceholderScreen : public Screen
{
    Q_OBJECT
public:
    PlaceholderScreen(ScreenContext& context, const QString& title, const QString& iconName);
};
