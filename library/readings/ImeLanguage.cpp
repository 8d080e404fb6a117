#include "library/readings/ImeLanguage.h"

#include "shared/StreamOut.h"
#include "shared/LibraryHandle.h"
#include "shared/TextConvert.h"

#include <mecab.h>

#include <string_view>

namespace {

// MeCab is loaded when the document opens it, so that a system without it still
// runs (with empty readings).
constexpr const char* kMecabLibrary = "libmecab.so.2";

using MecabNew2 = mecab_t* (*)(const char*);
using MecabDestroy = void (*)(mecab_t*);
using MecabStrerror = const char* (*)(mecab_t*);
using MecabParseToNode = const mecab_node_t* (*)(mecab_t*, const char*, size_t);
using MecabDictionaryInfo = const mecab_dictionary_info_t* (*)(mecab_t*);

// The IPA dictionary's features: part of speech (4 fields), conjugation (2),
// base form, reading, pronunciation. The reading is the eighth.
constexpr std::size_t kReadingField = 7;

std::string_view FeatureField(std::string_view feature, std::size_t index)
{
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t comma = feature.find(',');
        if (comma == std::string_view::npos)
            return {};
        feature.remove_prefix(comma + 1);
    }
    return feature.substr(0, feature.find(','));
}

// Katakana U+30A1 to U+30F6 become the hiragana 0x60 below them; ヴ (U+30F4)
// stays, since the romaji table knows it in katakana. Works on the UTF-8 bytes,
// so every other byte is copied unchanged.
std::string KatakanaToHiragana(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i + 2 < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != 0xE3)
            continue;
        const auto second = static_cast<unsigned char>(out[i + 1]);
        const auto third = static_cast<unsigned char>(out[i + 2]);
        if (second == 0x82 && third >= 0xA1 && third <= 0xBF) {          // ァ to タ
            out[i + 1] = static_cast<char>(0x81);
            out[i + 2] = static_cast<char>(third - 0x20);
        } else if (second == 0x83 && third >= 0x80 && third <= 0x9F) {   // ダ to ミ
            out[i + 1] = static_cast<char>(0x81);
            out[i + 2] = static_cast<char>(third + 0x20);
        } else if (second == 0x83 && third >= 0xA0 && third <= 0xB6 && third != 0xB4) {  // ム to ヶ, not ヴ
            out[i + 1] = static_cast<char>(0x82);
            out[i + 2] = static_cast<char>(third - 0x20);
        } else {
            continue;
        }
        i += 2;
    }
    return out;
}

bool IsUtf8Charset(std::string_view charset)
{
    const std::string lower = AsciiLower(charset);
    return lower == "utf-8" || lower == "utf8";
}

}  // namespace

struct CImeLanguage::Tagger {
    LibraryHandle library;
    MecabDestroy destroy = nullptr;
    MecabParseToNode parse = nullptr;
    mecab_t* tagger = nullptr;

    ~Tagger()
    {
        if (tagger != nullptr)
            destroy(tagger);
    }
};

CImeLanguage::CImeLanguage() = default;
CImeLanguage::~CImeLanguage() = default;

bool CImeLanguage::Open()
{
    std::lock_guard lock(m_lock);
    m_tagger.reset();

    LibraryHandle library(::dlopen(kMecabLibrary, RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        const char* why = ::dlerror();
        g_streamOut.Warning("かな読みのライブラリを読み込めませんでした。%s", why != nullptr ? why : kMecabLibrary);
        return false;
    }
    auto tagger = std::make_unique<Tagger>();
    const auto create = LibrarySymbol<MecabNew2>(library, "mecab_new2");
    const auto errorText = LibrarySymbol<MecabStrerror>(library, "mecab_strerror");
    const auto dictionaryInfo = LibrarySymbol<MecabDictionaryInfo>(library, "mecab_dictionary_info");
    tagger->destroy = LibrarySymbol<MecabDestroy>(library, "mecab_destroy");
    tagger->parse = LibrarySymbol<MecabParseToNode>(library, "mecab_sparse_tonode2");
    if (create == nullptr || errorText == nullptr || dictionaryInfo == nullptr || tagger->destroy == nullptr ||
        tagger->parse == nullptr) {
        g_streamOut.Warning("かな読みのライブラリを読み込めませんでした。%s", kMecabLibrary);
        return false;
    }
    tagger->library = std::move(library);

    // The settings file (MECABRC, else the system's) names the dictionary.
    tagger->tagger = create("");
    if (tagger->tagger == nullptr) {
        const char* why = errorText(nullptr);
        g_streamOut.Warning("かな読みの辞書を開けませんでした。%s", why != nullptr ? why : "");
        return false;
    }
    // Names and readings are UTF-8; a dictionary in another encoding would
    // return readings in that encoding.
    const mecab_dictionary_info_t* info = dictionaryInfo(tagger->tagger);
    if (info == nullptr || info->charset == nullptr || !IsUtf8Charset(info->charset)) {
        g_streamOut.Warning("かな読みの辞書が UTF-8 ではありません。%s",
                            info != nullptr && info->filename != nullptr ? info->filename : "");
        return false;
    }
    m_tagger = std::move(tagger);
    return true;
}

bool CImeLanguage::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_tagger != nullptr;
}

bool CImeLanguage::GetReading(const std::string& name, std::string& reading)
{
    reading.clear();
    std::lock_guard lock(m_lock);
    if (!m_tagger)
        return false;
    const mecab_node_t* node = m_tagger->parse(m_tagger->tagger, name.data(), name.size());
    if (node == nullptr)
        return false;

    std::string text;
    std::size_t done = 0;  // bytes of `name` already read
    for (; node != nullptr; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE)
            continue;
        const std::size_t start = static_cast<std::size_t>(node->surface - name.data());
        if (start < done || start + node->length > name.size())
            continue;
        // MeCab skips blanks between words; they stay in the reading.
        text.append(name, done, start - done);
        const std::string_view surface(node->surface, node->length);
        const std::string_view word = FeatureField(node->feature != nullptr ? node->feature : "", kReadingField);
        text += word.empty() || word == "*" ? surface : word;
        done = start + node->length;
    }
    text.append(name, done);
    reading = CutUtf8(KatakanaToHiragana(text), kMaxReadingBytes);
    return true;
}
