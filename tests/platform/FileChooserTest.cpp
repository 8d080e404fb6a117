#include "platform/FileChooser.h"

#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>

namespace {

// Once the dialog the chooser opens is up, hands it to `answer`, which must close
// it. A dialog that never shows ends the event loops after 10 s, failing the test.
void AnswerTheDialog(std::function<void(QFileDialog&)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
        } else if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no file dialog showed";
            QCoreApplication::exit(1);
        }
    });
    timer->start();
}

std::string Canonical(const QString& path)
{
    return std::filesystem::canonical(path.toStdString()).string();
}

class FileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileChooser::Install(nullptr);
        std::filesystem::create_directories(m_dir.file("start"));
        std::filesystem::create_directories(m_dir.file("other"));
        std::ofstream(m_dir.file("start/lib.qz")) << "x";
    }

    TempDir m_dir;
};

TEST_F(FileChooserTest, TheFolderDialogStartsAtTheFolderAndGivesTheChoice)
{
    const std::string start = Canonical(QString::fromStdString(m_dir.file("start")));
    const std::string other = Canonical(QString::fromStdString(m_dir.file("other")));
    std::string seenStart;
    QString seenTitle;
    AnswerTheDialog([&](QFileDialog& dialog) {
        seenStart = Canonical(dialog.directory().absolutePath());
        seenTitle = dialog.windowTitle();
        dialog.setDirectory(QString::fromStdString(other));
        static_cast<QDialog&>(dialog).accept();  // QFileDialog hides its own
    });
    std::string folder = start;
    EXPECT_TRUE(FileChooser::Current().ChooseFolder("コピー先のフォルダを選んで下さい", folder));
    EXPECT_EQ(seenStart, start);
    EXPECT_EQ(seenTitle, QString("コピー先のフォルダを選んで下さい"));
    EXPECT_EQ(Canonical(QString::fromStdString(folder)), other);

    AnswerTheDialog([](QFileDialog& dialog) { dialog.reject(); });
    folder = start;
    EXPECT_FALSE(FileChooser::Current().ChooseFolder("フォルダを選択してください", folder));
    EXPECT_EQ(folder, start);
}

TEST_F(FileChooserTest, TheFileDialogStartsAtTheGivenPath)
{
    const std::string start = Canonical(QString::fromStdString(m_dir.file("start")));
    std::string seenStart;
    AnswerTheDialog([&](QFileDialog& dialog) {
        seenStart = Canonical(dialog.directory().absolutePath());
        static_cast<QDialog&>(dialog).accept();  // QFileDialog hides its own
    });
    // A file as the start: the dialog opens in its folder with it selected.
    std::string path = start + "/lib.qz";
    EXPECT_TRUE(FileChooser::Current().ChooseOpenFile({{"Quazel管理ファイル", "*.qz"}}, path));
    EXPECT_EQ(seenStart, start);
    EXPECT_EQ(Canonical(QString::fromStdString(path)), start + "/lib.qz");

    AnswerTheDialog([](QFileDialog& dialog) { dialog.reject(); });
    path = start;
    EXPECT_FALSE(FileChooser::Current().ChooseOpenFile({{"すべてのファイル", "*"}}, path));
    EXPECT_EQ(path, start);
}

TEST_F(FileChooserTest, TheSaveDialogProposesThePathAndAddsTheDefaultSuffix)
{
    const std::string start = Canonical(QString::fromStdString(m_dir.file("start")));
    std::string seenStart;
    QStringList seenFilters;
    AnswerTheDialog([&](QFileDialog& dialog) {
        seenStart = Canonical(dialog.directory().absolutePath());
        seenFilters = dialog.nameFilters();
        dialog.selectFile(QString::fromStdString(start + "/書き出し"));
        static_cast<QDialog&>(dialog).accept();  // no overwrite question in a test
    });
    std::string path = start + "/lib";
    const std::vector<FileFilter> filters = {{"CSV ファイル", "*.csv"}, {"すべてのファイル", "*"}};
    EXPECT_TRUE(FileChooser::Current().ChooseSaveFile(filters, "csv", path));
    EXPECT_EQ(seenStart, start);
    EXPECT_EQ(seenFilters, (QStringList{"CSV ファイル (*.csv)", "すべてのファイル (*)"}));
    EXPECT_EQ(path, start + "/書き出し.csv");

    AnswerTheDialog([](QFileDialog& dialog) { dialog.reject(); });
    path = start + "/lib";
    EXPECT_FALSE(FileChooser::Current().ChooseSaveFile(filters, "csv", path));
    EXPECT_EQ(path, start + "/lib");
}

}  // namespace
