/*
 * Extends a line edit with a leading search icon and a trailing clear action. Both actions start
 * with empty icons; updateIcons() fills them in the theme's colour, once at construction and again
 * after each theme change.
 */
#include "widgets/search_field.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QAction>
#include <QEvent>

SearchField::SearchField(const QString& hint, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("searchField"));
    setProperty("kfRole", QStringLiteral("search"));
    setPlaceholderText(hint);
    setAccessibleName(hint); // a screen reader names the box by what it searches
    m_search = addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clear = addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("searchClear"));
    m_clear->setToolTip(tr("Clear"));
    // textChanged reports only later changes, so the state for the empty field is set by hand.
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] {
        // clear() hides this action through textChanged; the focus then returns to the field so
        // typing can go on.
        clear();
        setFocus();
    });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &SearchField::updateIcons);
    updateIcons();
}

void SearchField::updateIcons()
{
    const ThemeColors& c = Theme::current();
    m_search->setIcon(MaterialIcon::icon(QStringLiteral("search"), c.onSurfaceVariant, 20));
    m_clear->setIcon(MaterialIcon::icon(QStringLiteral("close"), c.onSurfaceVariant, 20));
}
