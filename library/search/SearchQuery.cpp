#include "library/search/SearchQuery.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <cstddef>

namespace {

// The ideographic blank in UTF-8. No byte of it is ASCII, and in UTF-8 no
// character's bytes can be mistaken for the separators, quotes and operators
// the grammar looks for, so the scans below may walk byte by byte.
constexpr std::string_view kIdeographicBlank = "\xE3\x80\x80";

// What a find term is compared with: the path, one blank, then the reading,
// the romaji, the three comments and four music fields without separators.
constexpr std::string_view kTextExpression =
    "(movie_path || ' ' || kana || roma || comment1 || comment2 || comment3 || title || artist || album || writer)";

// Added to the select list for the star sorts: 1 when the movie carries that
// star tag. The doubled percent signs match as one in LIKE.
constexpr std::string_view kStarColumns =
    ", tag LIKE '%%\r\n★★★★★\r\n%%' ESCAPE '\\' AS star5"
    ", tag LIKE '%%\r\n★★★★\r\n%%' ESCAPE '\\' AS star4"
    ", tag LIKE '%%\r\n★★★\r\n%%' ESCAPE '\\' AS star3"
    ", tag LIKE '%%\r\n★★\r\n%%' ESCAPE '\\' AS star2"
    ", tag LIKE '%%\r\n★\r\n%%' ESCAPE '\\' AS star1";

// The same columns found by instr: each pattern above holds no letter (which LIKE
// would match in either case) and no wildcard between its ends, so LIKE finds
// exactly where this plain search finds, at a fraction of its cost.
constexpr std::string_view kStarColumnsByInstr =
    ", instr(tag, '\r\n★★★★★\r\n') > 0 AS star5"
    ", instr(tag, '\r\n★★★★\r\n') > 0 AS star4"
    ", instr(tag, '\r\n★★★\r\n') > 0 AS star3"
    ", instr(tag, '\r\n★★\r\n') > 0 AS star2"
    ", instr(tag, '\r\n★\r\n') > 0 AS star1";

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void RemoveSuffix(std::string& text, std::string_view suffix)
{
    if (EndsWith(text, suffix))
        text.erase(text.size() - suffix.size());
}

bool IsBraced(std::string_view text)
{
    return !text.empty() && text.front() == '{' && text.back() == '}';
}

// Every "{" and "}" taken off both ends.
std::string StripBraces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of("{}");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of("{}");
    return std::string(text.substr(first, last - first + 1));
}

// The length of the separator that starts at `pos`, 0 when none does.
std::size_t SeparatorAt(std::string_view text, std::size_t pos)
{
    const char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return 1;
    if (text.compare(pos, kIdeographicBlank.size(), kIdeographicBlank) == 0)
        return kIdeographicBlank.size();
    return 0;
}

std::string TrimSeparators(std::string_view text)
{
    for (;;) {
        if (!text.empty() && SeparatorAt(text, 0) != 0) {
            text.remove_prefix(SeparatorAt(text, 0));
        } else if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'
                                     || text.back() == '\n')) {
            text.remove_suffix(1);
        } else if (EndsWith(text, kIdeographicBlank)) {
            text.remove_suffix(kIdeographicBlank.size());
        } else {
            return std::string(text);
        }
    }
}

std::string StripDoubleQuotes(std::string_view text)
{
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of('"');
    return std::string(text.substr(first, last - first + 1));
}

bool IsOr(std::string_view token)
{
    return AsciiLower(token) == "or";
}

// A "-" or "!" with nothing after it: no term.
bool IsLoneOperator(std::string_view token)
{
    return token == "-" || token == "!";
}

// First pass: words, quoted phrases (kept with their quotes, an unclosed one
// too) and a "-" directly before a phrase joined to it.
std::vector<std::string> SplitTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    auto push = [&tokens](std::string_view piece) {
        std::string token = TrimSeparators(piece);
        if (!token.empty())
            tokens.push_back(std::move(token));
    };

    std::string word;
    std::string phrase;
    bool inQuotes = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '"') {
            if (inQuotes) {
                phrase += c;
                push(phrase);
                phrase.clear();
                inQuotes = false;
            } else {
                // Outside quotes the phrase is empty; a "-" right before the
                // quote makes the phrase a NOT term.
                const bool negated = word == "-";
                if (!negated)
                    push(word);
                word.clear();
                phrase.assign(negated ? std::string_view("-\"") : std::string_view("\""));
                inQuotes = true;
            }
            ++pos;
        } else if (inQuotes) {
            phrase += c;
            ++pos;
        } else if (const std::size_t separator = SeparatorAt(text, pos); separator != 0) {
            push(word);
            word.clear();
            pos += separator;
        } else {
            word += c;
            ++pos;
        }
    }
    push(word);
    push(phrase);
    return tokens;
}

// One term's condition. `wildcards` asks for a match of the whole text or tag
// instead of a match anywhere in it.
std::string FormatTerm(std::string_view token)
{
    const bool wildcards = token.find_first_of("*?") != std::string_view::npos;
    const std::string escaped = EscapeLikePattern(token);
    const std::string_view any = wildcards ? "" : "%";

    if (escaped.front() == '-') {
        const std::string term = StripDoubleQuotes(std::string_view(escaped).substr(1));
        std::string out = "(";
        out.append(kTextExpression).append(" NOT LIKE '").append(any).append(term).append(any);
        out.append("' ESCAPE '\\' AND tag NOT LIKE '").append(any).append("\r\n").append(term);
        out.append("\r\n").append(any).append("' ESCAPE '\\')");
        return out;
    }
    if (escaped.front() == '!') {
        const std::string term = StripDoubleQuotes(std::string_view(escaped).substr(1));
        std::string out = "(tag LIKE '";
        out.append(any).append("\r\n").append(term).append("\r\n").append(any).append("' ESCAPE '\\')");
        return out;
    }
    const std::string term = StripDoubleQuotes(escaped);
    std::string out = "(";
    out.append(kTextExpression).append(" LIKE '").append(any).append(term).append(any);
    out.append("' ESCAPE '\\' OR tag LIKE '").append(any).append("\r\n").append(term);
    out.append("\r\n").append(any).append("' ESCAPE '\\')");
    return out;
}

} // namespace

const std::array<SortLabel, 29> kSortLabels = {{
    {"アクセス(新しい順)", "last_date DESC"},
    {"アクセス(古い順)", "last_date"},
    {"ファイル(新しい順)", "file_date DESC"},
    {"ファイル(古い順)", "file_date"},
    {"スター数(多い順)", "star5 DESC, star4 DESC, star3 DESC, star2 DESC, star1 DESC, last_date DESC"},
    {"スター数(少ない順)", "star1 DESC, star2 DESC, star3 DESC, star4 DESC, star5 DESC, last_date DESC"},
    {"スコア(高い順)", "score DESC, last_date DESC"},
    {"スコア(低い順)", "score, last_date DESC"},
    {"再生数(多い順)", "view_count DESC, last_date DESC"},
    {"再生数(少ない順)", "view_count, last_date DESC"},
    {"名前かな(昇順)", "kana"},
    {"名前かな(降順)", "kana DESC"},
    {"ファイル名(昇順)", "movie_name"},
    {"ファイル名(降順)", "movie_name DESC"},
    {"ファイルパス(昇順)", "movie_path"},
    {"ファイルパス(降順)", "movie_path DESC"},
    {"サイズ(大きい順)", "movie_size DESC, last_date DESC"},
    {"サイズ(小さい順)", "movie_size, last_date DESC"},
    {"登録(新しい順)", "regist_date DESC"},
    {"登録(古い順)", "regist_date"},
    {"再生時間(長い順)", "movie_length DESC, last_date DESC"},
    {"再生時間(短い順)", "movie_length, last_date DESC"},
    {"コメント１(昇順)", "comment1, comment2, comment3, last_date DESC"},
    {"コメント１(降順)", "comment1 DESC, comment2 DESC, comment3 DESC, last_date DESC"},
    {"コメント２(昇順)", "comment2, comment1, comment3, last_date DESC"},
    {"コメント２(降順)", "comment2 DESC, comment1 DESC, comment3 DESC, last_date DESC"},
    {"コメント３(昇順)", "comment3, comment1, comment2, last_date DESC"},
    {"コメント３(降順)", "comment3 DESC, comment1 DESC, comment2 DESC, last_date DESC"},
    {"ランダム", "random()"},
}};

std::string NormalizeFindText(std::string_view text)
{
    if (IsBraced(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.compare(pos, kIdeographicBlank.size(), kIdeographicBlank) == 0) {
            out += ' ';
            pos += kIdeographicBlank.size();
        } else {
            out += text[pos++];
        }
    }
    return out;
}

std::string ParseFindText(std::string_view text)
{
    const std::vector<std::string> tokens = SplitTokens(text);
    std::string out;
    bool inGroup = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A lone operator stays a token, so that the term before it is not
        // joined to an "or" after it ("a - or b" finds a and b), but it adds
        // nothing itself: no text, no connector and no group, which nothing
        // might fill ("a - or" would give "P AND ()", which SQLite rejects).
        if (IsOr(tokens[i]) || IsLoneOperator(tokens[i]))
            continue;
        const bool last = i + 1 == tokens.size();
        const bool nextIsOr = !last && IsOr(tokens[i + 1]);
        if (!inGroup && nextIsOr) {
            out += '(';
            inGroup = true;
        }
        out += FormatTerm(tokens[i]);
        if (inGroup && nextIsOr) {
            out += " OR ";
        } else {
            if (inGroup)
                out += ')';
            inGroup = false;
            out += " AND ";
        }
    }
    RemoveSuffix(out, " OR ");
    RemoveSuffix(out, " AND ");
    if (inGroup)
        out += ')';
    return out;
}

std::string SortLabelToOrderBy(std::string_view text)
{
    if (text.empty())
        return {};
    if (IsBraced(text))
        return StripBraces(text);
    for (const SortLabel& entry : kSortLabels) {
        if (entry.label == text)
            return std::string(entry.orderBy);
    }
    return {};
}

std::string GetFindCondition(const SearchInputs& inputs)
{
    const std::string text = NormalizeFindText(inputs.findText);
    if (IsBraced(text))
        return StripBraces(text);
    return ParseFindText(text);
}

std::string GetFilterCondition(const SearchInputs& inputs)
{
    std::string out;
    // Plain filters are parsed as one text, so an "or" at the end of one joins
    // the first term of the next.
    std::string plain;
    bool anyPlain = false;
    for (const std::string& filter : inputs.filters) {
        if (IsBraced(filter)) {
            const std::string condition = StripBraces(filter);
            if (!condition.empty())
                out += "( " + condition + ") AND ";
        } else {
            if (anyPlain)
                plain += '\n';
            plain += filter;
            anyPlain = true;
        }
    }
    out += ParseFindText(plain);
    RemoveSuffix(out, " AND ");
    return out;
}

std::string GetScriptOrder(const SearchInputs& inputs, bool* replace)
{
    std::string_view order = inputs.scriptOrder;
    if (order.empty())
        return {};
    if (order.front() == '#') {
        if (replace != nullptr)
            *replace = true;
        order.remove_prefix(std::min(order.find_first_not_of('#'), order.size()));
    }
    return SortLabelToOrderBy(order);
}

bool SelectsEveryRow(const SearchInputs& inputs)
{
    return inputs.scriptWhere.empty() && GetFindCondition(inputs).empty() && GetFilterCondition(inputs).empty();
}

namespace {

std::string BuildStatement(const SearchInputs& inputs, std::string_view columns, std::string_view extraWhere,
                           std::string_view extraOrder, std::string_view table, std::string_view starColumns)
{
    if (table.empty())
        table = "movie";
    // The name is pasted into the statement, so only the two tables of movies pass.
    if (table != "movie" && table != "bookmark")
        return {};

    if (AsciiLower(NormalizeFindText(inputs.findText)) == "{::duplication}") {
        std::string sql = "SELECT * FROM ";
        sql.append(table);
        sql += " WHERE hash IN (SELECT hash FROM movie GROUP BY hash HAVING count(hash) > 1 ) "
               "ORDER BY movie_size DESC, movie_length DESC, hash;";
        return sql;
    }

    const std::string sortOrder = SortLabelToOrderBy(inputs.sortText);
    bool replace = false;
    const std::string scriptOrder = GetScriptOrder(inputs, &replace);
    // The skin may order by a star sort too; without the columns its order would
    // name columns that do not exist and the list would come up empty.
    const bool stars = sortOrder.find("star") != std::string::npos
        || scriptOrder.find("star") != std::string::npos;

    std::string sql = "SELECT ";
    if (columns.empty())
        sql += '*';
    else
        sql.append(columns);
    if (stars)
        sql.append(starColumns);
    sql.append(" FROM ").append(table).append(" WHERE ");

    for (const std::string& condition : {GetFindCondition(inputs), GetFilterCondition(inputs),
                                         inputs.scriptWhere, std::string(extraWhere)}) {
        if (!condition.empty())
            sql += "(" + condition + ") AND ";
    }
    RemoveSuffix(sql, " AND ");
    RemoveSuffix(sql, " WHERE ");

    // Parts that are empty are left out; with none at all there is no ORDER BY,
    // which SQLite would reject.
    std::string order;
    auto addOrder = [&order](std::string_view part) {
        if (part.empty())
            return;
        if (!order.empty())
            order += ", ";
        order.append(part);
    };
    if (!replace)
        addOrder(sortOrder);
    addOrder(scriptOrder);
    addOrder(extraOrder);
    if (!order.empty())
        sql += " ORDER BY " + order;
    return sql;
}

} // namespace

std::string BuildSearchQuery(const SearchInputs& inputs, std::string_view columns, std::string_view extraWhere,
                             std::string_view extraOrder, std::string_view table)
{
    return BuildStatement(inputs, columns, extraWhere, extraOrder, table, kStarColumns);
}

std::string BuildResultQuery(const SearchInputs& inputs)
{
    return BuildStatement(inputs, "movie_id", {}, {}, {}, kStarColumnsByInstr);
}
