// The reading service for kana readings of file names; the document owns one and
// the registration and the rename ask it. No input method is reached here, so it
// opens as unavailable and every reading is empty.
#pragma once

#include <string>

class CImeLanguage {
public:
    CImeLanguage() = default;
    virtual ~CImeLanguage() = default;

    // True when a reading service could be opened.
    bool Open();
    // The kana reading of a name into `reading`; false (and "") without a service.
    bool GetReading(const std::string& name, std::string& reading);
    bool IsOpen() const { return m_bOpen; }

private:
    bool m_bOpen = false;
};
