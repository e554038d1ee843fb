#include "widgets/searchable_drop_down_field.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QWindow>

SearchableDropDownField::SearchableDropDownField(const QString& label, QWidget* parent)
    : DropDownField(label, parent)
{
    QComboBox* combo = comboBox();
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setProperty("kfRole", QStringLiteral("bare"));
    combo->lineEdit()->installEventFilter(this);
    if (auto* view = qobject_cast<QListView*>(combo->view()))
        view->setUniformItemSizes(true); // thousands of entries open at once

    // The combo box's own completer only completes from the start of an entry; this one finds the text
    // anywhere (a part of the name, the family name, the code) and lets this field do the choosing.
    combo->setCompleter(nullptr);
    m_completer = new QCompleter(combo->model(), this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(10);
    if (auto* popup = qobject_cast<QListView*>(m_completer->popup())) {
        popup->setUniformItemSizes(true);
        popup->setObjectName(QStringLiteral("suggestionList")); // framed on the surface by the stylesheet
        popup->installEventFilter(this);
    }
    combo->lineEdit()->setCompleter(m_completer);
    // Some platforms make the list the active window while it is open, and may do so only after it
    // has closed again: the keyboard would then reach no widget of the form (Tab would move
    // nothing). The form's window takes it back.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && focus == m_completer->popup()->windowHandle() && !m_completer->popup()->isVisible())
            takeKeyboardBack();
    });
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& index) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_completer->completionModel());
        if (proxy)
            choose(proxy->mapToSource(index).row());
    });
    // Enter while the offered list is open reaches the line edit directly, past the event filter.
    connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this] { chooseTyped(); });
    connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!lineEdit()->hasFocus())
            showChosen();
    });
}

void SearchableDropDownField::setEntries(const QList<Entry>& entries)
{
    QComboBox* combo = comboBox();
    const QSignalBlocker blocker(combo);
    combo->clear();
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    QList<QStandardItem*> items;
    items.reserve(entries.size());
    for (const Entry& entry : entries) {
        auto* item = new QStandardItem(entry.text);
        item->setData(entry.data, Qt::UserRole);
        items.append(item);
    }
    model->invisibleRootItem()->appendRows(items);
    combo->setCurrentIndex(-1);
}

void SearchableDropDownField::setPlaceholderText(const QString& text)
{
    lineEdit()->setPlaceholderText(text);
}

QLineEdit* SearchableDropDownField::lineEdit() const
{
    return comboBox()->lineEdit();
}

bool SearchableDropDownField::eventFilter(QObject* watched, QEvent* event)
{
    if (m_completer && watched == m_completer->popup() && event->type() == QEvent::Hide)
        takeKeyboardBack();
    // Keys reach the line edit through the combo box, which has the focus, or directly.
    if ((watched == lineEdit() || watched == comboBox()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on a typed text chooses, and goes no further: in a form it would also save.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && lineEdit()->text() != comboBox()->itemText(comboBox()->currentIndex())) {
            chooseTyped();
            return true;
        }
    }
    return DropDownField::eventFilter(watched, event);
}

void SearchableDropDownField::takeKeyboardBack()
{
    QWidget* form = window();
    if (form->isVisible() && QApplication::activeWindow() != form)
        form->activateWindow();
}

bool SearchableDropDownField::chooseTyped()
{
    QComboBox* combo = comboBox();
    const QString text = lineEdit()->text();
    if (text == combo->itemText(combo->currentIndex()))
        return true;
    int row = combo->findText(text, Qt::MatchFixedString);
    if (row < 0 && !text.isEmpty()) {
        m_completer->setCompletionPrefix(text);
        if (m_completer->setCurrentRow(0)) {
            const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m_completer->completionModel());
            if (proxy)
                row = proxy->mapToSource(m_completer->currentIndex()).row();
        }
    }
    if (row < 0)
        return false;
    m_completer->popup()->hide();
    choose(row);
    return true;
}

void SearchableDropDownField::choose(int row)
{
    QComboBox* combo = comboBox();
    if (row < 0 || row >= combo->count())
        return;
    const bool changed = row != combo->currentIndex();
    combo->setCurrentIndex(row);
    showChosen();
    if (changed)
        Q_EMIT activated(row);
}

void SearchableDropDownField::showChosen()
{
    QComboBox* combo = comboBox();
    const QString chosen = combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString();
    if (lineEdit()->text() != chosen)
        lineEdit()->setText(chosen);
}
