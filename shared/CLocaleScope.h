// Switches the calling thread to the C locale for one scope. printf-style
// formatting of messages and log lines runs inside one, so that numbers never
// take the user's decimal comma, whatever locale the toolkit has set.
#pragma once

#include <locale.h>

class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = nullptr;
};
