// libFuzzer target of the XML document: any bytes are parsed, every element is
// visited with every reading operation, and a child appended with the input as
// its text must read back unchanged. Malformed text may never stop the parse or
// make it read outside the text.
#include "shared/XmlDoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxVisits = 256;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Visits the children of the current level; each level works on its own copy,
// since the document has no way back up.
void Walk(CXmlDoc& doc, int depth, int& visits)
{
    while (visits < kMaxVisits && doc.FindElement()) {
        ++visits;
        const std::string name = doc.GetElementName();
        Check(!name.empty());
        (void)doc.GetText();
        (void)doc.GetAttribute("x");
        (void)doc.GetAttribute(name);
        const std::string inner = doc.GetInnerMarkup();
        Check(inner.size() <= doc.GetDocText().size());
        if (depth < 32) {
            CXmlDoc child = doc;
            if (child.EnterElement())
                Walk(child, depth + 1, visits);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CXmlDoc doc;
    doc.LoadText(text);
    Check(doc.GetDocText() == text);
    int visits = 0;
    Walk(doc, 0, visits);

    // The writer escapes what the reader unescapes: an appended child reads back.
    CXmlDoc block;
    block.AppendElement("fields");
    block.EnterElement();
    block.AppendElement("title", text);
    block.SetAttribute("v", text);
    CXmlDoc again(block.GetDocText());
    Check(again.GetErrorText().empty());
    Check(again.FindElement("fields"));
    Check(again.EnterElement());
    Check(again.FindElement("title"));
    const std::string back = again.GetText();
    // Numeric references in the input are resolved on the way back; anything
    // else must come back byte for byte.
    if (text.find("&#") == std::string_view::npos) {
        Check(back == text);
        Check(again.GetAttribute("v") == text);
    }
    return 0;
}
