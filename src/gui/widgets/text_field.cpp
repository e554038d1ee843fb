/*
 * Wraps a QLineEdit in an outlined field and passes its text and Enter signals on as its own. Each
 * text change and each new limit also rebuilds the counter, so it follows both typing and
 * setText().
 */
#include "widgets/text_field.h"

#include <QLineEdit>

TextField::TextField(const QString& label, QWidget* parent)
    : OutlinedField(label, parent)
{
    setObjectName(QStringLiteral("textField"));
    setAccessibleName(label);
    m_edit = new QLineEdit(this);
    m_edit->setProperty("kfRole", QStringLiteral("bare"));
    m_edit->setAccessibleName(label);
    setInput(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateCounter();
        Q_EMIT textChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
}

QString TextField::text() const
{
    return m_edit->text();
}

void TextField::setText(const QString& text)
{
    m_edit->setText(text);
    // QLineEdit leaves the cursor at the end after setText(); moving it to the start shows the
    // beginning of a text wider than the field.
    m_edit->setCursorPosition(0);
}

void TextField::setHint(const QString& hint)
{
    m_edit->setPlaceholderText(hint);
}

void TextField::setMaxLength(int maxLength)
{
    m_maxLength = maxLength;
    // Zero or less means no limit here, and 32767 is QLineEdit's own default.
    m_edit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    updateCounter();
}

void TextField::updateCounter()
{
    setCounterText(m_maxLength > 0 ? QStringLiteral("%1/%2").arg(m_edit->text().size()).arg(m_maxLength) : QString());
}

void TextField::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    update();
}

bool TextField::isReadOnly() const
{
    return m_edit->isReadOnly();
}

bool TextField::isReadOnlyInput() const
{
    return m_edit->isReadOnly();
}

void TextField::setInputHints(Qt::InputMethodHints hints)
{
    m_edit->setInputMethodHints(hints);
}
