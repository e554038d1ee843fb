/*
 * Builds a labelled field under the given parent and sets its object name before handing it back,
 * so that a lookup by name finds it.
 */
#include "widgets/form_fields.h"

#include "widgets/drop_down_field.h"
#include "widgets/text_field.h"

namespace FormFields {

TextField* textField(const QString& objectName, const QString& label, QWidget* parent)
{
    auto* field = new TextField(label, parent);
    field->setObjectName(objectName);
    return field;
}

DropDownField* dropDownField(const QString& objectName, const QString& label, QWidget* parent)
{
    auto* field = new DropDownField(label, parent);
    field->setObjectName(objectName);
    return field;
}

} // namespace FormFields
