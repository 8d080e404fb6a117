/*
 * Pairs each child name with a pointer into the caller's tags, then flattens a copy of each value
 * before adding it to the document, so the tags themselves stay unchanged.
 */
#include "tools/tagpeek/TagFieldsBlock.h"

#include "shared/XmlDoc.h"

#include <algorithm>
#include <string_view>

namespace {

std::string OneLine(std::string value)
{
    // Deleting "\r" first makes a "\r\n" pair give one blank: "a\r\nb" becomes "a b".
    std::erase(value, '\r');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

}  // namespace

std::string MakeTagFieldsBlock(const MusicTags& tags)
{
    const std::pair<const char*, const std::string*> children[] = {
        {"title", &tags.title},        {"artist", &tags.artist},
        {"album", &tags.album},        {"grouping", &tags.grouping},
        {"create_time", &tags.createTime}, {"writer", &tags.writer},
        {"genre", &tags.genre},        {"track", &tags.track},
        {"comment1", &tags.comment},
    };
    CXmlDoc doc;
    doc.AppendElement("fields", "");
    doc.EnterElement();
    for (const auto& [name, value] : children)
        doc.AppendElement(name, OneLine(*value));
    return doc.GetDocText();
}
