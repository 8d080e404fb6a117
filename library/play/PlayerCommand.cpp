/*
 * Turns a player setting into something that can be started: an executable path and a list of
 * argument strings. LocatePlayer settles the path by testing candidates on disk, while
 * BuildPlayerArguments has SplitCommandWords cut the template first and fills in the placeholders
 * afterwards. That order matters: blanks or quotes in a file name or comment arrive too late to
 * split an argument. The functions share no state.
 */
#include "library/play/PlayerCommand.h"

#include "library/jobs/ProgramRunners.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

bool IsExecutableFile(const std::string& path)
{
    // A folder can pass the X_OK test too, so the file test is needed beside it.
    return !path.empty() && PathIsFile(path) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string LocatePlayer(const std::string& program)
{
    const std::string resolved = ResolveProgramPath(program);
    if (IsExecutableFile(resolved))
        return resolved;
    // A name with a slash already says where the program is, so PATH is not searched for it.
    if (program.find('/') != std::string::npos)
        return {};
    const char* searchPath = std::getenv("PATH");
    std::string_view rest = searchPath != nullptr ? searchPath : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // Moves on before the entry is judged, so that a skipped entry cannot stall the loop;
        // without another colon the rest becomes empty and this is the last round.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // An empty entry would mean the current folder, which is nobody's choice here.
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string candidate(folder);
        candidate += '/';
        candidate += program;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

std::vector<std::string> SplitCommandWords(std::string_view text, std::vector<bool>* quoted)
{
    std::vector<std::string> words;
    std::vector<bool> wasQuoted;
    std::string word;
    bool inWord = false;
    bool anyQuote = false;
    auto finish = [&] {
        // inWord, not the text's length, decides whether a word exists: a "" b gives three words,
        // the middle one empty, while a run of blanks adds none.
        if (inWord) {
            words.push_back(std::move(word));
            wasQuoted.push_back(anyQuote);
        }
        word.clear();
        inWord = false;
        anyQuote = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            finish();
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (i + 1 < text.size())
                word += text[i + 1];
            // A backslash at the very end adds nothing, and the index then passes the end, which
            // the loop condition allows.
            i += 2;
        } else if (c == '\'') {
            anyQuote = true;
            const std::size_t end = text.find('\'', i + 1);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            word.append(text.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == '"') {
            anyQuote = true;
            ++i;
            while (i < text.size() && text[i] != '"') {
                // Before other characters the backslash itself is kept: "a\"b\n" becomes a"b\n,
                // with the last backslash and the n intact.
                if (text[i] == '\\' && i + 1 < text.size()
                    && (text[i + 1] == '"' || text[i + 1] == '\\' || text[i + 1] == '$' || text[i + 1] == '`')) {
                    word += text[i + 1];
                    i += 2;
                } else {
                    word += text[i++];
                }
            }
            ++i;  // the closing quote
        } else {
            word += c;
            ++i;
        }
    }
    finish();
    if (quoted != nullptr)
        *quoted = std::move(wasQuoted);
    return words;
}

std::vector<std::string> BuildPlayerArguments(std::string_view param, const std::string& path, int startSeconds,
                                              const std::array<std::string, 3>& comments)
{
    const std::string sec = std::to_string(startSeconds);
    // Widened before multiplying, since a 32-bit int would overflow from 2147484 seconds on.
    const std::string ms = std::to_string(static_cast<std::int64_t>(startSeconds) * 1000);
    const std::string time = FormatDuration(startSeconds);
    const std::pair<std::string_view, const std::string*> placeholders[] = {
        {"<sec>", &sec},          {"<ms>", &ms},           {"<time>", &time},         {"<cmt1>", &comments[0]},
        {"<cmt2>", &comments[1]}, {"<cmt3>", &comments[2]}, {"<file>", &path},
    };

    std::vector<bool> quoted;
    const std::vector<std::string> words = SplitCommandWords(param, &quoted);
    std::vector<std::string> arguments;
    bool fileUsed = false;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        std::string out;
        std::size_t i = 0;
        while (i < word.size()) {
            bool replaced = false;
            if (word[i] == '<') {
                for (const auto& [name, value] : placeholders) {
                    if (word.compare(i, name.size(), name) == 0) {
                        out += *value;
                        i += name.size();
                        // Compares addresses, not texts, so a comment that happens to equal the
                        // path does not count as the file.
                        fileUsed = fileUsed || value == &path;
                        replaced = true;
                        break;
                    }
                }
            }
            if (!replaced)
                out += word[i++];
        }
        // With both comments empty, -t "<cmt1>" <cmt2> gives -t and an empty argument, so an
        // option keeps its quoted value; the unquoted word vanishes.
        if (!out.empty() || quoted[w])
            arguments.push_back(std::move(out));
    }
    if (!fileUsed)
        arguments.push_back(path);
    return arguments;
}
