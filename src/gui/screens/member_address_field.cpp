#include "screens/member_address_field.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

MemberAddressField::MemberAddressField(const QString& label, QWidget* parent)
    : OutlinedField(label, parent)
{
    setObjectName(QStringLiteral("addressField"));
    setAccessibleName(label);
    m_edit = new QPlainTextEdit(this);
    m_edit->setProperty("kfRole", QStringLiteral("bare"));
    m_edit->setAccessibleName(label);
    // Tab moves on to the next field, as in every other input of the form.
    m_edit->setTabChangesFocus(true);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->document()->setDocumentMargin(0);
    const int lines = 2;
    m_edit->setFixedHeight(m_edit->fontMetrics().lineSpacing() * lines + 4);
    setInput(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &MemberAddressField::cutToMaxLength);
}

void MemberAddressField::setMaxLength(int maxLength)
{
    m_maxLength = maxLength;
    cutToMaxLength();
}

void MemberAddressField::cutToMaxLength()
{
    if (m_maxLength <= 0)
        return;
    // The document counts one more character than its text: the end of its last paragraph.
    const int excess = m_edit->document()->characterCount() - 1 - m_maxLength;
    if (excess <= 0)
        return;
    // What was just typed or pasted ends at the cursor: the excess goes from there, or from the end
    // when the text was set as a whole.
    QTextCursor cursor = m_edit->textCursor();
    if (cursor.position() < excess)
        cursor.movePosition(QTextCursor::End);
    cursor.setPosition(cursor.position() - excess, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QString MemberAddressField::text() const
{
    return m_edit->toPlainText();
}

void MemberAddressField::setText(const QString& text)
{
    m_edit->setPlainText(text);
}
