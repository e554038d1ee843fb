#pragma once

#include "services/directory/pdf_format.h"

#include <QWidget>

class DropDownField;
class ToggleSwitch;

/// The print format of one printed directory, chosen under its button: the paper (A4 or Letter),
/// "Booklet" and "Large print". Its controls are named after `name`: "<name>Paper", "<name>Booklet",
/// "<name>LargePrint".
class PrintFormatRow : public QWidget
{
    Q_OBJECT
public:
    PrintFormatRow(const QString& name, QWidget* parent = nullptr);

    PdfPrintFormat format() const;
    /// Shows `format` without emitting formatChanged.
    void setFormat(const PdfPrintFormat& format);

Q_SIGNALS:
    /// The person changed the format.
    void formatChanged();

private:
    ToggleSwitch* addSwitch(const QString& objectName, const QString& text);

    DropDownField* m_paper = nullptr;
    ToggleSwitch* m_booklet = nullptr;
    ToggleSwitch* m_largePrint = nullptr;
};
