// Packages and taglets fetched from the uploader pages of a local stub server:
// an extension installs and becomes current on Yes, a package unpacks off the
// window's thread with its progress in the frame's bar, one announced past the
// limit is not fetched, a link from or to another origin fetches nothing, and a
// taglet page without its block says so.
#include "tests/skinhost/MainViewFixture.h"

#include "library/document/QuazelApp.h"
#include "library/document/SkinPackage.h"
#include "platform/HttpClient.h"
#include "platform/Messages.h"
#include "tests/library/LogCapture.h"
#include "tests/library/WorkerNotices.h"
#include "platform/PromptService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpStub.h"
#include "tests/support/ScriptedPrompt.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class MainViewDownloads : public MainViewFixture {
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        m_app->SetShellHost(&m_shell);
        ASSERT_TRUE(m_stub.Running());
        m_app->WriteProfileString("Download", "UploaderUrl", m_stub.Url("/"));
        m_stub.Text("/~quazel/qzuploader2/index.php", "<html><body>extensions</body></html>");
        m_stub.Text("/~quazel/qzuploader/taglet.php", "<html><body>taglets</body></html>");
    }
    void TearDown() override
    {
        fs::remove_all(ProgramFolder() + "skin/#clock");
        fs::remove_all(ProgramFolder() + "skin/mono");
        MainViewFixture::TearDown();
    }
    // Shows an uploader page through its command and waits until it is there.
    void Show(unsigned command, const std::string& path)
    {
        ASSERT_TRUE(m_view->OnCommand(command));
        ASSERT_TRUE(WaitFor([&] { return m_view->page()->url().toString().toStdString() == m_stub.Url(path); }));
    }
    std::string Zip(const std::string& entries)
    {
        const std::string path = m_data.file("package.zip");
        const ChildResult made = RunChild(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n    exec(sys.argv[2])", path, entries});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::size_t Requests(const HttpStub& stub, const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& request : stub.Requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    HttpStub m_stub;
    NoticeShellHost m_shell;
};

TEST_F(MainViewDownloads, AnExtensionInstallsAndBecomesCurrentOnYes)
{
    HttpStub::Route package;
    package.key = "/dl.php?dl=7";
    package.body = Zip("z.writestr('#clock/clock.htm', '<html>tick</html>')");
    m_stub.Add(package);
    Show(32962, "/~quazel/qzuploader2/index.php");
    ScriptedPrompt prompt;
    prompt.Expect("ダウンロードが正常に終了しました。\nすぐにこのエクステンションを使用しますか？", IDYES);
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl(QString::fromStdString(m_stub.Url("/dl.php?dl=7")))));
    ASSERT_TRUE(WaitFor([&] { return !prompt.Asked().empty(); }));
    EXPECT_TRUE(fs::exists(ProgramFolder() + "skin/#clock/clock.htm"));
    EXPECT_EQ(m_app->GetProfileString("System", "ExtensionName", ""), "clock");
    ASSERT_EQ(prompt.Asked().size(), 1u);
}

// No address is built in: the commands are offered, and without one they say
// where it goes and leave the page where it is.
TEST_F(MainViewDownloads, WithoutAnAddressTheCommandsSayWhereItGoes)
{
    m_app->WriteProfileString("Download", "UploaderUrl", "");
    const QUrl shown = m_view->page()->url();
    ScriptedPrompt prompt;
    for (const unsigned command : {32915u, 32962u, 32917u}) {
        bool enabled = false;
        EXPECT_TRUE(m_view->OnUpdateCommand(command, enabled)) << command;
        EXPECT_TRUE(enabled) << command;
        prompt.Expect("アップローダーのアドレスが設定されていません。\nQuazel.ini の [Download] UploaderUrl "
                      "にアドレスを設定してください。",
                      IDOK);
        EXPECT_TRUE(m_view->OnCommand(command)) << command;
    }
    EXPECT_EQ(prompt.Asked().size(), 3u);
    EXPECT_EQ(m_view->page()->url(), shown);
}

// A skin of many entries, one of them named as long as a file system allows:
// it unpacks on the package thread, telling the frame's bar how far it is, and
// the question comes once the bar is emptied.
TEST_F(MainViewDownloads, ASkinUnpacksOffTheWindowWithProgressAndLongNames)
{
    HttpStub::Route package;
    package.key = "/dl.php?dl=9";
    package.body = Zip("z.writestr('mono/index.htm', '<html>mono</html>')\n"
                       "for i in range(40):\n"
                       "    z.writestr('mono/img/%02d.txt' % i, 'x' * 1000)\n"
                       "z.writestr('mono/' + 'n' * 250 + '.htm', 'long')");
    m_stub.Add(package);
    Show(32915, "/~quazel/qzuploader/index.php");
    ScriptedPrompt prompt;
    prompt.Expect("ダウンロードが正常に終了しました。\nすぐにこのスキンを使用しますか？", IDNO);
    m_shell.frame.notices.clear();
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl(QString::fromStdString(m_stub.Url("/dl.php?dl=9")))));
    ASSERT_TRUE(WaitFor([&] { return !prompt.Asked().empty(); }));
    EXPECT_EQ(ReadFileForTest(ProgramFolder() + "skin/mono/" + std::string(250, 'n') + ".htm"), "long");
    EXPECT_EQ(ReadFileForTest(ProgramFolder() + "skin/mono/img/39.txt"), std::string(1000, 'x'));

    std::vector<std::intptr_t> positions;
    bool emptied = false;
    for (const auto& notice : m_shell.frame.notices) {
        if (notice.message != WM_QZ_PROGRESS)
            continue;
        EXPECT_FALSE(emptied) << "progress after the bar was emptied";
        if (notice.wParam == 0)
            emptied = notice.lParam == 0;
        else
            positions.push_back(notice.lParam);
    }
    EXPECT_TRUE(emptied);
    // The download's and the unpacking's, each rising to 100.
    ASSERT_GE(positions.size(), 40u);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_EQ(std::count(positions.begin(), positions.end(), 100), 2);
}

// A package whose length is announced past the install limit is not fetched.
TEST_F(MainViewDownloads, APackageAnnouncedPastTheLimitIsNotFetched)
{
    HttpStub::Route package;
    package.key = "/dl.php?dl=8";
    package.body = Zip("z.writestr('#clock/clock.htm', '<html>tick</html>')");
    package.length = kMaxPackageBytes + 1;
    m_stub.Add(package);
    Show(32962, "/~quazel/qzuploader2/index.php");
    ScriptedPrompt prompt;
    prompt.Expect("ファイルのダウンロードに失敗しました", IDOK);
    LogCapture log;
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl(QString::fromStdString(m_stub.Url("/dl.php?dl=8")))));
    ASSERT_TRUE(WaitFor([&] { return !prompt.Asked().empty(); }));
    EXPECT_EQ(log.Texts(LOG_WARNING),
              std::vector<std::string>{"パッケージをダウンロードできませんでした（" +
                                       CHttpClient::ErrorText(CURLE_FILESIZE_EXCEEDED) + "）: " +
                                       m_stub.Url("/dl.php?dl=8")});
    EXPECT_FALSE(fs::exists(ProgramFolder() + "skin/#clock"));
    const std::string jobs = m_doc->m_jobTempFolder.Get(m_app->GetTempFolder());
    EXPECT_TRUE(fs::is_empty(jobs)) << jobs;
}

TEST_F(MainViewDownloads, LinksFromOrToAnotherOriginFetchNothing)
{
    HttpStub other;
    ASSERT_TRUE(other.Running());
    other.Text("/page.htm", "<html><body>elsewhere</body></html>");
    ScriptedPrompt prompt;
    // A link to another port, on the uploader's own page.
    Show(32962, "/~quazel/qzuploader2/index.php");
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl(QString::fromStdString(other.Url("/dl.php?dl=1")))));
    // The uploader's link, on a page of another port.
    m_view->Navigate(other.Url("/page.htm"));
    ASSERT_TRUE(WaitFor([&] { return m_view->page()->url().toString().toStdString() == other.Url("/page.htm"); }));
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl(QString::fromStdString(m_stub.Url("/dltl.php?dl=2")))));
    for (int i = 0; i < 5; ++i)
        Settle();
    EXPECT_EQ(Requests(other, "/dl.php?dl=1"), 0u);
    EXPECT_EQ(Requests(m_stub, "/dltl.php?dl=2"), 0u);
    EXPECT_TRUE(prompt.Asked().empty());
}

TEST_F(MainViewDownloads, ATagletPageWithoutItsBlockSaysSo)
{
    m_stub.Text("/dltl.php?dl=3", "Sort by date\nqz.sort('date');\n<$tl\n");
    Show(32917, "/~quazel/qzuploader/taglet.php");
    ScriptedPrompt prompt;
    prompt.Expect("タグレットのダウンロードに失敗しました", IDOK);
    EXPECT_FALSE(m_view->OnBeforeNavigate2(QUrl(QString::fromStdString(m_stub.Url("/dltl.php?dl=3")))));
    ASSERT_TRUE(WaitFor([&] { return !prompt.Asked().empty(); }));
    EXPECT_EQ(Requests(m_stub, "/dltl.php?dl=3"), 1u);
}

}  // namespace
