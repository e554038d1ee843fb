#include "utils/name_order.h"

#include <QLocale>

QCollator NameOrder::collator()
{
    // The root rules of the Unicode collation (English adds nothing to them): a fixed order, so that a
    // directory printed on two machines lists the same names in the same places.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    return collator;
}

bool NameOrder::less(const QString& a, const QString& b)
{
    static thread_local const QCollator names = collator();
    const int order = names.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}
