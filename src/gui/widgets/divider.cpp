/*
 * Draws a one-pixel separator in the current theme's colour, and builds a labelled variant from
 * two such lines with a text between them.
 */
#include "widgets/divider.h"

#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

Divider::Divider(QWidget* parent, int inset)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*)
{
    // The colour is read at each paint, so a repaint picks up a new theme. With an inset of 16, a
    // 100 px wide divider draws 68 px.
    QPainter(this).fillRect(rect().adjusted(m_inset, 0, -m_inset, 0), Theme::current().outlineVariant);
}

QWidget* labelledDivider(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setObjectName(objectName);
    auto* row = new QHBoxLayout(divider);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* label = new QLabel(text, divider);
    label->setObjectName(objectName + QStringLiteral("Label"));
    label->setFont(Theme::font(FontSize::small, QFont::Bold));
    label->setProperty("kfRole", QStringLiteral("secondary"));
    // Both lines have stretch 1 and share the spare width equally, which keeps the label centred.
    row->addWidget(new Divider(divider), 1, Qt::AlignVCenter);
    row->addWidget(label);
    row->addWidget(new Divider(divider), 1, Qt::AlignVCenter);
    return divider;
}
