// The notation every script command writes its answer in: scalars as plain text,
// records as single-quoted object literals, lists in square brackets. The
// command interpreter and the views build their answers with these helpers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// "'" + the text escaped for a single-quoted script literal + "'".
std::string QuoteResultText(std::string_view text);

// "{'key':'value',...}", each value escaped; "{}" without fields.
std::string MakeResultRecord(const std::vector<std::pair<std::string, std::string>>& fields);

// "[a,b,...]" with the items as given and no trailing comma; "[]" when empty.
std::string MakeResultList(const std::vector<std::string>& items);
