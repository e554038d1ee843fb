#include "widgets/drop_down_field.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"
#include "widgets/modal_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

/// The combo box of the field: never wider than its form lets it be (the closed box elides a long
/// entry at its end), and a list that is as wide as its longest entry, up to the form's width.
class FieldComboBox : public QComboBox
{
public:
    explicit FieldComboBox(QWidget* parent)
        : QComboBox(parent)
    {
        // The size hint follows the entries, the minimum does not: a long entry never widens the form.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(4);
        view()->setTextElideMode(Qt::ElideRight);
    }

    /// The width of the longest entry's text, measured once after each change of the entries (a
    /// member list has thousands).
    int longestEntryWidth() const
    {
        if (m_widest >= 0 && m_measuredModel == model())
            return m_widest;
        m_measuredModel = model();
        connect(model(), &QAbstractItemModel::rowsInserted, this, &FieldComboBox::forget, Qt::UniqueConnection);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, &FieldComboBox::forget, Qt::UniqueConnection);
        connect(model(), &QAbstractItemModel::modelReset, this, &FieldComboBox::forget, Qt::UniqueConnection);
        connect(model(), &QAbstractItemModel::dataChanged, this, &FieldComboBox::forget, Qt::UniqueConnection);
        int widest = 0;
        const QFontMetrics fm(font());
        for (int i = 0; i < count(); ++i)
            widest = qMax(widest, fm.horizontalAdvance(itemText(i)));
        m_widest = widest;
        return widest;
    }

    void forget()
    {
        m_widest = -1;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        QSize hint = QComboBox::sizeHint();
        hint.setWidth(qMax(hint.width(), longestEntryWidth() + 8));
        return hint;
    }

    void showPopup() override
    {
        // As wide as the longest entry plus the list's frame and scroll bar, but no wider than the
        // form (the dialog card, or the window) it is in.
        const int room = roomAvailable();
        const int wanted = longestEntryWidth() + 2 * 16 + view()->verticalScrollBar()->sizeHint().width();
        view()->setMinimumWidth(qMin(wanted, room));
        QComboBox::showPopup();
        // The style may widen the list beyond what was asked: keep it inside the form, from the
        // box's left edge (or further left where the form ends first).
        QWidget* popup = view()->window();
        if (popup == window() || popup->width() <= room)
            return;
        const QRect form = formRect();
        QRect placed = popup->geometry();
        placed.setWidth(room);
        if (placed.right() > form.right())
            placed.moveRight(form.right());
        placed.moveLeft(qMax(placed.left(), form.left()));
        popup->setGeometry(placed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

private:
    int roomAvailable() const
    {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* dialog = qobject_cast<ModalDialog*>(w))
                return dialog->card()->width() - 16;
        }
        return window()->width() - 32;
    }

    /// The form the list must stay in, in global coordinates (inset as roomAvailable is).
    QRect formRect() const
    {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* dialog = qobject_cast<ModalDialog*>(w)) {
                const QWidget* card = dialog->card();
                return QRect(card->mapToGlobal(QPoint(8, 0)), QSize(card->width() - 16, card->height()));
            }
        }
        return QRect(window()->mapToGlobal(QPoint(16, 0)), QSize(window()->width() - 32, window()->height()));
    }

    mutable int m_widest = -1;
    mutable const QAbstractItemModel* m_measuredModel = nullptr;
};

} // namespace

DropDownField::DropDownField(const QString& label, QWidget* parent)
    : OutlinedField(label, parent)
{
    setObjectName(QStringLiteral("dropDownField"));
    m_combo = new FieldComboBox(this);
    m_combo->setProperty("kfRole", QStringLiteral("bare"));
    m_combo->setAccessibleName(label);
    m_combo->setCursor(Qt::PointingHandCursor);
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
    // The whole box, arrow included, opens the list: on release, since a list opened on the press
    // would take the release that follows as a click outside it and close again at once.
    m_pressedInBox
        = isEnabled() && event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint());
    if (m_pressedInBox) {
        m_combo->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    OutlinedField::mousePressEvent(event);
}

void DropDownField::mouseReleaseEvent(QMouseEvent* event)
{
    const bool open = m_pressedInBox && boxRect().contains(event->position().toPoint());
    m_pressedInBox = false;
    if (open) {
        m_combo->showPopup();
        event->accept();
        return;
    }
    OutlinedField::mouseReleaseEvent(event);
}
