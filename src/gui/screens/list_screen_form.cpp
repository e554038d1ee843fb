/*
 * Puts an asynchronous save between the request to accept the dialog and its closing. done() turns
 * an accept into save(), which waits for the handler and closes through the base class only if the
 * handler returned true. While m_saving is set, done() ignores accept and reject alike, so one
 * write runs at a time and its result still finds the form open.
 */
#include "screens/list_screen_form.h"

#include "theme/theme.h"
#include "utils/kinfolio_error.h"
#include "widgets/form_fields.h"
#include "widgets/text_field.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ListScreenForm::ListScreenForm(QWidget* anchor, const QString& title, const QString& saveLabel)
    : ModalDialog(anchor)
{
    setObjectName(QStringLiteral("formDialog"));
    setTitle(title);
    setAsksBeforeDiscard(true);
    m_fields = new QVBoxLayout;
    m_fields->setContentsMargins(0, 4, 0, 0);
    m_fields->setSpacing(14);
    contentLayout()->addLayout(m_fields);
    m_error = new QLabel(card());
    m_error->setObjectName(QStringLiteral("formError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    contentLayout()->addWidget(m_error);
    addButton(tr("Cancel"), ButtonRole::Cancel);
    m_save = addButton(saveLabel, ButtonRole::Confirm);
    setDefaultButton(m_save);
}

TextField* ListScreenForm::addTextField(const QString& objectName, const QString& label)
{
    TextField* field = FormFields::textField(objectName, label, card());
    m_fields->addWidget(field);
    return field;
}

void ListScreenForm::showError(const QString& text)
{
    // The colour is set on each call because showNotice() uses the same label with another one,
    // and the current theme may have changed.
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::current().error)));
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ListScreenForm::showNotice(const QString& text)
{
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::current().onSurfaceVariant)));
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Inside the class this method hides the free function of the same name, so save() writes
// ::errorText() to describe an exception.
QString ListScreenForm::errorText() const
{
    return m_error->text();
}

// The task returned by save() is not kept: a QCoro task starts at once and continues without being
// awaited.
void ListScreenForm::done(int result)
{
    if (result == Accepted) {
        if (!m_saving)
            save();
        return;
    }
    if (!m_saving)
        ModalDialog::done(result);
}

void ListScreenForm::mousePressEvent(QMouseEvent* event)
{
    if (!m_closesOnOutsideClick && !card()->geometry().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    ModalDialog::mousePressEvent(event);
}

QCoro::Task<void> ListScreenForm::save()
{
    // Without a handler there is nothing to wait for, so the form closes as accepted at once.
    if (!m_handler) {
        ModalDialog::done(Accepted);
        Q_EMIT saveFinished(true);
        co_return;
    }
    QPointer<ListScreenForm> self(this);
    m_saving = true;
    // A disabled button gives its focus away (to Cancel, where the next Enter would throw the form
    // away): it takes it back when the form stays open, unless the save put the focus elsewhere (on
    // the field to correct).
    const bool saveHadFocus = m_save->hasFocus();
    m_save->setEnabled(false);
    // Read after the button is disabled, so this is the widget that received the focus. If the
    // handler then focuses a field, the comparison below fails and the field keeps it.
    const QPointer<QWidget> focusGivenAway = saveHadFocus ? QApplication::focusWidget() : nullptr;
    showError(QString());
    bool close = false;
    std::exception_ptr failure;
    try {
        // The handler may throw during the call itself or while it is awaited; both end in the
        // same catch.
        QCoro::Task<bool> pending = m_handler();
        close = co_await pending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (saveHadFocus && (failure || !close) && QApplication::focusWidget() == focusGivenAway)
        m_save->setFocus(Qt::OtherFocusReason);
    // When the handler returns false, neither branch runs and the form stays open with whatever
    // text the handler set. Closing calls the base method directly, since this class's
    // done(Accepted) would start another save.
    if (failure)
        showError(tr("Not saved. The database refused the change: %1").arg(::errorText(failure)));
    else if (close)
        ModalDialog::done(Accepted);
    Q_EMIT saveFinished(close && !failure);
}
