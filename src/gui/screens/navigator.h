#pragma once

#include <QObject>
#include <QPointer>

class QStackedWidget;
class Screen;

/// The navigation stack: every screen is pushed on top of the previous one and back() returns to it.
/// A screen that is popped is deleted; the first screen is never popped. Alt+Left goes back; Escape
/// closes the innermost thing first: an open drop-down list, then what the top screen handles itself
/// (a non-empty search), and only then goes back. Inside a dialog, Escape belongs to the dialog.
class Navigator : public QObject
{
    Q_OBJECT
public:
    /// Manages the pages of `stack` (which must start empty).
    explicit Navigator(QStackedWidget* stack, QObject* parent = nullptr);

    /// Shows `screen` on top; the navigator takes it over.
    void push(Screen* screen);
    /// Leaves the top screen for the one under it; false when only the first screen is left.
    bool back();
    /// What Escape does (see above); false when there was nothing to close and no screen to leave.
    bool escape();
    Screen* top() const;
    int depth() const;
    QStackedWidget* stack() const { return m_stack; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedWidget* m_stack;
    /// The Escape key being delivered was pressed while a list was open: it belongs to the list.
    bool m_escapeForPopup = false;
};
