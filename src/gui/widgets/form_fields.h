#pragma once

#include <QString>

class DropDownField;
class QWidget;
class TextField;

/// The one place forms get their fields from: every text field and drop-down of a form is made here,
/// named for tests, with its outlined box whole (the kit sizes the input to fill the box).
namespace FormFields {

TextField* textField(const QString& objectName, const QString& label, QWidget* parent);
DropDownField* dropDownField(const QString& objectName, const QString& label, QWidget* parent);

} // namespace FormFields
