#pragma once

#include "widgets/modal_dialog.h"

#include <QCoroTask>

#include <functional>

class QLabel;
class QPushButton;
class TextField;

/// The form dialog of a list screen: a title, the screen's fields, "Cancel" and a save button
/// ("Add" / "Update"), and a red line for a write the database refused. Pressing the save button
/// runs the save handler; the dialog closes (accepted) only when the handler returns true. A handler
/// that returns false keeps the dialog open (a missing input); one that throws keeps it open with
/// its inputs and shows the error's text in red. Cancel, Escape and (unless turned off) a click
/// outside close it without saving.
class ListScreenForm : public ModalDialog
{
    Q_OBJECT
public:
    /// Checks the inputs and writes; true closes the dialog. Let it call a member coroutine of the
    /// screen with the field values as arguments (not a capturing coroutine lambda: the values must
    /// live in the coroutine's own frame).
    using SaveHandler = std::function<QCoro::Task<bool>()>;

    ListScreenForm(QWidget* anchor, const QString& title, const QString& saveLabel);

    /// Where the fields go, above the error line.
    QVBoxLayout* fieldsLayout() const { return m_fields; }
    /// Adds a labelled text field named `objectName` under the others; Enter in it saves.
    TextField* addTextField(const QString& objectName, const QString& label);

    void setSaveHandler(SaveHandler handler) { m_handler = std::move(handler); }
    QPushButton* saveButton() const { return m_save; }
    /// Whether a click outside the card closes the dialog (default true).
    void setClosesOnOutsideClick(bool closes) { m_closesOnOutsideClick = closes; }

    /// Shows `text` in red under the fields (object name "formError"); empty hides it.
    void showError(const QString& text);
    QString errorText() const;
    /// Shows `text` in grey on the same line (a missing input that the message bar also reports, which
    /// the dialog's scrim would otherwise dim).
    void showNotice(const QString& text);
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    /// A press of the save button has been handled: `closed` when the dialog closed after it.
    void saveFinished(bool closed);

public:
    /// Accepted runs the save; Rejected closes unless a save is under way (its write is already sent,
    /// and the list must be reloaded after it).
    void done(int result) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> save();

    QVBoxLayout* m_fields = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    SaveHandler m_handler;
    bool m_closesOnOutsideClick = true;
    bool m_saving = false;
};
