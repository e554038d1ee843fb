#pragma once

class QWidget;

/// The window that dialogs of the platform services open over: the active main window, else the
/// first visible main window, else the active window; null when there is none.
QWidget* dialogAnchor();
