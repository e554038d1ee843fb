#pragma once

// Pieces shared by the list-screen tests: a run in Actual mode on an empty database in a temporary
// folder, direct access to that database for fixtures and checks, and the list's rows as shown.

#include "database/app_database.h"
#include "gui/gui_test_support.h"
#include "screens/list_screen.h"
#include "screens/list_screen_form.h"
#include "widgets/search_field.h"
#include "widgets/text_field.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace ListTest {

inline std::function<void(MemoryPreferenceStore&)> actualMode(const QString& dateFormat = QString())
{
    return [dateFormat](MemoryPreferenceStore& s) {
        s.values.insert(QStringLiteral("db_mode"), QStringLiteral("actual"));
        if (!dateFormat.isEmpty())
            s.values.insert(QStringLiteral("date_format"), dateFormat);
    };
}

/// The database the screens work on (Actual mode: the file in the harness's temporary folder).
inline std::shared_ptr<AppDatabase> db(GuiTest::Harness& h)
{
    h.state->dbMode().build();
    [&] { QTRY_COMPARE(h.state->dbMode().current(), DbMode::actual); }();
    return h.state->databases().current();
}

/// Pushes `screen` and waits for its first load; `loads` counts every load that finishes.
template <typename S> S* open(GuiTest::Harness& h, S* screen, int& loads)
{
    QObject::connect(screen, &ListScreenBase::loadFinished, screen, [&loads] { ++loads; });
    h.push(screen);
    [&] { QTRY_VERIFY(loads > 0); }();
    return screen;
}

inline QStringList shownTitles(ListScreenBase* screen)
{
    QStringList titles;
    for (const RecordListItem& item : screen->listView()->recordModel()->items())
        titles.append(item.title);
    return titles;
}

inline RecordListItem shownItem(ListScreenBase* screen, const QString& title)
{
    for (const RecordListItem& item : screen->listView()->recordModel()->items()) {
        if (item.title == title)
            return item;
    }
    return {};
}

inline int rowOf(ListScreenBase* screen, const QString& title)
{
    return int(shownTitles(screen).indexOf(title));
}

/// Presses the edit or delete button of the shown row titled `title`.
inline void pressAction(ListScreenBase* screen, const QString& title, const QString& action)
{
    RecordListView* list = screen->listView();
    const int row = rowOf(screen, title);
    QVERIFY2(row >= 0, qPrintable(title));
    list->scrollTo(list->recordModel()->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(row, action).center());
}

inline void pressAdd(ListScreenBase* screen)
{
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
}

inline ListScreenForm* form(GuiTest::Harness& h)
{
    return qobject_cast<ListScreenForm*>(h.dialog());
}

inline TextField* field(GuiTest::Harness& h, const char* name)
{
    return h.dialog() ? h.dialog()->findChild<TextField*>(QString::fromLatin1(name)) : nullptr;
}

/// Replaces the text of a form field by typing, as a person would.
inline void type(TextField* f, const QString& text)
{
    f->lineEdit()->selectAll();
    QTest::keyClick(f->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(f->lineEdit(), text);
}

/// Clicks the dialog's scrim, outside its card.
inline void clickOutside(GuiTest::Harness& h)
{
    QTest::mouseClick(h.dialog(), Qt::LeftButton, {}, QPoint(4, 4));
}

} // namespace ListTest
