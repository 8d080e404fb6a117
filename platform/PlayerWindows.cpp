/*
 * Finds and closes windows over Qt's own X11 connection. The entry function interns the atoms,
 * lists the top-level windows, and puts each through checks of visibility, transience, process id
 * and title before it sends a close message. Each helper waits for its reply from the X server,
 * except the sending of the message, which is only queued until the flush at the end.
 */
#include "platform/PlayerWindows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// xcb hands out replies allocated with malloc, so they must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The 0 asks the server to create a missing atom, so XCB_ATOM_NONE here means that the request
// failed.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

XcbReply<xcb_get_property_reply_t> GetProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                               xcb_atom_t type, std::uint32_t maxWords)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, maxWords), nullptr));
    // The server answers for a missing property too, with type NONE; that becomes null here. A
    // property of another type than asked for still comes back, with its real type and no value,
    // so callers check format and length as well.
    if (reply && reply->type == XCB_ATOM_NONE)
        reply.reset();
    return reply;
}

std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList)
{
    std::vector<xcb_window_t> windows;
    if (clientList != XCB_ATOM_NONE) {
        if (auto list = GetProperty(c, root, clientList, XCB_ATOM_WINDOW, 1u << 16); list && list->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            // The length is in bytes and each id takes four: 12 bytes are 3 windows.
            windows.assign(ids, ids + xcb_get_property_value_length(list.get()) / 4);
            // An empty list counts as an answer too; the root's children are not tried then.
            return windows;
        }
    }
    // No window manager: the root's children are the top-level windows.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t* ids = xcb_query_tree_children(tree.get());
        windows.assign(ids, ids + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

std::optional<std::uint32_t> WindowPid(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmPid)
{
    auto pid = GetProperty(c, window, wmPid, XCB_ATOM_CARDINAL, 1);
    // The length check keeps the read below inside the reply, which has no value when the
    // property's type is not CARDINAL.
    if (!pid || pid->format != 32 || xcb_get_property_value_length(pid.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
}

std::string WindowTitle(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8)
{
    // The same 1024 characters of a title as ever (at most four bytes each).
    constexpr std::uint32_t kTitleWords = 1024;
    auto title = netName != XCB_ATOM_NONE ? GetProperty(c, window, netName, utf8, kTitleWords) : nullptr;
    // Older title property, accepted in whatever text type it has; its bytes are returned
    // unconverted.
    if (!title)
        title = GetProperty(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleWords);
    if (!title || title->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(title.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(title.get())));
}

void AskToClose(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t deleteWindow)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
}

}  // namespace

void CloseEarlierPlayerWindows(std::vector<std::uint32_t>& pids, const std::string& fileTitle)
{
    if (pids.empty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The connection belongs to Qt and must not be disconnected here. It is null when Qt runs
    // without X11.
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr)
        return;

    const xcb_atom_t clientList = InternAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = InternAtom(c, "_NET_WM_PID");
    const xcb_atom_t netName = InternAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = InternAtom(c, "UTF8_STRING");
    const xcb_atom_t protocols = InternAtom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = InternAtom(c, "WM_DELETE_WINDOW");
    // Only these three are indispensable: the client list and the UTF-8 title have fallbacks.
    if (wmPid == XCB_ATOM_NONE || protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return;

    bool asked = false;
    for (const xcb_window_t window : TopLevelWindows(c, screen->root, clientList)) {
        if (pids.empty())
            break;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        // A minimised window counts as unmapped where the window manager unmaps it, and is then
        // left open.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // The property's presence is enough; which window it names is not looked at.
        if (GetProperty(c, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1))
            continue;
        const std::optional<std::uint32_t> pid = WindowPid(c, window, wmPid);
        if (!pid)
            continue;
        const auto it = std::find(pids.begin(), pids.end(), *pid);
        if (it == pids.end())
            continue;
        // A byte-for-byte, case-sensitive search. An empty fileTitle is found in every title, so
        // the process id alone would decide.
        if (WindowTitle(c, window, netName, utf8).find(fileTitle) == std::string::npos)
            continue;
        AskToClose(c, window, protocols, deleteWindow);
        // With pids {41, 52} and a match for 41, {52} remains, and a second window of process 41
        // is passed over.
        pids.erase(it);
        asked = true;
    }
    // The last message may still sit in xcb's buffer, as no later request waits for a reply and
    // pushes it out.
    if (asked)
        xcb_flush(c);
}
