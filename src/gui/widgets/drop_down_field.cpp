#include "widgets/drop_down_field.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>

DropDownField::DropDownField(const QString& label, QWidget* parent)
    : OutlinedField(label, parent)
{
    setObjectName(QStringLiteral("dropDownField"));
    m_combo = new QComboBox(this);
    m_combo->setProperty("kfRole", QStringLiteral("bare"));
    m_combo->setAccessibleName(label);
    m_combo->setCursor(Qt::PointingHandCursor);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setTrailingSpace(24);
    setInput(m_combo);
    connect(m_combo, &QComboBox::activated, this, &DropDownField::activated);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &DropDownField::currentIndexChanged);
}

void DropDownField::addItem(const QString& text, const QVariant& data)
{
    m_combo->addItem(text, data);
}

void DropDownField::clearItems()
{
    m_combo->clear();
}

int DropDownField::count() const
{
    return m_combo->count();
}

int DropDownField::currentIndex() const
{
    return m_combo->currentIndex();
}

void DropDownField::setCurrentIndex(int index)
{
    m_combo->setCurrentIndex(index);
}

QVariant DropDownField::currentData() const
{
    return m_combo->currentData();
}

QString DropDownField::currentText() const
{
    return m_combo->currentText();
}

void DropDownField::setCurrentData(const QVariant& data)
{
    m_combo->setCurrentIndex(m_combo->findData(data));
}

void DropDownField::paintEvent(QPaintEvent* event)
{
    OutlinedField::paintEvent(event);
    QPainter p(this);
    const QRect box = boxRect();
    const QColor color
        = isEnabled() ? Theme::current().onSurfaceVariant : Theme::withAlpha(Theme::current().onSurface, 0.38);
    p.drawPixmap(QRect(box.right() - 34, box.center().y() - 12, 24, 24),
        MaterialIcon::pixmap(QStringLiteral("arrow_drop_down"), color, 24, devicePixelRatioF()));
}

void DropDownField::mousePressEvent(QMouseEvent* event)
{
    // The whole box, arrow included, opens the list.
    if (isEnabled() && boxRect().contains(event->position().toPoint())) {
        m_combo->setFocus(Qt::MouseFocusReason);
        m_combo->showPopup();
        return;
    }
    OutlinedField::mousePressEvent(event);
}
