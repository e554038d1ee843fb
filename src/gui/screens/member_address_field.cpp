#include "screens/member_address_field.h"

#include <QPlainTextEdit>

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
}

QString MemberAddressField::text() const
{
    return m_edit->toPlainText();
}

void MemberAddressField::setText(const QString& text)
{
    m_edit->setPlainText(text);
}
