#include "library/readings/RomajiTable.h"

#include "shared/StreamOut.h"
#include "shared/FileUtil.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct RomajiPair {
    const char* kana;
    const char* romaji;
};

// Hiragana (ヴ is the one katakana) in the Kunrei system, except ふ fu and the
// f- and v- combinations. Combinations come before single kana and the small
// kana come last: the conversion replaces in this order.
constexpr std::array<RomajiPair, kRomajiEntries> kBuiltinTable = {{
    {"きぃ", "kyi"}, {"ぎぃ", "gyi"}, {"きぇ", "kye"}, {"ぎぇ", "gye"}, {"きゃ", "kya"},
    {"ぎゃ", "gya"}, {"きゅ", "kyu"}, {"ぎゅ", "gyu"}, {"きょ", "kyo"}, {"ぎょ", "gyo"},
    {"しぃ", "syi"}, {"じぃ", "zyi"}, {"しぇ", "sye"}, {"じぇ", "zye"}, {"しゃ", "sya"},
    {"じゃ", "zya"}, {"しゅ", "syu"}, {"じゅ", "zyu"}, {"しょ", "syo"}, {"じょ", "zyo"},
    {"ちぃ", "tyi"}, {"ぢぃ", "dyi"}, {"ちぇ", "tye"}, {"ぢぇ", "dye"}, {"ちゃ", "tya"},
    {"ぢゃ", "dya"}, {"ちゅ", "tyu"}, {"ぢゅ", "dyu"}, {"ちょ", "tyo"}, {"ぢょ", "dyo"},
    {"にぃ", "nyi"}, {"にぇ", "nye"}, {"にゃ", "nya"}, {"にゅ", "nyu"}, {"にょ", "nyo"},
    {"ひぃ", "hyi"}, {"びぃ", "byi"}, {"ぴぃ", "pyi"}, {"ひぇ", "hye"}, {"びぇ", "bye"},
    {"ぴぇ", "pye"}, {"ひゃ", "hya"}, {"びゃ", "bya"}, {"ぴゃ", "pya"}, {"ひゅ", "hyu"},
    {"びゅ", "byu"}, {"ぴゅ", "pyu"}, {"ひょ", "hyo"}, {"びょ", "byo"}, {"ぴょ", "pyo"},
    {"ヴぁ", "va"},  {"ヴぃ", "vi"},  {"ヴぇ", "ve"},  {"ヴぉ", "vo"},  {"ヴ", "vu"},
    {"ふぁ", "fa"},  {"ふぃ", "fi"},  {"ふぇ", "fe"},  {"ふぉ", "fo"},  {"みぃ", "myi"},
    {"みぇ", "mye"}, {"みゃ", "mya"}, {"みゅ", "myu"}, {"みょ", "myo"}, {"りぃ", "ryi"},
    {"りぇ", "rye"}, {"りゃ", "rya"}, {"りゅ", "ryu"}, {"りょ", "ryo"}, {"か", "ka"},
    {"が", "ga"},    {"き", "ki"},    {"ぎ", "gi"},    {"く", "ku"},    {"ぐ", "gu"},
    {"け", "ke"},    {"げ", "ge"},    {"こ", "ko"},    {"ご", "go"},    {"さ", "sa"},
    {"ざ", "za"},    {"し", "si"},    {"じ", "zi"},    {"す", "su"},    {"ず", "zu"},
    {"せ", "se"},    {"ぜ", "ze"},    {"そ", "so"},    {"ぞ", "zo"},    {"た", "ta"},
    {"だ", "da"},    {"ち", "ti"},    {"ぢ", "di"},    {"つ", "tu"},    {"づ", "du"},
    {"て", "te"},    {"で", "de"},    {"と", "to"},    {"ど", "do"},    {"な", "na"},
    {"に", "ni"},    {"ぬ", "nu"},    {"ね", "ne"},    {"の", "no"},    {"は", "ha"},
    {"ば", "ba"},    {"ぱ", "pa"},    {"ひ", "hi"},    {"び", "bi"},    {"ぴ", "pi"},
    {"ふ", "fu"},    {"ぶ", "bu"},    {"ぷ", "pu"},    {"へ", "he"},    {"べ", "be"},
    {"ぺ", "pe"},    {"ほ", "ho"},    {"ぼ", "bo"},    {"ぽ", "po"},    {"ま", "ma"},
    {"み", "mi"},    {"む", "mu"},    {"め", "me"},    {"も", "mo"},    {"や", "ya"},
    {"ゆ", "yu"},    {"よ", "yo"},    {"ら", "ra"},    {"り", "ri"},    {"る", "ru"},
    {"れ", "re"},    {"ろ", "ro"},    {"わ", "wa"},    {"ゐ", "wi"},    {"ゑ", "we"},
    {"を", "wo"},    {"ん", "n"},     {"あ", "a"},     {"い", "i"},     {"う", "u"},
    {"え", "e"},     {"お", "o"},     {"ぁ", "a"},     {"ぃ", "i"},     {"ぅ", "u"},
    {"ぇ", "e"},     {"ぉ", "o"},     {"ゃ", "ya"},    {"ゅ", "yu"},    {"ょ", "yo"},
}};

// The longest romaji a file may give a kana, in characters.
constexpr std::size_t kMaxRomajiChars = 4;

constexpr std::string_view kSmallTsu = "っ";

// Every kana of the table is a hiragana (or ヴ) of three bytes starting with this one.
constexpr char kKanaLeadByte = '\xE3';
constexpr std::size_t kKanaBytes = 3;

// The table in use: the kana are fixed, the romaji may come from a file. The
// worker converts while the user-interface thread may reload.
struct CurrentTable {
    std::shared_mutex lock;
    std::array<std::string, kRomajiEntries> romaji;
    // Whether one pass over the text gives what replacing entry after entry
    // gives (see KanaToRomaji); false when some romaji is empty or holds a kana.
    bool singlePass = true;

    CurrentTable()
    {
        for (std::size_t i = 0; i < kBuiltinTable.size(); ++i)
            romaji[i] = kBuiltinTable[i].romaji;
    }

    void Changed()
    {
        singlePass = std::none_of(romaji.begin(), romaji.end(), [](const std::string& r) {
            return r.empty() || r.find(kKanaLeadByte) != std::string::npos;
        });
    }
};

// The entry of each kana and each pair of kana of the table, the first one
// where the table holds a kana twice.
const std::unordered_map<std::string_view, std::size_t>& EntryIndex()
{
    static const std::unordered_map<std::string_view, std::size_t> index = [] {
        std::unordered_map<std::string_view, std::size_t> map;
        for (std::size_t i = 0; i < kBuiltinTable.size(); ++i)
            map.emplace(kBuiltinTable[i].kana, i);
        return map;
    }();
    return index;
}

CurrentTable& Table()
{
    static CurrentTable table;
    return table;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// The first `count` characters of a UTF-8 text.
std::string FirstChars(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n)
        NextUtf8Char(text, pos);
    return std::string(text.substr(0, pos));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Each kana of the table replaced by its romaji in one pass from the left, a pair
// of kana before a single one. This is what replacing every entry in table order
// gives: the pairs come first in the table, and no two of them can overlap,
// since each ends in a small kana and none starts with one; and since no romaji
// is empty or holds a kana, no replacement makes a new match for a later entry.
// Bytes are compared as they are, so text that is not UTF-8 converts as before.
std::string ReplaceInOnePass(std::string_view text, const CurrentTable& table)
{
    const auto& index = EntryIndex();
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text[pos] == kKanaLeadByte) {
            bool matched = false;
            for (const std::size_t length : {2 * kKanaBytes, kKanaBytes}) {
                if (pos + length > text.size())
                    continue;
                const auto entry = index.find(text.substr(pos, length));
                if (entry != index.end()) {
                    out += table.romaji[entry->second];
                    pos += length;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
        }
        out += text[pos++];
    }
    return out;
}

}  // namespace

std::string KanaToRomaji(std::string_view kana)
{
    std::string text;
    {
        CurrentTable& table = Table();
        std::shared_lock lock(table.lock);
        if (table.singlePass) {
            text = ReplaceInOnePass(kana, table);
        } else {
            // A table whose romaji may feed later entries: entry after entry.
            text.assign(kana);
            for (std::size_t i = 0; i < kBuiltinTable.size(); ++i)
                ReplaceAll(text, kBuiltinTable[i].kana, table.romaji[i]);
        }
    }
    // A small っ doubles the consonant after it, or is written "ltu" at the end
    // and before anything but a lower-case letter. From the last one backwards,
    // so that "っっか" reads "kkka"; no marker character is put into the text,
    // since any character may already be in a file name.
    for (std::size_t pos = text.rfind(kSmallTsu); pos != std::string::npos;
         pos = pos == 0 ? std::string::npos : text.rfind(kSmallTsu, pos - 1)) {
        const std::size_t next = pos + kSmallTsu.size();
        const auto c = next < text.size() ? static_cast<unsigned char>(text[next]) : 0;
        if (c >= 0x61 && c <= 0x7F)
            text.replace(pos, kSmallTsu.size(), 1, static_cast<char>(c));
        else
            text.replace(pos, kSmallTsu.size(), "ltu");
    }
    ReplaceAll(text, "ー", "-");
    return AsciiLower(text);
}

bool LoadRomajiTable(const std::string& path)
{
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return false;
    const std::string text = DecodeLegacyText(*bytes);
    // Code page 932 marks what it cannot decode with U+FFFD; such a file is
    // neither of the two encodings and would write garbage into the table.
    if (!IsValidUtf8(*bytes) && text.find("\xEF\xBF\xBD") != std::string::npos) {
        g_streamOut.Warning("ローマ字変換表の文字コードを判別できないため読み込みませんでした。%s", path.c_str());
        return false;
    }

    std::array<std::optional<std::string>, kRomajiEntries> changes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines written on the old platform end in CR LF.
        std::erase(line, '\r');
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;  // an empty kana, which no entry has
        const std::string_view kana = std::string_view(line).substr(0, colon);
        for (std::size_t i = 0; i < kBuiltinTable.size(); ++i) {
            if (kana == kBuiltinTable[i].kana) {
                changes[i] = FirstChars(std::string_view(line).substr(colon + 1), kMaxRomajiChars);
                break;
            }
        }
    }

    CurrentTable& table = Table();
    std::unique_lock lock(table.lock);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i])
            table.romaji[i] = std::move(*changes[i]);
    }
    table.Changed();
    return true;
}

bool SaveRomajiTable(const std::string& path)
{
    std::string text;
    {
        CurrentTable& table = Table();
        std::shared_lock lock(table.lock);
        for (std::size_t i = 0; i < kBuiltinTable.size(); ++i)
            text += std::string(kBuiltinTable[i].kana) + ":" + table.romaji[i] + "\r\n";
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        return false;
    return std::fclose(file.release()) == 0;
}
