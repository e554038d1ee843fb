#pragma once

#include "platform/platform.h"

class AppState;
class MessageBar;
class Navigator;

/// What every screen receives: the state of the run, the platform's dialogs and pickers, the
/// navigation stack and the window's message bar. It outlives every screen.
struct ScreenContext
{
    AppState& state;
    Platform platform;
    Navigator& navigator;
    MessageBar& messageBar;
};
