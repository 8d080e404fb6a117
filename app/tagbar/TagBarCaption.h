// The caption of a tag-bar control exactly as stored: menus and tool buttons
// read "&" as a mnemonic and tool buttons drop "..." and outer blanks, so the
// caption is set with every "&" doubled and as the button text too.
#pragma once

#include <string>

class QAction;

void SetTagBarCaption(QAction& action, const std::string& caption);
// The caption as it was set.
std::string TagBarCaption(const QAction& action);
