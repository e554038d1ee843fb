#pragma once

#include "screens/screen_context.h"

class Screen;

/// One function per destination of the home and data-management screens. Each makes a new screen
/// for the navigator to push.
namespace ScreenFactory {
Screen* dataManagement(ScreenContext& context);
Screen* regions(ScreenContext& context);
Screen* relationships(ScreenContext& context);
Screen* members(ScreenContext& context);
Screen* memberFamilies(ScreenContext& context);
Screen* printDirectory(ScreenContext& context);
Screen* utilitySettings(ScreenContext& context);
Screen* importSpreadsheet(ScreenContext& context);
} // namespace ScreenFactory
