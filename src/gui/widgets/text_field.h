#pragma once

#include "widgets/outlined_field.h"

class QLineEdit;

/// A labelled single-line text input in the outlined Material style, with an optional hint, note,
/// maximum length (with a "n/max" counter), disabled and read-only states.
class TextField : public OutlinedField
{
    Q_OBJECT
public:
    explicit TextField(const QString& label, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    /// Limits the length and shows the counter; 0 removes the limit and the counter.
    void setMaxLength(int maxLength);
    int maxLength() const { return m_maxLength; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    /// Keyboard hints (digits, e-mail, phone) for the platform's input method.
    void setInputHints(Qt::InputMethodHints hints);
    QLineEdit* lineEdit() const { return m_edit; }

Q_SIGNALS:
    void textChanged(const QString& text);
    /// Enter was pressed in the field.
    void submitted();

protected:
    bool isReadOnlyInput() const override;

private:
    void updateCounter();

    QLineEdit* m_edit = nullptr;
    int m_maxLength = 0;
};
