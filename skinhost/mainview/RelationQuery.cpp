#include "skinhost/mainview/RelationQuery.h"

#include "shared/TextConvert.h"

namespace {

constexpr std::string_view kIdeographicBlank = "\xE3\x80\x80";

std::string_view TrimBlanks(std::string_view text)
{
    for (bool changed = true; changed;) {
        changed = false;
        if (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
            changed = true;
        } else if (text.starts_with(kIdeographicBlank)) {
            text.remove_prefix(kIdeographicBlank.size());
            changed = true;
        }
        if (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
            changed = true;
        } else if (text.ends_with(kIdeographicBlank)) {
            text.remove_suffix(kIdeographicBlank.size());
            changed = true;
        }
    }
    return text;
}

// The word as a LIKE pattern for ESCAPE '\' matching it anywhere, quoted for SQL.
// "%" and "_" are escaped so that a name must hold the word as written (file names are full of "_").
std::string ContainsPattern(std::string_view word)
{
    std::string pattern = "%";
    for (const char c : word) {
        if (c == '\\' || c == '%' || c == '_')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return "'" + EscapeSqlQuotes(pattern) + "'";
}

}  // namespace

std::vector<std::string> SplitRelationWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = TrimBlanks(text.substr(start, end - start));
        if (!word.empty())
            words.emplace_back(word);
        start = end + 1;
    }
    return words;
}

std::string BuildRelationQuery(const std::vector<std::string>& words, std::string_view order, int limit)
{
    if (words.empty())
        return {};
    std::string inner = "SELECT *";
    std::string score;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string column = "[" + std::to_string(i + 1) + "]";
        inner += ", (movie_name LIKE " + ContainsPattern(words[i]) + " ESCAPE '\\') AS " + column;
        score += i == 0 ? "2 * " + column : " + " + column;
    }
    inner += " FROM movie";
    std::string sql = "SELECT *, (" + score + ") AS final FROM (" + inner + ") WHERE final > 0 ORDER BY final DESC";
    // An empty order leaves the score as the only ordering, not a dangling ", " that fails the statement.
    if (!order.empty()) {
        sql += ", ";
        sql.append(order);
    }
    sql += " LIMIT " + std::to_string(limit);
    return sql;
}
