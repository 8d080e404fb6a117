/*
 * Sorts a page's requests by name and hands each to the view, which does the work and fills the
 * reply. Commands pass on as raw text for the view to parse, while notices have their short
 * parameter keys unpacked here first. A name that matches no branch leaves the reply untouched.
 */
#include "skinhost/bridge/HtmlExternalFunc.h"

#include "shared/StreamOut.h"
#include "skinhost/html/ElementEvent.h"
#include "skinhost/html/HtmlViewEx.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A missing key and a value without leading digits both read as 0, so callers cannot tell them
// apart from a sent 0.
int ToInt(const CmdParams& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? 0 : std::atoi(it->second.c_str());
}

std::string Text(const CmdParams& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

}  // namespace

void CHtmlExternalFunc::ExecCmd(const std::string& text, ScriptReply& reply)
{
    m_view.ExecCmd(text, reply);
}

void CHtmlExternalFunc::Invoke(const ScriptRequest& request, ScriptReply& reply)
{
    const CmdParams& p = request.params;
    if (request.name == "exec") {
        ExecCmd(request.text, reply);
    } else if (request.name == "__event") {
        // The short keys belong to one notice only: "c" is the Ctrl state here but the column in
        // "__error".
        ElementEvent event;
        event.dispatchId = ToInt(p, "d");
        event.elementId = Text(p, "id");
        event.button = ToInt(p, "b");
        event.offsetX = std::strtod(Text(p, "x").c_str(), nullptr);
        event.offsetY = std::strtod(Text(p, "y").c_str(), nullptr);
        event.ctrl = ToInt(p, "c") != 0;
        event.shift = ToInt(p, "sh") != 0;
        event.alt = ToInt(p, "a") != 0;
        event.src = Text(p, "src");
        // Conversion stops at the first number that does not parse, and the remaining edges keep
        // the values the event was constructed with.
        std::sscanf(Text(p, "rect").c_str(), "%d,%d,%d,%d", &event.left, &event.top, &event.right, &event.bottom);
        PictureBox& picture = event.picture;
        // The seven numbers count only together. Since sscanf stores each one as it goes, a
        // shorter text would leave a half-filled box, so it is reset as a whole.
        if (std::sscanf(Text(p, "pic").c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf", &picture.pictureWidth,
                        &picture.pictureHeight, &picture.left, &picture.top, &picture.width, &picture.height,
                        &picture.zoom)
            != 7)
            picture = PictureBox();
        m_view.OnElementEvent(event, reply);
    } else if (request.name == "__error") {
        // The engine has no error code: it is always 0.
        const std::string message = Text(p, "m"), url = Text(p, "f");
        const int line = ToInt(p, "l"), column = ToInt(p, "c");
        // Without a handler in the view the error is only logged, and the page is answered "1".
        bool goOn = true;
        if (m_view.IsScriptErrorHandled()) {
            goOn = m_view.OnScriptError(line, column, 0, message, url);
        } else {
            g_streamOut.Warning("スクリプトエラー: %s (%s %d, %d)", message.c_str(), url.c_str(), line, column);
        }
        reply.Result() = goOn ? "1" : "0";
    } else if (request.name == "__focus") {
        m_view.SetActiveTagName(Text(p, "tag"));
    }
}
