// The form encoding of the web search's query: letters, digits and
// "!'()*-./:_~" are kept, a blank becomes "+", every other byte "%" and two
// lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

std::string UrlFormEncode(std::string_view text);
