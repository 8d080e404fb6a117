/*
 * Drives the Qt file dialogs that FileChooser opens and checks where they start, what they show
 * and which path comes back. A choose call blocks in the dialog's own event loop, so each test
 * first arms AnswerTheDialog, whose timer fires inside that loop and accepts or rejects the
 * dialog. The answers record what they saw in the test's locals, which are compared once the
 * choose call has returned. Arming after the call would leave the dialog waiting for a user.
 */
#include "platform/FileChooser.h"

#include "platform/PlatformInit.h"

#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QTranslator>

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
    // On the heap because this function returns before the first tick; the handler disposes of the
    // timer on both of its ways out.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The handler is a const lambda and could not change a captured int, so it counts through a
    // shared pointer. At 10 ms a tick, the count passes 1000 after about 10 s.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            // Stopped before the answer runs, so that events handled while the dialog closes
            // cannot answer it a second time. deleteLater keeps the timer, and the answer stored
            // in its connection, alive until this handler has returned.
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
    // Resolves symbolic links, so a temporary folder reached through a link still compares equal.
    // It throws for a path that does not exist.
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
    // Capturing locals by reference is sound because the answer runs while ChooseFolder below is
    // still blocking.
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
    // The string is both the start folder and the result, so it is set again before the cancelled
    // call, which must leave it as it was.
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
    // The answer accepts without selecting anything, so getting lib.qz back shows that the dialog
    // had it selected from the start.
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
        // Replaces the proposed name with one that has no suffix, so that the default suffix has
        // something to do.
        dialog.selectFile(QString::fromStdString(start + "/書き出し"));
        static_cast<QDialog&>(dialog).accept();  // no overwrite question in a test
    });
    std::string path = start + "/lib";
    const std::vector<FileFilter> filters = {{"CSV ファイル", "*.csv"}, {"すべてのファイル", "*"}};
    EXPECT_TRUE(FileChooser::Current().ChooseSaveFile(filters, "csv", path));
    EXPECT_EQ(seenStart, start);
    // Each filter reaches the dialog as its label followed by the pattern in brackets, in the
    // order given.
    EXPECT_EQ(seenFilters, (QStringList{"CSV ファイル (*.csv)", "すべてのファイル (*)"}));
    // Compared without Canonical, since the chooser only names the file and nothing has created
    // it. The typed 書き出し has gained .csv from the "csv" argument.
    EXPECT_EQ(path, start + "/書き出し.csv");

    AnswerTheDialog([](QFileDialog& dialog) { dialog.reject(); });
    path = start + "/lib";
    EXPECT_FALSE(FileChooser::Current().ChooseSaveFile(filters, "csv", path));
    EXPECT_EQ(path, start + "/lib");
}

// With Qt's own Japanese texts installed, as the program does at start, the
// choosers speak the program's language: their labels and buttons.
TEST_F(FileChooserTest, TheChoosersSpeakJapaneseWithQtsTexts)
{
    // Must live until the loop below is done: a QTranslator removes itself from the application
    // when destroyed, and the dialogs would lose these texts.
    const std::unique_ptr<QTranslator> texts = InstallQtTranslations();
    ASSERT_NE(texts, nullptr);
    struct ChooserCase {
        const char* label;
        std::function<void()> choose;
        QString lookIn;
        QStringList buttons;
    };
    const std::string start = m_dir.file("start");
    // The folder and file choosers share the path label but differ in the accept button. The &
    // marks the shortcut key and is part of the text that Qt returns.
    const ChooserCase cases[] = {
        {"folder", [&] { std::string folder = start; FileChooser::Current().ChooseFolder("フォルダ", folder); },
         "アドレス:", {"選択(&C)", "キャンセル"}},
        {"file", [&] { std::string path = start; FileChooser::Current().ChooseOpenFile({{"すべて", "*"}}, path); },
         "アドレス:", {"開く(&O)", "キャンセル"}},
    };
    for (const ChooserCase& c : cases) {
        QString lookIn;
        QStringList buttons;
        AnswerTheDialog([&](QFileDialog& dialog) {
            // The children are found by the object names Qt gives them. If one is missing, the
            // local stays empty and the comparison below fails instead of crashing.
            if (const auto* label = dialog.findChild<QLabel*>("lookInLabel"))
                lookIn = label->text();
            if (const auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox")) {
                for (const QAbstractButton* button : box->buttons())
                    buttons << button->text();
            }
            // Only the texts matter here, so the dialog is cancelled and the chosen path is
            // ignored.
            dialog.reject();
        });
        c.choose();
        EXPECT_EQ(lookIn, c.lookIn) << c.label;
        EXPECT_EQ(buttons, c.buttons) << c.label;
    }
}

}  // namespace
