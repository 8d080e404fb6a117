/*
 * Watches folders through inotify and reports changes in them to handlers. Public calls add or
 * remove roots, each with a kernel watch on its folder and, on request, on the folders below; one
 * thread reads the kernel's events, turns them into notices and delivers them. The roots, the
 * watches and the moves waiting for their second half are shared under m_lock, which is released
 * before a handler's callback runs. Stopping drops the roots first, then waits for the thread to
 * answer, and only then reports the close. Methods ending in Locked expect the caller to hold the
 * lock.
 */
#include "library/watch/DirectoryChangeWatcher.h"

#include "library/watch/DelayedDirectoryChangeHandler.h"
#include "library/watch/DirectoryChangeHandler.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names only: writes into a file are no change of the library.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// These numbers are the watcher's own and not DelayedNotice kinds: 6 is kLost here but
// kWatchOpened there. Deliver turns them into handler calls. No kind stands for a modified file,
// because the watch mask asks for no such event.
enum NoticeKind { kAdded = 1, kRemoved = 2, kRenamed = 4, kReadError = 5, kLost = 6 };

// The slash test keeps siblings apart: for the folder "/m", "/m/a" is inside but "/m2/a" is not,
// as its third character is "2". The folder itself does not count as inside, so callers compare
// for equality separately.
bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

// Splits one read into records of varying length. A 5-letter name padded to 16 bytes after the
// 16-byte header makes a total of 32, the step to the next record. The header is copied out, so
// the data needs no alignment.
std::vector<InotifyEvent> ParseInotifyBuffer(const char* data, std::size_t size)
{
    std::vector<InotifyEvent> events;
    std::size_t offset = 0;
    while (size - offset >= sizeof(inotify_event)) {
        inotify_event header;
        std::memcpy(&header, data + offset, sizeof header);
        const std::size_t total = sizeof header + header.len;
        // A record that runs past the end is dropped with whatever follows. This also keeps offset
        // at or below size, so the unsigned subtraction in the loop test cannot wrap.
        if (total > size - offset)
            break;
        InotifyEvent event;
        event.wd = header.wd;
        event.mask = header.mask;
        event.cookie = header.cookie;
        // The kernel pads the name with NULs up to its length.
        const char* name = data + offset + sizeof header;
        event.name.assign(name, ::strnlen(name, header.len));
        events.push_back(std::move(event));
        offset += total;
    }
    return events;
}

CDirectoryChangeWatcher::~CDirectoryChangeWatcher()
{
    {
        // Notices still queued for the user-interface thread must not reach
        // handlers that may go with the watcher.
        std::lock_guard guard(m_lock);
        for (auto& [id, root] : m_roots)
            if (root.delayed)
                root.delayed->Stop();
    }
    // The join waits for a handler call in progress to return, so the watcher must not be
    // destroyed from its own thread. The handlers get no OnWatchClosed on this path.
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_lock);
            m_quit = true;
        }
        // Wakes the poll in ThreadMain, which looks at m_quit only after reading this descriptor;
        // hence the flag is set first.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wake.get(), &one, sizeof one);
        m_thread.join();
    }
}

// Starts the thread with the first watch; later calls find it joinable. The new thread takes
// m_lock before anything else, so it gets no further until the caller has filled in its root and
// let go. On failure the caller reads the reason from errno.
bool CDirectoryChangeWatcher::EnsureThreadLocked()
{
    if (m_thread.joinable())
        return true;
    m_inotify = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    m_wake = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!m_inotify || !m_wake)
        return false;
    m_thread = std::thread([this] { ThreadMain(); });
    m_threadId = m_thread.get_id();
    return true;
}

// Returns 0 or an errno value. The folder is checked and an older watch on the same path is
// cleared away before the new root is entered. Paths are compared as text, so two spellings of one
// folder count as two roots.
unsigned long CDirectoryChangeWatcher::WatchDirectory(const std::string& folder, CDirectoryChangeHandler* handler,
                                                      bool subtree)
{
    if (folder.empty() || handler == nullptr)
        return EINVAL;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return static_cast<unsigned long>(errno);
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // A folder watched already keeps its watch when nothing changes; with another
    // handler or subfolder flag the old watch is stopped first (outside the lock).
    std::vector<int> replaced;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_roots.begin(); it != m_roots.end();) {
            if (it->second.folder != folder) {
                ++it;
            } else if (it->second.dead) {
                // A dead root has lost its folder but stays in the map until a stop or a new watch
                // on the same path removes it.
                if (it->second.delayed)
                    it->second.delayed->Stop();
                it = m_roots.erase(it);
            } else if (it->second.handler == handler && it->second.subtree == subtree) {
                // Nothing is opened again, so the handler gets no second OnWatchOpened.
                return 0;
            } else {
                replaced.push_back(it->first);
                ++it;
            }
        }
    }
    // StopRoots takes m_lock itself and waits for the thread, so calling it with the lock held
    // would deadlock.
    if (!replaced.empty())
        StopRoots(replaced);
    std::shared_ptr<CDirectoryChangeHandler> delivery;
    {
        std::lock_guard guard(m_lock);
        if (!EnsureThreadLocked()) {
            const int error = errno;
            g_streamOut.Warning("フォルダを監視できませんでした。%s", folder.c_str());
            return static_cast<unsigned long>(error);
        }
        // Numbers go up and are not handed out again, so a notice made for an old root finds no
        // entry instead of a newer one. 0 must not be a root's number: OtherRootOfLocked returns
        // it for "none".
        const int root = m_nextRoot++;
        Root& entry = m_roots[root];
        entry.folder = folder;
        entry.handler = handler;
        entry.subtree = subtree;
        if (m_delivery == Delivery::UiThread) {
            entry.delayed = std::make_shared<CDelayedDirectoryChangeHandler>(handler, static_cast<unsigned long>(root));
            entry.delivery = entry.delayed;
        } else {
            // Not owned: the caller's handler outlives its watch.
            entry.delivery = std::shared_ptr<CDirectoryChangeHandler>(std::shared_ptr<void>(), handler);
        }
        // An error comes back only when the watch on the folder itself failed, before any watch
        // was assigned to this root. Erasing the root therefore leaves no watch pointing at a
        // missing entry, which HandleEvents relies on.
        if (const int error = AddTreeLocked(root, folder, subtree, true); error != 0) {
            if (entry.delayed)
                entry.delayed->Stop();
            m_roots.erase(root);
            if (error == ENOSPC)
                g_streamOut.Warning("フォルダを監視できませんでした (fs.inotify.max_user_watches)。%s", folder.c_str());
            return static_cast<unsigned long>(error);
        }
        delivery = entry.delivery;
    }
    // Called without the lock, so the handler may call the watcher again; the copied pointer keeps
    // a delayed handler alive meanwhile.
    delivery->OnWatchOpened(0, folder);
    return 0;
}

// Watches a folder and, with subtree, the folders below it. Only a root's own failure is returned;
// a folder that has just appeared may be gone again, so its failure counts as 0. The folder is
// watched before its content is walked, so a subfolder made during the walk still brings an event.
// Files found inside are not reported.
int CDirectoryChangeWatcher::AddTreeLocked(int root, const std::string& folder, bool subtree, bool isRoot)
{
    const int wd = ::inotify_add_watch(m_inotify.get(), folder.c_str(), kWatchMask);
    if (wd < 0)
        return isRoot ? errno : 0;
    AssignWatchLocked(wd, folder, root, !isRoot);
    if (!subtree)
        return 0;
    std::error_code ec;
    // The iterator never follows links to folders, so link loops are never entered.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statError;
        if (!it->is_directory(statError) || it->is_symlink(statError))
            continue;
        const std::string path = it->path().string();
        const int sub = ::inotify_add_watch(m_inotify.get(), path.c_str(), kWatchMask);
        if (sub >= 0) {
            AssignWatchLocked(sub, path, root, !isRoot);
        } else if (errno == ENOSPC) {
            g_streamOut.Warning("サブフォルダを監視できませんでした (fs.inotify.max_user_watches)。%s", path.c_str());
            // With the limit reached, further folders would fail too. The watches made so far stay
            // and the call still succeeds, so the tree is watched in part.
            break;
        }
    }
    return 0;
}

void CDirectoryChangeWatcher::AssignWatchLocked(int wd, const std::string& path, int root, bool appeared)
{
    // The kernel gives a folder one watch however often it is added: a folder
    // inside two watched trees stays with the first, so it is reported once.
    // A folder that appeared under a known watch's other path was moved here
    // from another tree: the watch follows it, or that tree's removal of the
    // old path would take it away.
    const auto known = m_watches.find(wd);
    // Say watch 7 is "/x/n" of root 1 and the folder moves to "/y/n" in root 2. It appeared under
    // another path, so it goes to root 2, and when root 1's removal of "/x/n" is flushed,
    // DropBelowLocked no longer matches it. Had root 2 merely been opened over the same path, root
    // 1 would keep it.
    if (known != m_watches.end() && known->second.root != root && m_roots.count(known->second.root) != 0 &&
        !m_roots.at(known->second.root).dead && !(appeared && known->second.path != path))
        return;
    m_watches[wd] = Watch{path, root};
}

// A root covers its own folder, and deeper ones only with its subtree flag set. Dead roots are
// passed over, so a watch is not handed to one.
int CDirectoryChangeWatcher::OtherRootOfLocked(int root, const std::string& path) const
{
    for (const auto& [id, other] : m_roots) {
        if (id != root && !other.dead &&
            (other.folder == path || (other.subtree && IsInsideFolder(path, other.folder))))
            return id;
    }
    return 0;
}

// Afterwards no watch names this root, so the caller may erase it or mark it dead. When several
// nested roots go, a watch may pass to the next one on the list and is dropped or passed on again
// in that one's turn.
void CDirectoryChangeWatcher::DropRootLocked(int root)
{
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.root != root) {
            ++it;
        } else if (const int other = OtherRootOfLocked(root, it->second.path); other != 0) {
            // Another watched tree holds this folder too: the watch passes to it.
            it->second.root = other;
            ++it;
        } else {
            ::inotify_rm_watch(m_inotify.get(), it->first);
            it = m_watches.erase(it);
        }
    }
    // Otherwise a later flush would report a removal for a root that has gone.
    std::erase_if(m_pending, [root](const PendingMove& move) { return move.root == root; });
}

// Unlike DropRootLocked, this hands nothing to another root: the folder has left this path, so a
// tree that covered the path no longer holds it either.
void CDirectoryChangeWatcher::DropBelowLocked(int root, const std::string& folder)
{
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.root == root && (it->second.path == folder || IsInsideFolder(it->second.path, folder))) {
            ::inotify_rm_watch(m_inotify.get(), it->first);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

// Covers the watches of all roots, as nested trees share paths. From "/m/a" to "/m/b", the watch
// "/m/a/x" becomes "/m/b" plus "/x".
void CDirectoryChangeWatcher::RenameBelowLocked(const std::string& from, const std::string& to)
{
    for (auto& [wd, watch] : m_watches) {
        if (watch.path == from)
            watch.path = to;
        else if (IsInsideFolder(watch.path, from))
            watch.path = to + watch.path.substr(from.size());
    }
}

// Turns one batch of events into notices under the lock and delivers them after releasing it, in
// the order they were made.
void CDirectoryChangeWatcher::HandleEvents(const std::vector<InotifyEvent>& events)
{
    std::vector<Notice> notices;
    {
        std::lock_guard guard(m_lock);
        for (const InotifyEvent& event : events) {
            // An overflow event belongs to no watch, so it must be handled before the lookup
            // below; every living root is told.
            if (event.mask & IN_Q_OVERFLOW) {
                for (const auto& [id, root] : m_roots)
                    if (!root.dead)
                        notices.push_back({id, kLost, root.folder, {}});
                continue;
            }
            const auto found = m_watches.find(event.wd);
            // Events may still come for a watch already dropped, among them the IN_IGNORED the
            // kernel sends after inotify_rm_watch.
            if (found == m_watches.end())
                continue;
            // A copy, because the steps below add and erase entries of m_watches and then still
            // need the path and root.
            const Watch watch = found->second;
            Root& root = m_roots.at(watch.root);
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // Every watched root at this folder went; one nested in another
                // tree may not own its folder's watch.
                std::vector<int> gone;
                for (const auto& [id, other] : m_roots)
                    if (!other.dead && other.folder == watch.path)
                        gone.push_back(id);
                for (const int id : gone) {
                    notices.push_back({id, kReadError, watch.path, {}});
                    DropRootLocked(id);
                    // The entry stays, marked dead, so that Deliver can still find the handler for
                    // the read error.
                    m_roots.at(id).dead = true;
                }
                // For a plain subfolder the parent's event tells the handler. Here only the entry
                // goes, once the kernel says the watch has ended.
                if (gone.empty() && (event.mask & IN_IGNORED))
                    m_watches.erase(event.wd);
                continue;
            }
            if (!IsValidUtf8(event.name)) {
                g_streamOut.Warning("UTF-8 でない名前を飛ばしました。%s", watch.path.c_str());
                continue;
            }
            const std::string path = watch.path + "/" + event.name;
            const bool isDir = (event.mask & IN_ISDIR) != 0;
            if (event.mask & IN_CREATE) {
                if (isDir && root.subtree)
                    AddTreeLocked(watch.root, path, true, false);
                notices.push_back({watch.root, kAdded, path, {}});
            } else if (event.mask & IN_DELETE) {
                notices.push_back({watch.root, kRemoved, path, {}});
            } else if (event.mask & IN_MOVED_FROM) {
                // Not reported yet: it may be the first half of a rename, whose second half can
                // come in a later read.
                m_pending.push_back({event.cookie, path, watch.root, isDir, false});
            } else if (event.mask & IN_MOVED_TO) {
                const auto partner = std::find_if(m_pending.begin(), m_pending.end(), [&](const PendingMove& move) {
                    // Both halves carry the same cookie. They must also belong to the same root: a
                    // move between two trees becomes a removal in one and an addition in the
                    // other, as each handler knows only its own side.
                    return move.cookie == event.cookie && move.root == watch.root;
                });
                if (partner != m_pending.end()) {
                    // Copied before the erase, which ends the partner's life, and DropRootLocked
                    // may remove further pending moves.
                    const std::string from = partner->path;
                    m_pending.erase(partner);
                    if (isDir) {
                        // A watched root at or below the moved folder is gone from
                        // where it was watched. Its own move-self event would come
                        // only after the rename below, under the new path, and miss it.
                        std::vector<int> moved;
                        for (const auto& [id, other] : m_roots)
                            if (!other.dead && (other.folder == from || IsInsideFolder(other.folder, from)))
                                moved.push_back(id);
                        for (const int id : moved) {
                            notices.push_back({id, kReadError, m_roots.at(id).folder, {}});
                            DropRootLocked(id);
                            m_roots.at(id).dead = true;
                        }
                        RenameBelowLocked(from, path);
                    }
                    notices.push_back({watch.root, kRenamed, from, path});
                } else {
                    // No first half in this tree, so the folder came from elsewhere and needs
                    // watches like a new one.
                    if (isDir && root.subtree)
                        AddTreeLocked(watch.root, path, true, false);
                    notices.push_back({watch.root, kAdded, path, {}});
                }
            }
        }
    }
    Deliver(notices);
    // Runs after the whole batch, so a second half in this batch has already found its partner.
    FlushPendingMoves(false);
}

// Reports moves without a second half as removals. A move that ends batch 1 is only marked old
// after it; if batch 2 brings no partner, the flush after batch 2 reports it. With `all`, used
// after a quiet spell, nothing waits longer.
void CDirectoryChangeWatcher::FlushPendingMoves(bool all)
{
    std::vector<Notice> notices;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (all || it->old) {
                // The kernel's watches follow the folder to its new place and would go on
                // reporting changes under the old path.
                if (it->isDir)
                    DropBelowLocked(it->root, it->path);
                notices.push_back({it->root, kRemoved, it->path, {}});
                it = m_pending.erase(it);
            } else {
                it->old = true;
                ++it;
            }
        }
    }
    Deliver(notices);
}

// Takes the lock anew for each notice and calls the handler without it, so a handler may stop
// watches from within its call; later notices of those are then skipped.
void CDirectoryChangeWatcher::Deliver(std::vector<Notice>& notices)
{
    for (const Notice& notice : notices) {
        std::shared_ptr<CDirectoryChangeHandler> handler;
        {
            // A notice of a watch stopped meanwhile is dropped. The copy keeps a
            // delayed handler alive while it posts, even if the watch stops now.
            std::lock_guard guard(m_lock);
            const auto root = m_roots.find(notice.root);
            if (root == m_roots.end())
                continue;
            handler = root->second.delivery;
        }
        switch (notice.kind) {
        case kAdded:
            // A delayed handler does not override AcceptNotice and so accepts here; its wrapped
            // handler is asked later, in RunDelayedNotice.
            if (handler->AcceptNotice(CDirectoryChangeHandler::kFileAdded, notice.path, {}))
                handler->OnFileAdded(notice.path);
            break;
        case kRemoved:
            if (handler->AcceptNotice(CDirectoryChangeHandler::kFileRemoved, notice.path, {}))
                handler->OnFileRemoved(notice.path);
            break;
        case kRenamed:
            if (handler->AcceptNotice(CDirectoryChangeHandler::kFileRenamed, notice.path, notice.other))
                handler->OnFileRenamed(notice.path, notice.other);
            break;
        case kReadError:
            handler->OnReadError(ENOENT, notice.path);
            break;
        case kLost:
            handler->OnChangesLost(notice.path);
            break;
        default:
            break;
        }
    }
}

// Unknown ids are skipped, since the callers collect them under an earlier lock. The wait lasts
// until a running handler returns, so the caller must not hold a lock that a handler needs.
void CDirectoryChangeWatcher::StopRoots(const std::vector<int>& ids)
{
    std::vector<std::pair<std::shared_ptr<CDirectoryChangeHandler>, std::string>> closed;
    uint64_t request = 0;
    bool wait = false;
    {
        std::lock_guard guard(m_lock);
        for (const int id : ids) {
            const auto root = m_roots.find(id);
            if (root == m_roots.end())
                continue;
            // Notices already on their way to the user-interface thread are dropped
            // there from now on: they may belong to a library that is being left.
            if (root->second.delayed)
                root->second.delayed->Stop();
            // A dead root has already sent its read error and gets no closing call. The copied
            // pointer keeps the handler reachable after the entry is erased.
            if (!root->second.dead)
                closed.emplace_back(root->second.delivery, root->second.folder);
            DropRootLocked(id);
            m_roots.erase(root);
        }
        // A handler that stops a watch from the watcher thread must not wait, as only that thread
        // could answer.
        if (m_thread.joinable() && std::this_thread::get_id() != m_threadId) {
            request = ++m_requests;
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(m_wake.get(), &one, sizeof one);
            wait = true;
        }
    }
    // The thread may be inside a handler; once it answers, none of these handlers
    // is called again. The wait releases the lock, so the thread can always answer.
    if (wait) {
        std::unique_lock guard(m_lock);
        // The test is "at least", because one answer may cover several stops: requests 4 and 5 are
        // both met by an answer of 5. An answer given before this lock was taken is seen as well.
        m_acked.wait(guard, [&] { return m_answered >= request; });
    }
    for (const auto& [handler, folder] : closed)
        handler->OnWatchClosed(folder);
}

// True when a living watch was stopped. Dead roots on the folder are cleared away too but do not
// count.
bool CDirectoryChangeWatcher::StopWatching(const std::string& folder)
{
    std::vector<int> ids;
    bool any = false;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [id, root] : m_roots)
            if (root.folder == folder) {
                ids.push_back(id);
                any = any || !root.dead;
            }
    }
    StopRoots(ids);
    return any;
}

bool CDirectoryChangeWatcher::StopWatchingHandler(CDirectoryChangeHandler* handler)
{
    std::vector<int> ids;
    bool any = false;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [id, root] : m_roots)
            if (root.handler == handler) {
                ids.push_back(id);
                any = any || !root.dead;
            }
    }
    StopRoots(ids);
    return any;
}

// The thread keeps running without roots, ready for the next WatchDirectory.
bool CDirectoryChangeWatcher::UnwatchAllDirectories()
{
    std::vector<int> ids;
    bool any = false;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [id, root] : m_roots) {
            ids.push_back(id);
            any = any || !root.dead;
        }
    }
    StopRoots(ids);
    return any;
}

// True only for a watched root, not for a folder that is covered by a tree above it.
bool CDirectoryChangeWatcher::IsWatching(const std::string& folder) const
{
    std::lock_guard guard(m_lock);
    return std::any_of(m_roots.begin(), m_roots.end(),
                       [&](const auto& entry) { return entry.second.folder == folder && !entry.second.dead; });
}

// Event handling and answers to stops take turns in this one loop, so an answer proves that no
// handler call is in progress.
void CDirectoryChangeWatcher::ThreadMain()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        bool pending = false;
        {
            std::lock_guard guard(m_lock);
            pending = !m_pending.empty();
        }
        pollfd fds[2] = {{m_inotify.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        // Without pending moves it sleeps until something comes; with them it wakes after 100 ms
        // of quiet to report them as removals.
        const int ready = ::poll(fds, 2, pending ? 100 : -1);
        if (ready < 0 && errno != EINTR) {
            g_streamOut.Warning("フォルダの監視が読み込みに失敗しました。%s", std::strerror(errno));
            // Nobody waits for a thread that has gone.
            std::lock_guard guard(m_lock);
            // The largest value meets every request, both those waiting now and later ones.
            m_answered = UINT64_MAX;
            m_acked.notify_all();
            return;
        }
        if (ready == 0)
            FlushPendingMoves(true);
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t got = ::read(m_inotify.get(), buffer, sizeof buffer);
            if (got > 0)
                HandleEvents(ParseInotifyBuffer(buffer, static_cast<std::size_t>(got)));
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(m_wake.get(), &count, sizeof count);
            std::lock_guard guard(m_lock);
            // One read empties the counter however many wakes it holds, so all requests made so
            // far are answered together. A stop drops its roots before it counts its request, so
            // none of these is answered too early.
            m_answered = m_requests;
            m_acked.notify_all();
            if (m_quit)
                return;
        }
    }
}
