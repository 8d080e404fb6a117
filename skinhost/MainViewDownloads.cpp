// The uploader pages: skins, extensions and taglets shared on the program's web
// site. A package link is fetched only from an uploader page and only from the
// uploader's own scheme, host and port, since an installed skin runs with the
// bridge. The transfer runs on a thread of its own; the questions come back here.
#include "skinhost/MainView.h"

#include "library/document/DialogService.h"
#include "library/document/IShellHost.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/document/SkinPackage.h"
#include "platform/HttpClient.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

std::string UploaderAddress()
{
    return theApp().GetProfileString("Download", "UploaderUrl", "");
}

bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

}  // namespace

void CMainView::ShowUploaderPage(const char* path)
{
    std::string address = UploaderAddress();
    if (address.empty())
        return;
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    // The leave event has to run before Navigate, while the page being left is still there to
    // receive it.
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

// Both the link and the page on show must share the configured address's origin, so a skin's own
// page cannot start a download even with a genuine uploader link. An unset address refuses every
// link.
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

// Runs `transfer` on the worker thread and then `done` on the view's thread with its result. One
// transfer runs at a time: while one is pending, this returns false and calls neither function.
bool CMainView::StartPackageTransfer(std::function<bool(const std::function<bool()>& stop)> transfer,
                                     std::function<void(bool)> done)
{
    if (m_bPackageBusy) {
        g_streamOut.Warning("%s", "前のダウンロードが終わるまでお待ちください。");
        return false;
    }
    // The busy flag is cleared by the call the worker posts as its last step, so this join hardly
    // waits. Without it, assigning to a thread object that is still joinable would end the
    // program.
    if (m_packageThread.joinable())
        m_packageThread.join();   // ended: only its answer was still to come
    m_bPackageBusy = true;
    // The worker keeps its own share of the stop flag, so polling it does not go through the view.
    const std::shared_ptr<std::atomic<bool>> stop = m_packageStop;
    m_packageThread = std::thread([this, stop, transfer = std::move(transfer), done = std::move(done)]() mutable {
        const bool ok = transfer([stop] { return stop->load(); });
        if (stop->load())
            return;   // the view is going; it joins this thread before it goes
        // Queued, because `done` opens prompts and changes the document, which belongs on the
        // view's thread.
        QMetaObject::invokeMethod(
            this,
            [this, ok, done = std::move(done)] {
                // Cleared before `done` runs, so a new transfer can start while its prompts are
                // open.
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
    // Looked up here, before the worker starts; the worker gets only copies of the two strings.
    const std::string folder = m_doc.m_jobTempFolder.Get(theApp().GetTempFolder());
    if (folder.empty()) {
        PromptService::Current().Ask("ファイルのダウンロードに失敗しました", "Quazel", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    const std::string zipPath = folder + "/~temp_skin.zip";
    StartPackageTransfer(
        [url, zipPath](const std::function<bool()>& stop) {
            CHttpClient client(stop);
            return client.DownloadToFile(url, zipPath);
        },
        [this, zipPath](bool ok) { InstallPackage(ok, zipPath); });
}

void CMainView::InstallPackage(bool downloaded, const std::string& zipPath)
{
    if (!downloaded) {
        PromptService::Current().Ask("ファイルのダウンロードに失敗しました", "Quazel", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    std::string name;
    const bool installed = InstallSkinPackage(zipPath, theApp().m_strAppDir + "skin", name);
    std::error_code error;
    // The package is deleted whether or not it could be installed. The error_code form keeps a
    // failed delete from throwing, and the result is ignored.
    std::filesystem::remove(zipPath, error);
    if (!installed) {
        PromptService::Current().Ask("ファイルの解凍に失敗しました", "Quazel", PromptIcon::Warning, PromptButtons::Ok);
        return;
    }
    // A leading "#" marks an extension: "#abc" goes to ChangeExtension as "abc", followed by
    // ChangeSkin with the skin already set. Other names go to ChangeSkin whole.
    if (name.front() == '#') {
        if (PromptService::Current().Ask("ダウンロードが正常に終了しました。\nすぐにこのエクステンションを使用しますか？",
                                         "Quazel", PromptIcon::Question, PromptButtons::YesNo)
            == IDYES) {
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
    // Shared by both functions: the worker fills it, and the view's thread reads it only after the
    // queued call, so it needs no lock.
    auto page = std::make_shared<std::optional<std::string>>();
    StartPackageTransfer(
        [url, page](const std::function<bool()>& stop) {
            CHttpClient client(stop);
            *page = client.ReadAll(url);
            // The answer is ignored below, since OfferTaglet sees a failed read as an empty
            // optional.
            return page->has_value();
        },
        [this, page](bool) { OfferTaglet(*page); });
}

void CMainView::OfferTaglet(const std::optional<std::string>& page)
{
    TagButtonChoice choice;
    // The test for a missing page must come first, as ExtractTaglet dereferences it. Both failures
    // give the same message.
    if (!page || !ExtractTaglet(*page, choice.title, choice.contents)) {
        PromptService::Current().Ask("タグレットのダウンロードに失敗しました", "Quazel", PromptIcon::Warning,
                                     PromptButtons::Ok);
        return;
    }
    if (PromptService::Current().Ask("ダウンロードが正常に終了しました。\nすぐにこのタグレットをタグバーに登録しますか？",
                                     "Quazel", PromptIcon::Question, PromptButtons::YesNo)
        != IDYES)
        return;
    if (!DialogService::Current().RunTagButtonEdit(choice))
        return;
    // The group is read only after the dialog, since nothing here fills it in. A missing host
    // counts as a failed registration and is only logged.
    IShellHost* host = theApp().GetShellHost();
    if (host == nullptr || !host->AddTagBarItem(choice.group, choice.title, choice.contents))
        g_streamOut.Warning("タグバーに登録できませんでした: %s", choice.title.c_str());
}
