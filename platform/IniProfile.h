// The settings file "Quazel.ini": sections and keys found without regard to case,
// values kept as raw text, comments and order kept. The application's profile
// functions and the dialogs read and write through it, from any thread; several
// running instances may write the same file at once without losing each other's keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class IniProfile {
public:
    explicit IniProfile(std::string path);

    const std::string& Path() const { return m_path; }

    // The value, trimmed of blanks and tabs; `defaultValue` when the section or key
    // is missing (an empty value is still a value).
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const;
    // The value's optional sign and leading decimal digits (none: 0); the default
    // when the key is missing or its value is empty. Clamped to the range of int.
    int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
    // A byte block stored two letters per byte ("A" + low four bits, "A" + high four
    // bits). False, `bytes` unchanged, when the key is missing, empty or malformed.
    bool GetProfileBinary(std::string_view section, std::string_view key, std::vector<std::uint8_t>& bytes) const;

    // Sets the key: replaced where it stands, else added at the end of its section,
    // else added in a new section at the end of the file. The file is re-read under
    // a lock and replaced as a whole, so a concurrent writer's keys survive. False
    // when the file cannot be written, or when a name or value holds a line break
    // (it would add lines of its own), or a name could not be read back as written.
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);
    bool WriteProfileBinary(std::string_view section, std::string_view key, std::span<const std::uint8_t> bytes);

private:
    std::string m_path;
};
