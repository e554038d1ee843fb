#pragma once

#include "widgets/outlined_field.h"

class QPlainTextEdit;

/// A labelled text input of two lines in the outlined style of TextField, for the member's address.
class MemberAddressField : public OutlinedField
{
    Q_OBJECT
public:
    explicit MemberAddressField(const QString& label, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QPlainTextEdit* textEdit() const { return m_edit; }
    /// At most `maxLength` characters (UTF-16 units, line breaks included): what is typed or pasted
    /// beyond it is cut off. 0 means no limit.
    void setMaxLength(int maxLength);

private:
    void cutToMaxLength();

    QPlainTextEdit* m_edit = nullptr;
    int m_maxLength = 0;
};
