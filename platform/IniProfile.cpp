#include "platform/IniProfile.h"

#include "shared/TextConvert.h"
#include "shared/FileWrite.h"
#include "shared/UniqueFd.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text)
{
    return TrimChars(text, kBlanks);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsComment(std::string_view trimmed)
{
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// "[name]" with anything after the bracket ignored; a line without the closing
// bracket is no header and stays in the file untouched.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    const size_t close = trimmed.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> ParseEntry(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || IsComment(trimmed) || trimmed.front() == '[')
        return std::nullopt;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Entry{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// A file that is not valid UTF-8 comes from an older installation and is read as
// code page 932. Lines end in LF or CR LF.
std::vector<std::string> SplitLines(std::string_view bytes)
{
    const std::string text = DecodeLegacyText(bytes);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

bool ReadAll(int fd, std::string& out)
{
    out.clear();
    char buffer[16384];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

// The lines of the file; none when it is missing or is no regular file.
std::vector<std::string> ReadLines(const std::string& path)
{
    // Non-blocking, so that a FIFO in the file's place cannot stall the caller.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    std::string bytes;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd.get(), bytes))
        return {};
    return SplitLines(bytes);
}

// Index of the key's line within the matching sections, or of the line after
// which a new key of that section goes (the header or the section's last key);
// `found` tells which. npos when no section matches.
size_t Locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key, bool& found)
{
    found = false;
    size_t insertAfter = std::string::npos;
    bool inSection = false, firstSection = false, seenSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i])) {
            inSection = EqualsIgnoringCase(*name, section);
            firstSection = inSection && !seenSection;
            if (inSection) {
                if (!seenSection)
                    insertAfter = i;
                seenSection = true;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = ParseEntry(lines[i])) {
            if (EqualsIgnoringCase(entry->key, key)) {
                found = true;
                return i;
            }
            if (firstSection)
                insertAfter = i;
        }
    }
    return insertAfter;
}

std::optional<std::string> FindValue(const std::string& path, std::string_view section, std::string_view key)
{
    const std::vector<std::string> lines = ReadLines(path);
    bool found = false;
    const size_t at = Locate(lines, Trim(section), Trim(key), found);
    if (!found)
        return std::nullopt;
    return std::string(ParseEntry(lines[at])->value);
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Opens and exclusively locks the file itself, created empty when missing. A
// writer replaces the file by renaming, so after waiting for the lock the name
// may already stand for a newer file: then that one is locked instead.
UniqueFd LockFile(const std::string& path, struct stat& st)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return UniqueFd();
        int locked;
        do
            locked = ::flock(fd.get(), LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
            return UniqueFd();
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            return fd;
    }
    return UniqueFd();
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace

IniProfile::IniProfile(std::string path) : m_path(std::move(path)) {}

std::string IniProfile::GetProfileString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const
{
    std::optional<std::string> value = FindValue(m_path, section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

int IniProfile::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::optional<std::string> value = FindValue(m_path, section, key);
    if (!value || value->empty())
        return defaultValue;
    std::string_view text = *value;
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+')
        text.remove_prefix(1);
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            break;  // clamped below; stop before the sum can overflow
    }
    const long long result = negative ? -magnitude : magnitude;
    if (result > INT_MAX)
        return INT_MAX;
    if (result < INT_MIN)
        return INT_MIN;
    return static_cast<int>(result);
}

bool IniProfile::GetProfileBinary(std::string_view section, std::string_view key,
                                  std::vector<std::uint8_t>& bytes) const
{
    const std::optional<std::string> value = FindValue(m_path, section, key);
    if (!value || value->empty() || value->size() % 2 != 0)
        return false;
    std::vector<std::uint8_t> decoded;
    decoded.reserve(value->size() / 2);
    for (size_t i = 0; i < value->size(); i += 2) {
        const char low = (*value)[i], high = (*value)[i + 1];
        if (low < 'A' || low > 'P' || high < 'A' || high > 'P')
            return false;
        decoded.push_back(static_cast<std::uint8_t>(((high - 'A') << 4) | (low - 'A')));
    }
    bytes = std::move(decoded);
    return true;
}

bool IniProfile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value)
{
    // A name that would not read back as itself is refused rather than written
    // into a line that means something else.
    section = Trim(section);
    key = Trim(key);
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    if (section.find(']') != std::string_view::npos || key.empty() || key.find('=') != std::string_view::npos ||
        key.front() == '[' || IsComment(key))
        return false;

    struct stat st {};
    const UniqueFd lock = LockFile(m_path, st);
    std::string bytes;
    if (!lock || !ReadAll(lock.get(), bytes))
        return false;
    std::vector<std::string> lines = SplitLines(bytes);

    bool found = false;
    const size_t at = Locate(lines, section, key, found);
    if (found) {
        const std::string oldKey(ParseEntry(lines[at])->key);  // keeps the file's spelling
        lines[at] = oldKey + "=" + std::string(value);
    } else if (at != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     std::string(key) + "=" + std::string(value));
    } else {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::string(key) + "=" + std::string(value));
    }
    // A reader sees either the old or the new file, never half of one.
    return WriteFileAtomically(m_path, Join(lines));
}

bool IniProfile::WriteProfileInt(std::string_view section, std::string_view key, int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return WriteProfileString(section, key, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

bool IniProfile::WriteProfileBinary(std::string_view section, std::string_view key,
                                   std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += static_cast<char>('A' + (byte & 0x0F));
        text += static_cast<char>('A' + (byte >> 4));
    }
    return WriteProfileString(section, key, text);
}
