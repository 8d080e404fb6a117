// The font of the fields where the user types a script (the key editor, the
// tag-bar button editor): the Japanese monospace family fontconfig has for
// monospace Japanese text (IPAGothic), bold, 2 pixels above the application font.
#pragma once

#include <QFont>

// Needs the application object (it reads the application font).
QFont MakeScriptEditFont();
