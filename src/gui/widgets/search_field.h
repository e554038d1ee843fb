#pragma once

#include <QLineEdit>

class QAction;

/// A search input: a search icon at the start, a hint, and a clear button (a cross) at the end that
/// shows only while there is text. Clearing emits textChanged("") like any edit.
class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(const QString& hint, QWidget* parent = nullptr);

    /// The clear action (visible only while the field holds text).
    QAction* clearAction() const { return m_clear; }

private:
    void updateIcons();

    QAction* m_search = nullptr;
    QAction* m_clear = nullptr;
};
