#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QPromise>

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

/// A modal dialog inside the window: a card over a dark scrim that covers the whole window and takes
/// all its input. A click on the scrim, Escape, or any close other than an accepting button rejects.
/// Open it with open() and wait for finished(), or co_await run(); there is no nested event loop.
/// The dialog is a child of the window; delete it (or deleteLater) when done.
class ModalDialog : public QWidget
{
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };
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
    /// Adds a button to the row at the bottom right. Cancel buttons reject, the others accept.
    QPushButton* addButton(const QString& text, ButtonRole role);
    /// The button that Enter presses when the focus is in a text field.
    void setDefaultButton(QPushButton* button) { m_default = button; }
    /// Width of the card (default 400).
    void setCardWidth(int width);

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

private:
    void cover();
    QList<QWidget*> focusableChildren() const;

    QWidget* m_window = nullptr;
    QFrame* m_card = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_content = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_default = nullptr;
    QPointer<QWidget> m_previousFocus;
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
    ConfirmDialog(
        QWidget* anchor, const QString& title, const QString& text, const QString& confirmLabel, bool destructive);

    /// Asks and completes with true only when the person pressed the confirm button.
    static QCoro::Task<bool> ask(
        QWidget* anchor, QString title, QString text, QString confirmLabel, bool destructive = false);

    QString text() const;

private:
    QLabel* m_text = nullptr;
};
