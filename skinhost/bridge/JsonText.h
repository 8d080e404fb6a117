// Texts placed into script the program runs in a page (DOM writes, function
// arguments, the bridge's replies) travel as JSON string literals, which can hold
// any text. Used by the views and the bridge's scheme handler.
#pragma once

#include <string>
#include <string_view>

// '"' + the UTF-8 text with '"', '\', control characters, U+2028 and U+2029
// escaped + '"'.
std::string JsonQuote(std::string_view text);
