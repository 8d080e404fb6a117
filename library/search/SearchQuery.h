// Turns what the user and the skin asked for (find text, active filters, sort
// label, the skin's own condition and order) into the one SELECT whose rows make
// the result list. The main frame fills SearchInputs from its find and sort boxes
// and the active document; the main view and the script commands run the result.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Everything a search is built from, as the user and the skin left it.
struct SearchInputs {
    std::string findText;              // the find box's text as typed
    std::vector<std::string> filters;  // the document's active filters, in order
    std::string sortText;              // the sort box's current label
    std::string scriptWhere;           // the skin's raw condition, or empty
    std::string scriptOrder;           // a sort label or braced list; "#" first replaces the sort box's order
};

// One entry of the sort box with the ORDER BY list it stands for.
struct SortLabel {
    std::string_view label;
    std::string_view orderBy;
};

// The sort box's entries in the order the box lists them, so that a stored index
// and its label always agree. SortLabelToOrderBy reads the same table.
extern const std::array<SortLabel, 29> kSortLabels;

// Unless the text is a braced raw condition, every ideographic blank (U+3000)
// becomes an ASCII blank.
std::string NormalizeFindText(std::string_view text);

// The SQL condition of a find or filter text: words, quoted phrases, "or" groups,
// "-" NOT terms, "!" tag terms and the wildcards "*" and "?". Empty when the text
// holds no term. Every term is quoted for LIKE, so no text can change the SQL.
std::string ParseFindText(std::string_view text);

// The ORDER BY list of a sort label, or of a braced raw list with its braces
// taken off; empty for an empty text and for any text that is neither.
std::string SortLabelToOrderBy(std::string_view text);

// The condition of the find text: a braced text is a raw condition, anything
// else goes through ParseFindText.
std::string GetFindCondition(const SearchInputs& inputs);
// The condition of all active filters: braced ones as raw conditions first, the
// others parsed as one text, joined by line feeds.
std::string GetFilterCondition(const SearchInputs& inputs);
// The skin's order as an ORDER BY list; sets *replace (when given) when the skin
// asked to replace the sort box's order.
std::string GetScriptOrder(const SearchInputs& inputs, bool* replace);

// Whether the statement has no condition at all, and so lists every row of its
// table (with BuildSearchQuery's `extraWhere` left empty).
bool SelectsEveryRow(const SearchInputs& inputs);

// The whole statement, without LIMIT. `columns` empty selects every column;
// `table` empty means "movie", and any name but "movie" and "bookmark" gives
// an empty statement. The raw conditions and orders (braced texts, the skin's,
// `extraWhere`, `extraOrder`) are SQL by design: run the result as one statement
// (prepare it; never hand it to an executor that runs what follows a ";").
std::string BuildSearchQuery(const SearchInputs& inputs, std::string_view columns = {},
                             std::string_view extraWhere = {}, std::string_view extraOrder = {},
                             std::string_view table = {});

// The statement of the main view's result list: BuildSearchQuery's with
// "movie_id" as its columns, its star columns found with instr instead of LIKE
// (the same values, and the same rows in the same order, at a fraction of the
// cost).
std::string BuildResultQuery(const SearchInputs& inputs);
