// The texts of the events the main view raises on the page's qz object. Every
// value is escaped here and only here: script literals with EscapeJsString, texts
// shown as HTML with EscapeHtml first.
#include "skinhost/mainview/MainView.h"

#include "library/search/ScriptEscape.h"

#include <string>

namespace {

std::string Num(int value)
{
    return std::to_string(value);
}

// The order matters: the page's script engine undoes the outer script escaping first, which leaves
// text still escaped for HTML. Swapped, the HTML step would work on the script escapes instead of
// the plain text.
std::string HtmlJs(const std::string& text)
{
    return EscapeJsString(EscapeHtml(text));
}

}  // namespace

std::string CMainView::EventSkinEnter()
{
    return "qz.onSkinEnter()";
}

std::string CMainView::EventSkinLeave()
{
    return "qz.onSkinLeave()";
}

std::string CMainView::EventClearAll()
{
    return "qz.onClearAll()";
}

// Only param is escaped. The objects text goes between the brackets as it stands, so the caller
// must pass finished script expressions separated by commas; an empty text gives an empty array.
std::string CMainView::EventUpdate(const std::string& objects, const std::string& param)
{
    return "qz.onUpdate([" + objects + "], '" + EscapeJsString(param) + "')";
}

std::string CMainView::EventCreateThum(const std::string& object, int where)
{
    return "qz.onCreateThum(" + object + ", " + Num(where) + ")";
}

std::string CMainView::EventUpdateThum(const std::string& elementId, const std::string& path)
{
    return "qz.onUpdateThum('" + EscapeJsString(elementId) + "', '" + EscapeJsString(path) + "')";
}

std::string CMainView::EventSetSelect(int movieId, bool selected)
{
    return "qz.onSetSelect(" + Num(movieId) + ", " + (selected ? "1" : "0") + ")";
}

std::string CMainView::EventSetFocus(int movieId, bool focused)
{
    return "qz.onSetFocus(" + Num(movieId) + ", " + (focused ? "1" : "0") + ")";
}

// Carries the movie's resulting score, not the change: AddScores reads the column back before
// raising this.
std::string CMainView::EventModifyScore(int movieId, int score)
{
    return "qz.onModifyScore(" + Num(movieId) + ", " + Num(score) + ")";
}

// Turns the stored tag text, one tag per line, into a script array. For movie 7 the text "a", CR
// LF, "b", CR, CR, "c" gives qz.onModifyTags(7, ["a", "b", "c"]).
std::string CMainView::EventModifyTags(int movieId, const std::string& tagText)
{
    std::string text;
    text.reserve(tagText.size());
    for (std::size_t i = 0; i < tagText.size(); ++i) {
        if (tagText[i] == '\r') {
            text += '\n';
            // CR LF is one line break, so its line feed is skipped here; a lone CR also becomes a
            // line feed.
            if (i + 1 < tagText.size() && tagText[i + 1] == '\n')
                ++i;
        } else {
            text += tagText[i];
        }
    }
    std::string list;
    std::size_t pos = 0;
    // At pos equal to the size, the last pass finds an empty piece and moves pos past the end,
    // which stops the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos)
            list += "\"" + HtmlJs(text.substr(pos, end - pos)) + "\", ";
        pos = end + 1;
    }
    // Drops the last separator, a comma and a space; with no tags the list stays empty.
    if (list.size() >= 2)
        list.resize(list.size() - 2);
    return "qz.onModifyTags(" + Num(movieId) + ", [" + list + "])";
}

// ModifyField raises this once per command with the id it was given, so 0 stands for all the
// movies it updated.
std::string CMainView::EventModifyField(int movieId)
{
    return "qz.onModifyField(" + Num(movieId) + ")";
}

std::string CMainView::EventModifyPath(int movieId, const std::string& drive, const std::string& folder,
                                       const std::string& name, const std::string& extension,
                                       const std::string& reading)
{
    return "qz.onModifyPath(" + Num(movieId) + ", '" + HtmlJs(drive) + "', '" + HtmlJs(folder) + "', '"
           + HtmlJs(name) + "', '" + HtmlJs(extension) + "', '" + HtmlJs(reading) + "')";
}

std::string CMainView::EventRegistedFile(int movieId)
{
    return "qz.onRegistedFile(" + Num(movieId) + ")";
}

std::string CMainView::EventRemoveFile(int movieId)
{
    return "qz.onRemoveFile(" + Num(movieId) + ")";
}

std::string CMainView::EventImageBox(const std::string& address)
{
    return "qz.imageBoxImpl('" + EscapeJsString(address) + "')";
}

std::string CMainView::EventInfoBar(const std::string& text, int kind)
{
    return "qz.infoBarImpl('" + EscapeJsString(text) + "', " + Num(kind) + ")";
}
