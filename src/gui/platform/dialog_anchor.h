#pragma once

class QWidget;

/// The window that dialogs of the platform services open over: the active window, else the first
/// visible main window; null when there is none.
QWidget* dialogAnchor();
