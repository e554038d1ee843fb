#include "screens/centered_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CenteredColumn::CenteredColumn(int maxWidth, int margin, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // No Tab stop of its own (an invisible one): it scrolls to whichever control takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(0);
    auto* inner = new QWidget(content);
    inner->setMaximumWidth(maxWidth);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The column takes the width up to its maximum; the two stretches share what is left.
    row->addStretch(1);
    row->addWidget(inner, 1000);
    row->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}
