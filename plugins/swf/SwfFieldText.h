// The text of an edit field as paragraphs to lay out: plain text split at
// its line ends, or the HTML subset fields hold (p with its align, br, font
// with face, size and color, b, i, u; other tags keep their content) turned
// into Pango markup, with every colour put through the field's colour
// transform.
#pragma once

#include "plugins/swf/SwfRecords.h"

#include <string>
#include <vector>

struct SwfFieldParagraph {
    int align = 0;       // 0 left, 1 right, 2 centre, 3 justify
    std::string markup;  // Pango markup
    std::string plain;   // the same text without markup
};

// Device font names of fields mapped to fontconfig's: "_sans" to "sans",
// "_serif" to "serif", "_typewriter" to "monospace"; others unchanged.
std::string DeviceFontFamily(const std::string& name);

// `text` as paragraphs. `align` is the field's own; `password` shows every
// character as "*". Font sizes in the markup are in pixels.
std::vector<SwfFieldParagraph> SplitFieldText(const std::string& text, bool html, int align, bool password,
                                              const SwfCxform& cxform);
