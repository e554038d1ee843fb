#pragma once

#include <QWidget>

class QLabel;

/// The frame shared by TextField and DropDownField: an outlined box with corner radius 6 and the label
/// sitting in a gap of its top border, and a line under it for a note (left) and a counter (right).
class OutlinedField : public QWidget
{
    Q_OBJECT
public:
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    /// A helper text under the field; empty hides it.
    void setNote(const QString& note);
    QString note() const;
    /// Shows an error text under the field in red instead of the note; empty returns to the note.
    void setErrorText(const QString& error);
    QString errorText() const { return m_error; }

protected:
    OutlinedField(const QString& label, QWidget* parent);
    /// Puts the inner input (line edit, combo box) into the box; the field watches its focus.
    void setInput(QWidget* input);
    void setCounterText(const QString& text);
    /// Room kept free at the right inside the box (for a drop-down arrow).
    void setTrailingSpace(int pixels);
    QRect boxRect() const;
    virtual bool isReadOnlyInput() const { return false; }

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHelper();

    QString m_label;
    QString m_note;
    QString m_error;
    QWidget* m_input = nullptr;
    QLabel* m_helper = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_helperRow = nullptr;
    int m_trailing = 0;
};
