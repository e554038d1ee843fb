/*
 * Draws an outlined box around an input that a subclass hands to setInput(), and manages the
 * helper row below it. The column layout holds the box at index 0 and the helper row after it;
 * boxRect() reads the box's geometry from there, so the painting follows the layout. Note, error
 * and counter all go through updateHelper(). Border and label take their colours from the input's
 * focus, the error text and the enabled state at paint time, so a change of any of these must
 * request a repaint.
 */
#include "widgets/outlined_field.h"

#include "theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int labelPixelSize = 12;
constexpr int top = 8; // the border runs through the middle of the label
constexpr int padding = 10;
constexpr int boxMinHeight = 44;
} // namespace

OutlinedField::OutlinedField(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_helperRow = new QWidget(this);
    auto* helperLayout = new QHBoxLayout(m_helperRow);
    helperLayout->setContentsMargins(12, 0, 12, 0);
    m_helper = new QLabel(m_helperRow);
    m_helper->setObjectName(QStringLiteral("fieldNote"));
    m_helper->setWordWrap(true);
    m_helper->setFont(Theme::font(FontSize::small));
    m_counter = new QLabel(m_helperRow);
    m_counter->setObjectName(QStringLiteral("fieldCounter"));
    m_counter->setFont(Theme::font(FontSize::small));
    m_counter->setProperty("kfRole", QStringLiteral("secondary"));
    helperLayout->addWidget(m_helper, 1);
    helperLayout->addWidget(m_counter, 0, Qt::AlignTop | Qt::AlignRight);
    column->addWidget(m_helperRow);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &OutlinedField::updateHelper);
    updateHelper();
}

void OutlinedField::setInput(QWidget* input)
{
    m_input = input;
    // The box is drawn at least boxMinHeight high, but the field is only as high as its input and
    // the paddings: a shorter input (a line edit of a 21 px font) would leave the box's bottom edge
    // outside the field.
    input->setMinimumHeight(qMax(input->minimumHeight(), boxMinHeight - 2 * padding));
    input->installEventFilter(this);
    auto* box = new QHBoxLayout;
    // The top margin adds the 8 px above the border: an input of 24 px gives 18 + 24 + 10 = 52 px,
    // of which the box takes 44.
    box->setContentsMargins(padding + 2, top + padding, padding + 2 + m_trailing, padding);
    box->addWidget(input);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Index 0, above the helper row: setTrailingSpace() and boxRect() look for the box there.
    column->insertLayout(0, box);
    setFocusProxy(input);
}

void OutlinedField::setTrailingSpace(int pixels)
{
    m_trailing = pixels;
    // A count of 1 means that setInput() has not run yet; it applies m_trailing itself, so the two
    // calls can come in either order.
    if (layout()->count() > 1) {
        if (auto* box = layout()->itemAt(0)->layout())
            box->setContentsMargins(padding + 2, top + padding, padding + 2 + m_trailing, padding);
    }
}

void OutlinedField::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    update();
}

void OutlinedField::setNote(const QString& note)
{
    m_note = note;
    updateHelper();
}

QString OutlinedField::note() const
{
    return m_note;
}

void OutlinedField::setErrorText(const QString& error)
{
    m_error = error;
    updateHelper();
    update();
}

void OutlinedField::setCounterText(const QString& text)
{
    m_counter->setText(text);
    updateHelper();
}

void OutlinedField::updateHelper()
{
    const ThemeColors& c = Theme::current();
    const bool error = !m_error.isEmpty();
    // An error covers the note but leaves m_note alone, so clearing the error brings the note
    // back.
    m_helper->setText(error ? m_error : m_note);
    m_helper->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(error ? c.error : c.onSurfaceVariant)));
    m_helper->setVisible(!m_helper->text().isEmpty());
    m_counter->setVisible(!m_counter->text().isEmpty());
    // isVisibleTo() asks whether a child would show if the row did. isVisible() is false for both
    // children as long as the row or the field is hidden, so with it a hidden row could never come
    // back.
    m_helperRow->setVisible(m_helper->isVisibleTo(m_helperRow) || m_counter->isVisibleTo(m_helperRow));
    update();
}

QRect OutlinedField::boxRect() const
{
    const QLayoutItem* box = layout()->itemAt(0);
    const int bottom = box ? box->geometry().bottom() : height() - 1;
    return QRect(0, top, width(), qMax(boxMinHeight, bottom - top + 1));
}

void OutlinedField::paintEvent(QPaintEvent*)
{
    const ThemeColors& c = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool focused = m_input && m_input->hasFocus();
    const bool error = !m_error.isEmpty();
    QColor border = error ? c.error : (focused ? c.primary : c.outline);
    QColor labelColor = error ? c.error : (focused ? c.primary : c.onSurfaceVariant);
    if (!enabled) {
        border = Theme::withAlpha(c.onSurface, 0.12);
        labelColor = Theme::withAlpha(c.onSurface, 0.38);
    }
    const qreal width = focused ? 2.0 : 1.0;
    // Inset by half the pen width, so that a stroke of 1 or 2 px stays inside boxRect().
    const QRectF box = QRectF(boxRect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);

    QFont labelFont = Theme::font(labelPixelSize);
    const QFontMetrics fm(labelFont);
    const int labelWidth = m_label.isEmpty() ? 0 : fm.horizontalAdvance(m_label) + 8;

    // A read-only field is filled faintly so it does not invite typing.
    if (isReadOnlyInput() || !enabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(c.onSurface, 0.04));
        p.drawRoundedRect(box, 6, 6);
    }

    QPainterPath outline;
    outline.addRoundedRect(box, 6, 6);
    p.save();
    if (labelWidth > 0) {
        QRegion clip(rect());
        // Cuts the gap for the label out of the border. A label 60 px wide gives labelWidth 68:
        // the gap runs from x 12 to 79 and the text from 16 to 75, with 4 px free on each side.
        clip -= QRegion(QRect(12, 0, labelWidth, top + 3));
        p.setClipRegion(clip);
    }
    p.setPen(QPen(border, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    // Lifts the clip, which would otherwise cut into the label drawn in the gap.
    p.restore();

    if (labelWidth > 0) {
        p.setFont(labelFont);
        p.setPen(labelColor);
        p.drawText(
            QRect(12 + 4, top - fm.height() / 2, labelWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }
}

bool OutlinedField::eventFilter(QObject* watched, QEvent* event)
{
    // The focus proxy passes the focus on to the input, so the field learns of it here; the event
    // itself still reaches the input.
    if (watched == m_input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void OutlinedField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
