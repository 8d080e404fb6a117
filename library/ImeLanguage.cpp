/*
 * Answers every request as having no reading service and empties the output.
 */
#include "library/ImeLanguage.h"

bool CImeLanguage::Open()
{
    m_bOpen = false;
    return false;
}

bool CImeLanguage::GetReading(const std::string& /*name*/, std::string& reading)
{
    reading.clear();
    return false;
}
