#pragma once

#include "screens/screen_context.h"

class Screen;

/// The members screen as the screenshot tool shows it with photos: a few members of the current
/// (sample) database get drawn portraits, and the edit form of the first member opens once the list
/// is loaded. Writes to the current database, so use it on the sample organisation only.
Screen* membersScreenWithPhotos(ScreenContext& context);
