// A value a page's script returned, as text: what the version box and the
// commands show of it. Used by the main view.
#pragma once

#include <QVariant>

#include <string>

// Numbers in their shortest decimal form, flags as "true" or "false", texts as
// they are; null and undefined give "".
std::string VariantToText(const QVariant& value);
