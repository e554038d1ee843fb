#include "platform/dialog_anchor.h"

#include <QApplication>
#include <QWidget>

QWidget* dialogAnchor()
{
    // The main window first: a file dialog over another window (or over nothing) opens off-centre.
    QWidget* active = QApplication::activeWindow();
    if (active && active->inherits("QMainWindow"))
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    }
    return active;
}
