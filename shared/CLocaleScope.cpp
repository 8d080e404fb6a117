/*
 * Installs one shared C locale on the calling thread through uselocale and puts that thread's
 * previous locale back on destruction.
 */
#include "shared/CLocaleScope.h"

namespace {

// The C locale object, made once and freed at exit.
class CLocaleObject {
public:
    CLocaleObject() : m_locale(::newlocale(LC_ALL_MASK, "C", nullptr)) {}
    ~CLocaleObject()
    {
        if (m_locale != nullptr)
            ::freelocale(m_locale);
    }
    CLocaleObject(const CLocaleObject&) = delete;
    CLocaleObject& operator=(const CLocaleObject&) = delete;
    locale_t get() const { return m_locale; }

private:
    locale_t m_locale;
};

}  // namespace

CLocaleScope::CLocaleScope()
{
    static const CLocaleObject cLocale;
    if (cLocale.get() != nullptr)
        m_previous = ::uselocale(cLocale.get());
}

CLocaleScope::~CLocaleScope()
{
    // Null means the constructor switched nothing, because newlocale or uselocale failed, so there
    // is nothing to restore.
    if (m_previous != nullptr)
        ::uselocale(m_previous);
}
