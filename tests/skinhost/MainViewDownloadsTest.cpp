// Packages and taglets fetched from the uploader pages of a local stub server:
// an extension installs and becomes current on Yes, a link from or to another
// origin fetches nothing, and a taglet page without its block says so.
#include "tests/skinhost/MainViewFixture.h"

#include "library/document/QuazelApp.h"
#include "platform/PromptService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpStub.h"
#include "tests/support/ScriptedPrompt.h"

#include <QUrl>

#include <gtest/gtest.h>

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
        ASSERT_TRUE(m_stub.Running());
        m_app->WriteProfileString("Download", "UploaderUrl", m_stub.Url("/"));
        m_stub.Text("/~quazel/qzuploader2/index.php", "<html><body>extensions</body></html>");
        m_stub.Text("/~quazel/qzuploader/taglet.php", "<html><body>taglets</body></html>");
    }
    void TearDown() override
    {
        fs::remove_all(ProgramFolder() + "skin/#clock");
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
