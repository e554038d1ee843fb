#include "platform/dialog_anchor.h"

#include <QApplication>
#include <QWidget>

QWidget* dialogAnchor()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    }
    return nullptr;
}
