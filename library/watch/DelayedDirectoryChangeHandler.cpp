/*
 * Carries directory change calls from the watching thread over to the user-interface thread. The
 * callbacks go through Post, which copies the arguments into a DelayedNotice and hands it to the
 * shared window; the window later passes it to RunDelayedNotice, which checks that the watch still
 * runs, asks the filter and calls the wrapped handler. OnWatchClosed is the exception: it sets the
 * stop flag and calls the wrapped handler directly. Posting and running sides both read that flag,
 * so it is atomic.
 */
#include "library/watch/DelayedDirectoryChangeHandler.h"

#include "library/watch/DelayedNotificationWindow.h"
#include "shared/StreamOut.h"

#include <exception>

CDelayedDirectoryChangeHandler::CDelayedDirectoryChangeHandler(CDirectoryChangeHandler* wrapped,
                                                               unsigned long watchId, unsigned filterFlags)
    : m_window(CDelayedNotificationWindow::Acquire()),
      m_wrapped(wrapped),
      m_watchId(watchId),
      m_filterFlags(filterFlags)
{
}

CDelayedDirectoryChangeHandler::~CDelayedDirectoryChangeHandler() = default;

void CDelayedDirectoryChangeHandler::Post(int kind, const std::string& path, const std::string& otherPath,
                                          unsigned long error)
{
    // Nothing is posted for a stopped watch, nor by a handler nobody shares.
    std::shared_ptr<CDelayedDirectoryChangeHandler> self = weak_from_this().lock();
    // The lock fails when no shared_ptr owns this object. Testing the stop flag here only saves a
    // post: a stop that comes just after it is caught by the same test in RunDelayedNotice.
    if (!self || m_stopped)
        return;
    auto notice = std::make_unique<DelayedNotice>();
    notice->handler = std::move(self);
    notice->watchId = m_watchId;
    notice->kind = kind;
    notice->path = path;
    notice->otherPath = otherPath;
    notice->error = error;
    m_window->PostNotice(std::move(notice));
}

void CDelayedDirectoryChangeHandler::OnFileAdded(const std::string& path)
{
    Post(DelayedNotice::kAdded, path, {}, 0);
}

void CDelayedDirectoryChangeHandler::OnFileRemoved(const std::string& path)
{
    Post(DelayedNotice::kRemoved, path, {}, 0);
}

void CDelayedDirectoryChangeHandler::OnFileRenamed(const std::string& oldPath, const std::string& newPath)
{
    Post(DelayedNotice::kRenamed, oldPath, newPath, 0);
}

void CDelayedDirectoryChangeHandler::OnFileModified(const std::string& path)
{
    Post(DelayedNotice::kModified, path, {}, 0);
}

void CDelayedDirectoryChangeHandler::OnReadError(unsigned long error, const std::string& folder)
{
    Post(DelayedNotice::kReadError, folder, {}, error);
}

void CDelayedDirectoryChangeHandler::OnWatchOpened(unsigned long error, const std::string& folder)
{
    Post(DelayedNotice::kWatchOpened, folder, {}, error);
}

void CDelayedDirectoryChangeHandler::OnChangesLost(const std::string& folder)
{
    Post(DelayedNotice::kChangesLost, folder, {}, 0);
}

void CDelayedDirectoryChangeHandler::OnWatchClosed(const std::string& folder)
{
    // Set before the direct call, so a notice that reaches RunDelayedNotice from now on is dropped
    // instead of following the closing call.
    m_stopped = true;
    if (m_wrapped == nullptr)
        return;
    // An exception ends here, so a caller that is closing several watches goes on to the next one.
    try {
        m_wrapped->OnWatchClosed(folder);
    } catch (const std::exception& e) {
        g_streamOut.Error("フォルダ監視の終了処理でエラーが起きました。%s (%s)", folder.c_str(), e.what());
    } catch (...) {
        g_streamOut.Error("フォルダ監視の終了処理でエラーが起きました。%s", folder.c_str());
    }
}

namespace {

bool PassesFilter(const DelayedNotice& notice, CDirectoryChangeHandler& wrapped, unsigned flags)
{
    // Kinds 1 to 4 have the same numbers in DelayedNotice and in CDirectoryChangeHandler::Notice,
    // which the cast below relies on. From kReadError (5) on there is no matching value, so those
    // kinds must return first.
    if (notice.kind >= DelayedNotice::kReadError)
        return true;
    // With flags 0 a removal passes unasked; with the default 8 the wrapped handler is asked about
    // it.
    if ((flags & CDelayedDirectoryChangeHandler::kFilterAskHandler) == 0)
        return true;
    return wrapped.AcceptNotice(static_cast<CDirectoryChangeHandler::Notice>(notice.kind), notice.path,
                                notice.otherPath);
}

void Dispatch(const DelayedNotice& notice, CDirectoryChangeHandler& wrapped)
{
    switch (notice.kind) {
    case DelayedNotice::kAdded:
        wrapped.OnFileAdded(notice.path);
        break;
    case DelayedNotice::kRemoved:
        wrapped.OnFileRemoved(notice.path);
        break;
    case DelayedNotice::kModified:
        wrapped.OnFileModified(notice.path);
        break;
    case DelayedNotice::kRenamed:
        wrapped.OnFileRenamed(notice.path, notice.otherPath);
        break;
    case DelayedNotice::kReadError:
        wrapped.OnReadError(notice.error, notice.path);
        break;
    case DelayedNotice::kWatchOpened:
        wrapped.OnWatchOpened(notice.error, notice.path);
        break;
    case DelayedNotice::kWatchClosed:
        wrapped.OnWatchClosed(notice.path);
        break;
    case DelayedNotice::kChangesLost:
        wrapped.OnChangesLost(notice.path);
        break;
    default:
        break;
    }
}

} // namespace

void RunDelayedNotice(DelayedNotice& notice)
{
    CDelayedDirectoryChangeHandler* handler = notice.handler.get();
    // A notice that outlived its watch would reach a handler that may already
    // serve another library.
    if (handler == nullptr || handler->IsStopped() || handler->WatchId() != notice.watchId)
        return;
    CDirectoryChangeHandler* wrapped = handler->Wrapped();
    // The wrapped handler is not owned, so it is used only once the stop test above has passed.
    // Kinds outside 1 to 8 end here, before the filter could cast them.
    if (wrapped == nullptr || notice.kind < DelayedNotice::kAdded || notice.kind > DelayedNotice::kChangesLost)
        return;
    // This runs inside a Qt event handler, which an exception must not leave. The filter is
    // covered too, since AcceptNotice is the wrapped handler's own code.
    try {
        if (PassesFilter(notice, *wrapped, handler->FilterFlags()))
            Dispatch(notice, *wrapped);
    } catch (const std::exception& e) {
        g_streamOut.Error("フォルダ監視の通知の処理でエラーが起きました。%s (%s)", notice.path.c_str(), e.what());
    } catch (...) {
        g_streamOut.Error("フォルダ監視の通知の処理でエラーが起きました。%s", notice.path.c_str());
    }
}
