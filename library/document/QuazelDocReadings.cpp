// The document's readings of names: the kana reading from the reading service
// it owns, which the registration, the rename and the property sheet ask.
#include "library/document/QuazelDoc.h"

#include "shared/TextConvert.h"

std::string CQuazelDoc::GetKanaReading(const std::string& name)
{
    std::string reading;
    m_ime.GetReading(CutUtf8(name, CImeLanguage::kMaxReadingBytes), reading);
    return reading;
}
