#pragma once

#include "widgets/drop_down_field.h"

class QCompleter;
class QLineEdit;

/// A DropDownField that is also typed in, for lists too long to scroll: while the person types, a
/// list under the field offers the entries that contain the text anywhere, in any case, in the
/// field's own order; choosing one of them, or Enter, which takes the first, chooses that entry
/// (signal activated). The arrow still opens the whole list. A text that names no entry is put back
/// to the chosen entry when the field loses the focus.
class SearchableDropDownField : public DropDownField
{
    Q_OBJECT
public:
    struct Entry
    {
        QString text;
        QVariant data;
    };

    explicit SearchableDropDownField(const QString& label, QWidget* parent = nullptr);

    /// Replaces the entries in one step (thousands of them stay quick); nothing is chosen afterwards.
    void setEntries(const QList<Entry>& entries);
    /// The hint shown while the box is empty ("Type a name or code…").
    void setPlaceholderText(const QString& text);

    QLineEdit* lineEdit() const;
    QCompleter* completer() const { return m_completer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Chooses the entry the typed text stands for: the entry of that exact text, else the first
    /// one offered. False when the text offers none.
    bool chooseTyped();
    /// Gives the keyboard back to the form's window when the closed list still holds it.
    void takeKeyboardBack();
    void choose(int row);
    /// Shows the chosen entry's text again (empty when none is chosen).
    void showChosen();

    QCompleter* m_completer = nullptr;
};
