/*
 * Shows one print format as a paper list and two switches, and converts between those controls and
 * a PdfPrintFormat. The controls are the only store of the format: setFormat() writes them and
 * format() reads them back. A change in any of the three comes out as the same formatChanged
 * signal, so a listener has to call format() to learn what is set.
 */
#include "screens/print_format_row.h"

#include "theme/theme.h"
#include "widgets/drop_down_field.h"
#include "widgets/form_fields.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

PrintFormatRow::PrintFormatRow(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name + QStringLiteral("Format"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(12);
    m_paper = FormFields::dropDownField(name + QStringLiteral("Paper"), QStringLiteral("Paper"), this);
    for (PdfPaper paper : {PdfPaper::A4, PdfPaper::Letter})
        m_paper->addItem(PdfPrintFormat::paperLabel(paper), int(paper));
    m_paper->setCurrentIndex(0);
    m_paper->setFixedWidth(120);
    connect(m_paper, &DropDownField::activated, this, &PrintFormatRow::formatChanged);
    row->addWidget(m_paper);
    row->addStretch(1);
    m_booklet = addSwitch(name + QStringLiteral("Booklet"), QStringLiteral("Booklet"));
    m_booklet->setToolTip(QStringLiteral("Half-size pages, two to a sheet side, to print on both sides and fold"));
    m_largePrint = addSwitch(name + QStringLiteral("LargePrint"), QStringLiteral("Large print"));
    m_largePrint->setToolTip(QStringLiteral("Larger type, one family per half page"));
}

// Appends a label and its switch to the row. The cast relies on the constructor having installed
// the QHBoxLayout first.
ToggleSwitch* PrintFormatRow::addSwitch(const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setFont(Theme::font(FontSize::small));
    auto* toggle = new ToggleSwitch(this);
    toggle->setObjectName(objectName);
    toggle->setAccessibleName(text);
    label->setBuddy(toggle);
    connect(toggle, &ToggleSwitch::toggled, this, &PrintFormatRow::formatChanged);
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return toggle;
}

PdfPrintFormat PrintFormatRow::format() const
{
    PdfPrintFormat format;
    format.paper = PdfPaper(m_paper->currentData().toInt());
    format.booklet = m_booklet->isChecked();
    format.largePrint = m_largePrint->isChecked();
    return format;
}

void PrintFormatRow::setFormat(const PdfPrintFormat& format)
{
    // The controls' signals are forwarded through this row's formatChanged, which stays blocked
    // until the function ends. Without that, each restored value would look like a change by the
    // person and be saved again.
    const QSignalBlocker quiet(this);
    m_paper->setCurrentData(int(format.paper));
    m_booklet->setChecked(format.booklet);
    m_largePrint->setChecked(format.largePrint);
}
