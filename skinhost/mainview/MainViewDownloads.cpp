// The uploader pages: skins, extensions and taglets shared on the program's web
// site. A package link is fetched only from an uploader page and only from the
// uploader's own scheme, host and port, since an installed skin runs with the
// bridge. The transfer and the unpacking run on a thread of its own, so the
// window stays responsive; the questions come back here.
#include "skinhost/mainview/MainView.h"

#include "library/document/DialogService.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/document/SkinPackage.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/HttpClient.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// An empty result means no address is set: ShowUploaderPage then tells the user, and
// IsUploaderLink refuses each link.
std::string UploaderAddress()
{
    return theApp().GetProfileString("Download", "UploaderUrl", "");
}

// What the package thread found, for the questions back on the window's thread.
struct PackageOutcome {
    // Kept apart from the transfer's own result, which is false both for a failed download and for
    // a failed unpacking; OfferPackage needs to tell the two apart.
    bool downloaded = false;
    std::string name;  // of the installed package ("#clock" for an extension)
};

// An invalid URL, such as an empty one, matches nothing, not even itself.
bool SameOrigin(const QUrl& a, const QUrl& b)
{
    // A missing port is filled in from the scheme, so an https address without a port equals the
    // same one with 443, while http without a port (80) differs from http with 8080.
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

}  // namespace

void CMainView::ShowUploaderPage(const char* path)
{
    std::string address = UploaderAddress();
    if (address.empty()) {
        // No address is built in: the user learns where to set one.
        PromptService::Current().Ask("アップローダーのアドレスが設定されていません。\nQuazel.ini の [Download] UploaderUrl "
                                     "にアドレスを設定してください。",
                                     "", PromptIcon::Information, PromptButtons::Ok);
        return;
    }
    // Each path passed in starts with a slash, so trailing ones are cut here to avoid a double
    // slash at the join.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    // Must come before Navigate, while the page being left is still there to get the event.
    ExecScript(EventSkinLeave());
    Navigate(address + path);
}

void CMainView::OnFindSkins()
{
    ShowUploaderPage("/~quazel/qzuploader/index.php");
}

void CMainView::OnFindExtensions()
{
    ShowUploaderPage("/~quazel/qzuploader2/index.php");
}

void CMainView::OnFindTaglets()
{
    ShowUploaderPage("/~quazel/qzuploader/taglet.php");
}

// Both the link and the page now shown must share the uploader's origin. With no page, the shown
// URL stays empty and therefore invalid, so the link is refused.
bool CMainView::IsUploaderLink(const std::string& url) const
{
    const QUrl uploader(QString::fromStdString(UploaderAddress()));
    const QUrl link(QString::fromStdString(url));
    const QUrl shown = page() != nullptr ? page()->url() : QUrl();
    if (UploaderAddress().empty() || !SameOrigin(uploader, link) || !SameOrigin(uploader, shown)) {
        g_streamOut.Warning("アップローダー以外のダウンロードリンクは開きません: %s", url.c_str());
        return false;
    }
    return true;
}

// Runs transfer on the package thread, then done with its result on this object's thread. Returns
// false, calling neither, while an earlier transfer is busy. After a stop request seen at the end
// of the transfer, done is not called either.
bool CMainView::StartPackageTransfer(std::function<bool(const std::function<bool()>& stop)> transfer,
                                     std::function<void(bool)> done)
{
    if (m_bPackageBusy) {
        g_streamOut.Warning("%s", "前のダウンロードが終わるまでお待ちください。");
        return false;
    }
    // Assigning to a std::thread that is still joinable terminates the program, so the old one has
    // to be joined first.
    if (m_packageThread.joinable())
        m_packageThread.join();   // ended: only its answer was still to come
    m_bPackageBusy = true;
    const std::shared_ptr<std::atomic<bool>> stop = m_packageStop;
    m_packageThread = std::thread([this, stop, transfer = std::move(transfer), done = std::move(done)]() mutable {
        const bool ok = transfer([stop] { return stop->load(); });
        if (stop->load())
            return;   // the view is going; it joins this thread before it goes
        QMetaObject::invokeMethod(
            this,
            [this, ok, done = std::move(done)] {
                // Cleared before done runs, because done opens prompts: a new transfer need not
                // wait for the user's answer to them.
                m_bPackageBusy = false;
                done(ok);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CMainView::DownloadSkinPackage(const std::string& url)
{
    if (!IsUploaderLink(url))
        return;
    const std::string folder = m_doc.m_jobTempFolder.Get(theApp().GetTempFolder());
    if (folder.empty()) {
        PromptService::Current().Ask("ファイルのダウンロードに失敗しました", "Quazel", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    // The name is fixed, so two transfers at once would write the same file; the busy flag keeps
    // this view to one.
    const std::string zipPath = folder + "/~temp_skin.zip";
    const std::string skinFolder = theApp().m_strAppDir + "skin";
    // Written by the package thread before it answers, read here afterwards.
    auto outcome = std::make_shared<PackageOutcome>();
    StartPackageTransfer(
        [url, zipPath, skinFolder, outcome](const std::function<bool()>& stop) {
            // The download and the unpacking both run here, off the window's
            // thread, with their progress in the frame's bar.
            CHttpClient client(stop);
            client.m_progress = [](const std::string&, std::uint64_t received, std::uint64_t total) {
                // A total of 0 gives no percentage, so the bar is left alone. Otherwise 3,000,000
                // of 4,000,000 bytes posts 75, and the min holds the value at 100 if more arrives
                // than was announced.
                if (total > 0)
                    PostProgress(100, static_cast<int>(std::min<std::uint64_t>(received, total) * 100 / total));
            };
            outcome->downloaded = client.DownloadToFile(url, zipPath, kMaxPackageBytes);
            bool installed = false;
            if (!outcome->downloaded) {
                // A download ended by a stop request is not logged as a failure.
                if (!stop())
                    g_streamOut.Warning("パッケージをダウンロードできませんでした（%s）: %s",
                                        CHttpClient::ErrorText(client.m_lastError).c_str(), url.c_str());
            } else {
                PostStatusText("unpacking : " + url, 0);
                // Fills in the name that OfferPackage reads later; the callback's return value
                // passes a stop request on to the unpacking.
                installed = InstallSkinPackage(zipPath, skinFolder, outcome->name,
                                               [&stop](std::uint64_t done, std::uint64_t total) {
                                                   PostProgress(100, total > 0 ? static_cast<int>(done * 100 / total) : 100);
                                                   return !stop();
                                               });
                // The archive goes whether or not it unpacked. The error_code overload keeps a
                // failed removal from throwing, which would end the program if it escaped the
                // thread.
                std::error_code error;
                std::filesystem::remove(zipPath, error);
            }
            PostProgress(0, 0);
            return installed;
        },
        [this, outcome](bool installed) { OfferPackage(outcome->downloaded, installed, outcome->name); });
}

void CMainView::OfferPackage(bool downloaded, bool installed, const std::string& name)
{
    // Tested first: after a failed download installed is false too, and the user would be told of
    // an unpacking error instead.
    if (!downloaded) {
        PromptService::Current().Ask("ファイルのダウンロードに失敗しました", "Quazel", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    if (!installed) {
        PromptService::Current().Ask("ファイルの解凍に失敗しました", "Quazel", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    if (name.front() == '#') {
        if (PromptService::Current().Ask("ダウンロードが正常に終了しました。\nすぐにこのエクステンションを使用しますか？",
                                         "Quazel", PromptIcon::Question, PromptButtons::YesNo)
            == IDYES) {
            // The mark is dropped before the call: "#clock" is passed as "clock".
            m_doc.ChangeExtension(name.substr(1));
            m_doc.ChangeSkin(m_doc.m_strSkin);
        }
    } else if (PromptService::Current().Ask("ダウンロードが正常に終了しました。\nすぐにこのスキンを使用しますか？", "Quazel",
                                            PromptIcon::Question, PromptButtons::YesNo)
               == IDYES) {
        m_doc.ChangeSkin(name);
    }
}

void CMainView::DownloadTaglet(const std::string& url)
{
    if (!IsUploaderLink(url))
        return;
    // Shared by both callbacks: the package thread fills it before the answer is queued, so no
    // lock is needed. It stays empty when the download fails.
    auto page = std::make_shared<std::optional<std::string>>();
    StartPackageTransfer(
        [url, page](const std::function<bool()>& stop) {
            CHttpClient client(stop);
            *page = client.ReadAll(url);
            // The answer callback ignores this result, since OfferTaglet tests the optional
            // itself.
            return page->has_value();
        },
        [this, page](bool) { OfferTaglet(*page); });
}

void CMainView::OfferTaglet(const std::optional<std::string>& page)
{
    TagButtonChoice choice;
    // A failed download and a page with no taglet in it end in the same message; the first test
    // also guards the dereference.
    if (!page || !ExtractTaglet(*page, choice.title, choice.contents)) {
        PromptService::Current().Ask("タグレットのダウンロードに失敗しました", "Quazel", PromptIcon::Warning,
                                     PromptButtons::Ok);
        return;
    }
    if (PromptService::Current().Ask("ダウンロードが正常に終了しました。\nすぐにこのタグレットをタグバーに登録しますか？",
                                     "Quazel", PromptIcon::Question, PromptButtons::YesNo)
        != IDYES)
        return;
    // The dialog works on the extracted title and contents, and nothing is registered if it
    // returns false.
    if (!DialogService::Current().RunTagButtonEdit(choice))
        return;
    // A missing host and a refused item are both only logged, with no prompt.
    IShellHost* host = theApp().GetShellHost();
    if (host == nullptr || !host->AddTagBarItem(choice.group, choice.title, choice.contents))
        g_streamOut.Warning("タグバーに登録できませんでした: %s", choice.title.c_str());
}
