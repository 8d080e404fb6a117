#include "library/jobs/DownloadJob.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/StagingRecord.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/HttpClient.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Room a name keeps for "~<n>" and ".part" within the file system's 255 bytes.
constexpr std::size_t kMaxNameBytes = 255 - 6 - 5;
// The longest extension kept apart when a name is cut.
constexpr std::size_t kMaxExtensionBytes = 16;
// The most numbered names tried before the download is given up.
constexpr int kMaxNumber = 10000;
constexpr std::chrono::milliseconds kBlockPause{10};

// "title~n.ext" (or "title~n" without extension) for n > 0, the name itself for 0.
std::string NumberedName(const std::string& name, int number)
{
    if (number == 0)
        return name;
    PathParts parts;
    parts.SetFileName(name);
    parts.name += "~" + std::to_string(number);
    return parts.GetFileName();
}

// The job the worker took is over: it leaves the queue (with any later request
// for the same file, which this one has served), then the end notice, on which
// the download pane rebuilds its list without it.
void FinishDownload(CQuazelDoc& doc, const DownloadJob& job)
{
    {
        std::lock_guard lock(doc.m_queueLock);
        for (auto it = doc.m_downloadQueue.begin(); it != doc.m_downloadQueue.end(); ++it) {
            if (it->m_strDownloadUrl == job.m_strDownloadUrl) {
                doc.m_downloadQueue.erase(it);
                break;
            }
        }
    }
    doc.NotifyDownloadProgress(0, 0, 0);
}

// Creates "<name>.part" (or "<name>~n.part") in the folder, never opening one
// that exists.
UniqueFd CreateStagingFile(const std::string& folder, const std::string& name, std::string& path)
{
    for (int number = 0; number < kMaxNumber; ++number) {
        path = folder + "/" + NumberedName(name, number) + ".part";
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return UniqueFd();
}

// Puts the staging file in place under the first free name; the path it took,
// or "" (errno set) when it could not.
std::string PlaceDownload(const std::string& staging, const std::string& folder, const std::string& name)
{
    for (int number = 0; number < kMaxNumber; ++number) {
        const std::string target = folder + "/" + NumberedName(name, number);
        const int error = RenameNoReplace(staging, target);
        if (error == 0)
            return target;
        if (error != EEXIST) {
            errno = error;
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

}  // namespace

std::string MakeDownloadFileName(std::string_view title)
{
    std::string name;
    name.reserve(title.size());
    std::size_t pos = 0;
    while (pos < title.size()) {
        const std::size_t start = pos;
        const char32_t c = NextUtf8Char(title, pos);
        if (c == 0xFFFD && title.substr(start, pos - start) != "\xEF\xBF\xBD")
            name += '_';   // a byte of no character
        else if (c < 0x20 || c == 0x7F)
            name += '_';
        else
            name.append(title.substr(start, pos - start));
    }
    name = MakeSafeFileName(name);
    if (!IsPathComponent(name))
        return "_";
    if (name.size() <= kMaxNameBytes)
        return name;
    PathParts parts;
    parts.SetFileName(name);
    if (parts.extension.empty() || parts.extension.size() > kMaxExtensionBytes || parts.name.empty())
        return CutUtf8(name, kMaxNameBytes);
    parts.name = CutUtf8(parts.name, kMaxNameBytes - 1 - parts.extension.size());
    return parts.GetFileName();
}

bool ProcessDownloadQueue(CQuazelDoc& doc)
{
    if (doc.IsWorkerHeld())
        return false;
    DownloadJob job;
    std::size_t queued = 0;
    {
        std::lock_guard lock(doc.m_queueLock);
        if (doc.m_downloadQueue.empty())
            return false;
        queued = doc.m_downloadQueue.size();
        job = doc.m_downloadQueue.front();
    }
    PostStatusText("downloading(" + std::to_string(queued) + ") : " + job.m_strTitle, 0);

    const std::string folder = doc.GetJobSettings().downloadFolder;
    CreateFolderTree(folder);
    const std::string name = MakeDownloadFileName(job.m_strTitle);
    const std::string& url = job.m_strDownloadUrl;
    const auto itemKey = static_cast<std::uint32_t>(job.m_serial);

    CHttpClient client([&doc] { return doc.IsWorkerHeld(); });
    if (!client.GetContentLength(url)) {
        if (client.WasStopped()) {
            doc.NotifyDownloadProgress(0, 0, 0);
            return false;
        }
        if (client.m_lastError == 0)
            g_streamOut.Warning("ダウンロードできませんでした（サイズが通知されませんでした）: %s", url.c_str());
        else
            g_streamOut.Warning("ダウンロードできませんでした（%s）: %s",
                                CHttpClient::ErrorText(client.m_lastError).c_str(), url.c_str());
        FinishDownload(doc, job);
        return true;
    }

    std::string staging;
    UniqueFd out = CreateStagingFile(folder, name, staging);
    if (!out) {
        const std::string reason = std::strerror(errno);
        g_streamOut.Error("ダウンロードしたファイルを出力できませんでした。%s (%s)", (folder + "/" + name).c_str(),
                          reason.c_str());
        FinishDownload(doc, job);
        return true;
    }
    // A program killed from here on leaves the file to the next open of a library.
    StagingRecord record;
    record.Begin(theApp().GetTempFolder(), staging);
    // Whatever goes wrong from here, no part of the body stays behind.
    auto discard = [&] {
        out = UniqueFd();
        ::unlink(staging.c_str());
    };

    std::uint64_t capacity = 0, received = 0;
    std::string_view block;
    int writeError = 0;
    bool first = true;
    for (;;) {
        if (!first) {
            if (doc.IsWorkerHeld())
                break;
            doc.NotifyDownloadProgress(itemKey, static_cast<std::int64_t>(received),
                                       static_cast<std::int64_t>(capacity));
            std::this_thread::sleep_for(kBlockPause);
        }
        first = false;
        if (client.ReadChunk(&capacity, &received, &block))
            break;
        if (!WriteAll(out.get(), block)) {
            writeError = errno;
            break;
        }
    }
    if (doc.IsWorkerHeld() || client.WasStopped()) {
        // Started again from its first byte later.
        discard();
        doc.NotifyDownloadProgress(0, 0, 0);
        return false;
    }
    if (writeError == 0 && ::close(out.release()) != 0)
        writeError = errno;
    if (writeError != 0) {
        g_streamOut.Error("ダウンロードしたファイルを出力できませんでした。%s (%s)", (folder + "/" + name).c_str(),
                          std::strerror(writeError));
        discard();
        FinishDownload(doc, job);
        return true;
    }

    const std::uint64_t announced = client.ContentLength().value_or(0);
    std::string problem;
    if (!client.EndedCleanly())
        problem = CHttpClient::ErrorText(client.m_lastError);
    else if (received != announced)
        problem = "受信 " + std::to_string(received) + " バイト、通知 " + std::to_string(announced) + " バイト";
    else if (received == 0)
        problem = "空のファイルです";
    if (!problem.empty()) {
        g_streamOut.Warning("ダウンロードに失敗しました（%s）: %s", problem.c_str(), url.c_str());
        discard();
        FinishDownload(doc, job);
        return true;
    }

    const std::string placed = PlaceDownload(staging, folder, name);
    if (placed.empty()) {
        g_streamOut.Error("ダウンロードしたファイルを出力できませんでした。%s (%s)", (folder + "/" + name).c_str(),
                          std::strerror(errno));
        discard();
    } else {
        g_streamOut.Output("ダウンロードしました: %s", placed.c_str());
    }
    FinishDownload(doc, job);
    return true;
}
