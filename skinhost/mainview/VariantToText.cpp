/*
 * Leaves the conversion to Qt once invalid values are out.
 */
#include "skinhost/mainview/VariantToText.h"

std::string VariantToText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString().toStdString();
}
