#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QPromise>

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

/// A modal dialog inside the window: a card over a dark scrim that covers the whole window and takes
/// all its input. A click on the scrim, Escape, or any close other than an accepting button rejects;
/// a form that asks before discarding (setAsksBeforeDiscard) first asks "Discard changes?" when its
/// inputs differ from what they held when it opened. The card is as tall as its content needs at its
/// width (wrapped texts included), at most as tall as the part of the window on the screen: then the
/// content between title and buttons scrolls, the buttons stay in view, and the focused field is
/// scrolled into view.
/// Open it with open() and wait for finished(), or co_await run(); there is no nested event loop.
/// The dialog is a child of the window; delete it (or deleteLater) when done.
class ModalDialog : public QWidget
{
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };
    /// The corner radius of the card (anything laid over the card follows it).
    static constexpr int cardRadius = 20;
    enum class ButtonRole {
        Cancel, ///< plain text button, rejects
        Confirm, ///< filled in the primary colour, accepts
        Destructive ///< red with white text, accepts
    };

    /// A dialog over the window that holds `anchor`.
    explicit ModalDialog(QWidget* anchor);
    ~ModalDialog() override;

    void setTitle(const QString& title);
    QString title() const;
    /// Where a subclass or caller puts the dialog's content, between title and buttons.
    QVBoxLayout* contentLayout() const { return m_content; }
    /// Adds a button to the row at the bottom right. Cancel buttons reject, the others accept. The
    /// text is shown as it is (an `&` is no mnemonic).
    QPushButton* addButton(const QString& text, ButtonRole role);
    /// The button that Enter presses when the focus is in a text field.
    void setDefaultButton(QPushButton* button) { m_default = button; }
    /// Width of the card (default 400; less when the window is narrower).
    void setCardWidth(int width);

    /// Whether Escape and a click on the scrim ask "Discard changes?" when the inputs were changed
    /// (default false). Cancel buttons never ask.
    void setAsksBeforeDiscard(bool asks) { m_asksBeforeDiscard = asks; }
    /// Whether a text field, text box or drop-down of the card differs from when the dialog opened,
    /// or markChanged() was called since.
    bool hasChanges() const;
    /// Counts a change that no input of the card shows (a chosen photo).
    void markChanged() { m_changed = true; }
    /// Closes with Rejected, after asking when the dialog asks before discarding and has changes.
    QCoro::Task<void> requestClose();

    /// Shows the dialog and puts the focus in it; returns at once.
    void open();
    /// Opens the dialog and completes with its result when it closes.
    QCoro::Task<int> run();

    bool isOpen() const { return m_open; }
    int result() const { return m_result; }
    QFrame* card() const { return m_card; }

    /// The dialog open on top in the window of `anchor`, if any (tests use it to answer dialogs).
    static ModalDialog* topOpen(QWidget* anchor);

public Q_SLOTS:
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }
    /// Closes the dialog with `result` (only the first close counts).
    virtual void done(int result);

Q_SIGNALS:
    void finished(int result);
    void accepted();
    void rejected();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cover();
    QRect availableArea() const;
    void placeCard();
    void showInView(QWidget* focused);
    void announceReorder();
    QStringList inputState() const;
    QList<QWidget*> focusableChildren() const;

    QWidget* m_window = nullptr;
    QFrame* m_card = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_default = nullptr;
    QPointer<QWidget> m_previousFocus;
    QStringList m_openState; ///< the inputs when the dialog opened
    int m_cardWidth = 400;
    bool m_asksBeforeDiscard = false;
    bool m_changed = false;
    bool m_askingDiscard = false;
    std::shared_ptr<QPromise<int>> m_answer; ///< what run() waits for
    bool m_open = false;
    int m_result = Rejected;
};

/// The confirmation dialog: a title, a text, "Cancel" and one confirm button. Only the confirm button
/// counts as consent.
class ConfirmDialog : public ModalDialog
{
    Q_OBJECT
public:
    ConfirmDialog(QWidget* anchor, const QString& title, const QString& text, const QString& confirmLabel,
        bool destructive, const QString& cancelLabel = QString());

    /// Asks and completes with true only when the person pressed the confirm button. The other
    /// button reads `cancelLabel` ("Cancel" when empty).
    static QCoro::Task<bool> ask(QWidget* anchor, QString title, QString text, QString confirmLabel,
        bool destructive = false, QString cancelLabel = QString());

    QString text() const;

private:
    QLabel* m_text = nullptr;
};
