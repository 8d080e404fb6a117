// Kana readings of file names, from MeCab with its IPA dictionary in UTF-8. The
// document owns one; the registration job on the worker and the rename and the
// property sheet on the user-interface thread ask it, one call at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class CImeLanguage {
public:
    // The longest reading in bytes; longer ones are cut at a character boundary.
    static constexpr std::size_t kMaxReadingBytes = 1023;

    CImeLanguage();
    virtual ~CImeLanguage();
    CImeLanguage(const CImeLanguage&) = delete;
    CImeLanguage& operator=(const CImeLanguage&) = delete;

    // Loads MeCab and makes its one tagger. False, with one warning line in the
    // run log, when the library or its dictionary cannot be loaded; every
    // reading is empty then.
    bool Open();
    // The reading of a UTF-8 name into `reading`: each word's reading in
    // hiragana (ヴ stays, as the romaji table knows it), the word itself where
    // the dictionary has none, blanks between words kept. False (and "")
    // without a tagger or when MeCab fails.
    bool GetReading(const std::string& name, std::string& reading);
    bool IsOpen() const;

private:
    struct Tagger;
    mutable std::mutex m_lock;  // MeCab's tagger is not shared between threads
    std::unique_ptr<Tagger> m_tagger;
};

