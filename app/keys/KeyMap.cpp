/*
 * Keeps the key bindings as a list in file order and moves them between memory and the key-map
 * file. Load decodes the file's text, drops its comment lines and hands the rest to Parse, which
 * appends one binding per valid record; Save writes the same format back. Lookups run from the
 * front, so of two bindings for one key the earlier is in force. Parse and ResetToDefaults only
 * append, so Load clears the list before each of them.
 */
#include "app/keys/KeyMap.h"

#include "app/keys/KeyCommandTable.h"
#include "app/keys/KeyText.h"
#include "library/document/HelpPages.h"
#include "library/document/QuazelApp.h"
#include "platform/PromptService.h"
#include "shared/FileStatus.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>


std::unique_ptr<CKeyMap> g_keyMap;

namespace {

struct DefaultScript {
    const char* title;
    const char* key;
    const char* script;
};

// Save appends these to the file text when asked, not to m_bindings. They reach the map when Load
// reads the new file back. The keys are in key text notation: "1" is the bare digit, "^1" the
// digit with Ctrl.
constexpr DefaultScript kDefaultScripts[] = {
    {"タグ付け外し： ★", "1", "qz.flipTag('★');"},
    {"タグ付け外し： ★★", "2", "qz.flipTag('★★');"},
    {"タグ付け外し： ★★★", "3", "qz.flipTag('★★★');"},
    {"タグ付け外し： ★★★★", "4", "qz.flipTag('★★★★');"},
    {"タグ付け外し： ★★★★★", "5", "qz.flipTag('★★★★★');"},
    {"検索： ★", "^1", "qz.find('★');"},
    {"検索： ★★", "^2", "qz.find('★★');"},
    {"検索： ★★★", "^3", "qz.find('★★★');"},
    {"検索： ★★★★", "^4", "qz.find('★★★★');"},
    {"検索： ★★★★★", "^5", "qz.find('★★★★★');"},
};

constexpr const char* kSaveFailed = "セーブできませんでした";

bool IsLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Every line whose first character that is not white space is ";" goes with its
// line feed; a last comment line without one goes too.
std::string DropCommentLines(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::size_t first = pos;
        while (first < next && IsLineBlank(text[first]))
            ++first;
        // Blank lines are kept, since their scan ends at the line feed or at the end of the text.
        // "\t; x\r\n" goes, "a ; x" stays because its first character that is not blank is "a".
        if (first >= next || text[first] != ';')
            kept.append(text, pos, next - pos);
        pos = next;
    }
    return kept;
}

std::string Trim(const std::string& text, const char* set)
{
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

// Leading blanks and a sign, then digits up to the first other character.
long ReadDecimal(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// Whether something, a link too, holds the name, or that cannot be told.
bool NameMayBeTaken(const std::string& path)
{
    // ENOENT and ENOTDIR mean that nothing has this name. Another error, such as a folder that may
    // not be searched, leaves the question open and counts as taken, so that Load does not write
    // there. errno has to be read straight after LinkExists, before another call can change it.
    return LinkExists(path) || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace

void CKeyMap::ResetToDefaults()
{
    for (const KEY_COMMAND& row : g_keyCommandTable) {
        if (row.id == 0)
            break;
        if (row.defaultKey.empty())
            continue;
        const std::uint32_t key = ParseKeyText(row.defaultKey);
        // Modifiers alone do not make a key: a text such as "^" gives 0x20000, whose code part is
        // 0.
        if ((key & kKeyCodeMask) == 0)
            continue;
        m_bindings.push_back(KEY_BINDING{key, row.command, std::string(row.name), {}});
    }
}

bool CKeyMap::Load(const std::string& path)
{
    m_bindings.clear();
    std::optional<std::string> content = ReadWholeFile(path);
    if (!content) {
        // The defaults are in place before anything else is tried, so each early return below
        // leaves a usable map.
        ResetToDefaults();
        if (NameMayBeTaken(path)) {
            // Writing the defaults over it would lose the user's keys.
            g_streamOut.Warning("キーマップファイルを読めないため、既定のキーを使います。%s", path.c_str());
            return true;
        }
        if (!Save(path, true))
            return true;
        // The file just written is read back because it holds the default scripts as well, which
        // ResetToDefaults does not add. If this read fails, the map keeps the default commands.
        content = ReadWholeFile(path);
        if (!content)
            return true;
        // Without this, Parse would append the default commands a second time.
        m_bindings.clear();
    }
    // Text that is not valid UTF-8 is taken to be in the legacy encoding and converted.
    std::string text = IsValidUtf8(*content) ? std::move(*content) : DecodeLegacyText(*content);
    // Comment lines have to go before Parse, because a "#" inside one would start a record.
    Parse(DropCommentLines(text));
    // Only a file that was read becomes the path that Save uses when it is given none.
    m_strPath = path;
    return true;
}

// Text is cut at each "#", and a record that lacks a line break, a "::" or a known key is skipped
// without stopping the others. For "#New\r\n^N::QZAPP101" the record is "New\r\n^N::QZAPP101": the
// title is "New", the key 0x2004E (Ctrl and "N"), and the command that of row 101.
void CKeyMap::Parse(const std::string& text)
{
    std::size_t pos = 0;
    // The last record ends at text.size(), which sets pos one past it and ends the loop. A text
    // that ends in "#" gives one more, empty record.
    while (pos <= text.size()) {
        std::size_t end = text.find('#', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string record = Trim(text.substr(pos, end - pos), " \r\n\t");
        pos = end + 1;
        if (record.empty())
            continue;

        const std::size_t lineFeed = record.find('\n');
        if (lineFeed == std::string::npos)
            continue;
        KEY_BINDING binding;
        binding.title = Trim(record.substr(0, lineFeed), "# \r\n\t");
        // The search for "::" starts after the title line, so a "::" in the title is not taken for
        // the separator. The first one found splits key and contents; later ones stay in the
        // script.
        const std::string rest = record.substr(lineFeed);
        const std::size_t colons = rest.find("::");
        if (colons == std::string::npos)
            continue;
        binding.key = ParseKeyText(Trim(rest.substr(0, colons), ": \r\n\t"));
        if ((binding.key & kKeyCodeMask) == 0)
            continue;
        // The substring still starts with the separator, which is why the trimmed set holds the
        // colon.
        const std::string contents = Trim(rest.substr(colons), ": \r\n\t");
        if (contents.compare(0, 5, "QZAPP") == 0) {
            const long id = ReadDecimal(contents.substr(5));
            // The range check keeps the cast to int exact. strtol gives LONG_MAX for a number too
            // large for it, and that is refused here too.
            const KEY_COMMAND* row = id >= 0 && id <= 100000 ? FindKeyCommandRow(static_cast<int>(id)) : nullptr;
            if (row == nullptr)
                continue;
            binding.command = row->command;
            // The table's name replaces the title in the file, so a title from the file counts for
            // script bindings only.
            binding.title = std::string(row->name);
        } else {
            binding.script = contents;
        }
        m_bindings.push_back(std::move(binding));
    }
}

bool CKeyMap::Save(const std::string& requestedPath, bool withDefaultScripts)
{
    const std::string path = requestedPath.empty() ? m_strPath : requestedPath;
    if (path.empty()) {
        ShowErrorMessage("%s", kSaveFailed);
        return false;
    }

    std::string text;
    const std::string help = HasApp() ? GetHelpPageUrl(theApp().Profile(), HelpPage::Online) : std::string();
    // All these lines but the empty last one start with ";", so the next Load drops them, the
    // "#title" sample included.
    for (const std::string& line : {std::string("; "), std::string("; 詳しくはWikiをご覧ください"), "; " + help,
                                    std::string("; "), std::string("; 行頭が ; ならその行は無視される"),
                                    std::string("; "), std::string("; 記述方式"), std::string("; \t#title"),
                                    std::string("; \tkey::contents"), std::string()})
        text += line + "\r\n";
    for (const KEY_BINDING& binding : m_bindings) {
        text += "#" + binding.title + "\r\n" + FormatKeyText(binding.key) + "::";
        if (binding.command != 0)
            text += "QZAPP" + std::to_string(GetKeyIdForCommand(binding.command));
        else
            text += binding.script;
        text += "\r\n\r\n";
    }
    if (withDefaultScripts) {
        for (const DefaultScript& entry : kDefaultScripts)
            text += std::string("#") + entry.title + "\r\n" + entry.key + "::" + entry.script + "\r\n\r\n";
    }

    if (!WriteFileAtomically(path, text)) {
        ShowErrorMessage("%s", kSaveFailed);
        return false;
    }
    return true;
}

bool CKeyMap::Find(std::uint32_t key, std::string& script, unsigned& commandId) const
{
    std::string title;
    return Find(key, script, commandId, title);
}

bool CKeyMap::Find(std::uint32_t key, std::string& script, unsigned& commandId, std::string& title) const
{
    for (const KEY_BINDING& binding : m_bindings) {
        if (binding.key == key) {
            script = binding.script;
            commandId = binding.command;
            title = binding.title;
            return true;
        }
    }
    // Without a match only the command is reset; script and title keep what the caller had in
    // them, so the result has to be tested first.
    commandId = 0;
    return false;
}

// Later bindings of the same key are left as they are, hidden behind the first one.
void CKeyMap::Set(std::uint32_t key, unsigned command, const std::string& title, const std::string& script)
{
    for (KEY_BINDING& binding : m_bindings) {
        if (binding.key == key) {
            binding.command = command;
            binding.title = title;
            binding.script = script;
            return;
        }
    }
    m_bindings.push_back(KEY_BINDING{key, command, title, script});
}

// Takes away the first match only. A second binding of the key, if there is one, is what Find
// returns from then on.
void CKeyMap::Remove(std::uint32_t key)
{
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        if (it->key == key) {
            m_bindings.erase(it);
            return;
        }
    }
}

void CKeyMap::RemoveAll(std::uint32_t key)
{
    std::erase_if(m_bindings, [key](const KEY_BINDING& binding) { return binding.key == key; });
}

std::uint32_t CKeyMap::FindKeyForCommand(unsigned command) const
{
    // Script bindings carry command 0, so a search for 0 would return the key of some script.
    if (command == 0)
        return 0;
    for (const KEY_BINDING& binding : m_bindings) {
        if (binding.command == command)
            return binding.key;
    }
    return 0;
}

std::string CKeyMap::GetKeyTextForCommand(unsigned command) const
{
    const std::uint32_t key = FindKeyForCommand(command);
    return key != 0 ? FormatKeyDisplayText(key) : std::string();
}
