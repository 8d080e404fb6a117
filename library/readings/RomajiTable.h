// The romaji reading of a kana reading, by the program's table of 150 kana and
// their romaji, which the user may change through "roma.txt" in the program
// folder. The registration, the rename and the recomputing command convert;
// start-up and that command load the file, or write it when it is missing.
#pragma once

#include <string>
#include <string_view>

// The number of entries of the table; a file can change them, never add any.
inline constexpr int kRomajiEntries = 150;

// The romaji of a kana text: every kana of the table becomes its romaji
// (combinations before single kana, in table order), a small っ doubles the
// following lower-case letter or becomes "ltu", "ー" becomes "-", and A-Z are
// lowered. Whatever the table does not know (kanji, katakana other than ヴ,
// symbols) stays as it is. Any thread; never overlaps a reload of the table.
std::string KanaToRomaji(std::string_view kana);

// Reads "kana:romaji" lines (UTF-8, else code page 932; CR LF or LF) and gives
// each kana of the table the romaji of its line, cut to 4 characters. Lines
// without ":" or with a kana the table lacks change nothing. False when the file
// cannot be read, and false with a warning (the table unchanged) when it is
// neither UTF-8 nor code page 932.
bool LoadRomajiTable(const std::string& path);

// Writes the table as "kana:romaji\r\n" lines in UTF-8, in table order,
// replacing the file. False when it cannot be written.
bool SaveRomajiTable(const std::string& path);
