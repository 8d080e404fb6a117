// The statement behind the getRelation script command: the words of a text and
// one SELECT that scores every movie by the words its name contains (the first
// word counting twice). CMainView::QueryRelation runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text split at "/", each piece trimmed of blanks and ideographic blanks
// (U+3000) at both ends; empty pieces are dropped.
std::vector<std::string> SplitRelationWords(std::string_view text);

// Every column of movie, one 0/1 column per word named by its number ("1",
// "2", ...) and the score "final"; only movies with a score above 0, best first,
// then by `order` (the skin's own ordering terms; none when empty), at most
// `limit` rows (a negative limit is none). Each word matches literally, its
// "%", "_" and "\" included. Empty when there are no words.
std::string BuildRelationQuery(const std::vector<std::string>& words, std::string_view order, int limit);
