// The preview player with its real engine (Qt Multimedia on GStreamer), offscreen
// and without a sound device, over clips made by ffmpeg whose frames carry their
// index in their brightness (luma 16 + 2 x index, 25 frames a second, 4 seconds).
// Python's configparser reads the settings file back.
#include "app/shell/AppDialogService.h"
#include "app/player/DlgPlayer.h"
#include "app/player/PlayerSlider.h"
#include "platform/QtPreviewEngine.h"
#include "tests/app/DialogDriver.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/ChildProcess.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Waits for frames at most this long; far more than a busy machine needs.
constexpr int kWaitMs = 30000;

// The index a frame carries: its middle's brightness, limited-range luma
// brought to full range by the engine.
int IndexOf(const QImage& frame)
{
    if (frame.isNull())
        return -1;
    const int value = qRed(frame.pixel(frame.width() / 2, frame.height() / 2));
    return static_cast<int>(std::lround(value * 219.0 / 255.0 / 2.0));
}

class PlayerTest : public LibraryFixture {
protected:
    static void SetUpTestSuite()
    {
        // As main() does, before the first media object exists.
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        s_clips = new TempDir;
        const std::string index = "color=c=black:s=160x120:r=25:d=4,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128";
        Ffmpeg({"-f", "lavfi", "-i", index, "-c:v", "libx264", "-qp", "0", "-g", "25", "-color_range", "tv",
                s_clips->file("index.mp4")});
        Ffmpeg({"-f", "lavfi", "-i", index, "-c:v", "ffv1", s_clips->file("index.mkv")});
        Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3", "-c:a", "libmp3lame", s_clips->file("sound.mp3")});
        Ffmpeg({"-f", "lavfi", "-i",
                "color=c=red:s=64x48:r=25:d=2,drawbox=x=32:y=24:w=32:h=24:color=blue:t=fill,format=yuv420p",
                "-c:v", "libx264", s_clips->file("corners.mp4")});
        Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=3,format=yuv420p", "-c:v", "libx264",
                s_clips->file("red.mp4")});
        s_clips->write("text.mp4", "this is not a video\n");
    }
    static void TearDownTestSuite()
    {
        delete s_clips;
        s_clips = nullptr;
    }

    static void Ffmpeg(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
        const ChildResult r = RunChild(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    static std::string Clip(const std::string& name) { return s_clips->file(name); }

    // Runs the player over a 160 x 120 cell; `act` works it once it shows. A
    // player that never showed fails the test, and its `act` is dropped, so
    // that the next player starts from nothing.
    int Run(const std::string& path, int startSecond, PlayerChoice& choice,
            std::function<void(CDlgPlayer&)> act = {})
    {
        auto acted = std::make_shared<bool>(false);
        QPointer<QTimer> watch;
        if (act) {
            watch = WhenShown<CDlgPlayer>([acted, act = std::move(act)](CDlgPlayer& player) {
                *acted = true;
                act(player);
            });
        }
        choice.cell = {400, 300, 160, 120};
        choice.path = path;
        choice.startSecond = startSecond;
        CAppDialogService service;
        const int code = service.RunPlayer(choice);
        if (watch != nullptr) {
            ADD_FAILURE() << "the player never showed: " << path;
            delete watch;
        }
        return code;
    }

    std::string Volume()
    {
        const ChildResult r = RunChild({"/usr/bin/python3", "-c",
                                        "import configparser, sys\n"
                                        "c = configparser.ConfigParser()\n"
                                        "c.read(sys.argv[1], encoding='utf-8')\n"
                                        "print(c.get('Player', 'Volume', fallback='none'))",
                                        AppDir() + "Quazel.ini"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    static void Key(CDlgPlayer& player, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = player.focusWidget() != nullptr ? player.focusWidget() : &player;
        QTest::keyClick(target, key, modifiers);
    }

    static bool WaitForFrame(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] { return done(); }, kWaitMs);
    }

    // Runs the player and presses `key` on it as it shows, before its event
    // loop has run once: the file is then still loading. Waits for the player
    // to end and returns its end code; `showedFrame` tells whether the window
    // painted a frame.
    int RunPressingAtOnce(const std::string& path, int startSecond, Qt::Key key, PlayerChoice& choice,
                          bool* showedFrame = nullptr)
    {
        PressOnShow press(key);
        qApp->installEventFilter(&press);
        const int code = Run(path, startSecond, choice, [key, showedFrame](CDlgPlayer& player) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isVisible(); }, kWaitMs)) << key;
            if (showedFrame != nullptr)
                *showedFrame = !player.ShownFrame().isNull();
        });
        qApp->removeEventFilter(&press);
        EXPECT_TRUE(press.pressed) << key;
        EXPECT_EQ(press.stateAtKey, PreviewState::Loading) << key;
        return code;
    }

    class PressOnShow : public QObject {
    public:
        explicit PressOnShow(Qt::Key key) : m_key(key) {}
        bool pressed = false;
        PreviewState stateAtKey = PreviewState::Failed;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* player = qobject_cast<CDlgPlayer*>(watched);
            if (event->type() == QEvent::Show && player != nullptr && !pressed) {
                pressed = true;
                stateAtKey = player->MediaState();
                Key(*player, m_key);
            }
            return false;
        }

    private:
        Qt::Key m_key;
    };

    static TempDir* s_clips;
};

TempDir* PlayerTest::s_clips = nullptr;

class PlayerClipTest : public PlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlayerClipTest, OpensAtTheStartSecondStepsAndGrabsTheFrameShown)
{
    PlayerChoice choice;
    int firstIndex = -1;
    int painted = -1;
    int afterSlider = -1;
    int afterStep = -1;
    const int code = Run(Clip(GetParam()), 2, choice, [&](CDlgPlayer& player) {
        auto first = std::make_shared<int>(-1);
        QObject::connect(&player, &CDlgPlayer::frameShown, &player, [first, &player] {
            if (*first < 0)
                *first = IndexOf(player.ShownFrame());
        });
        ASSERT_TRUE(WaitForFrame([&] { return *first >= 0; })) << "no frame";
        firstIndex = *first;
        // The window paints the frame it has into the video's place.
        const QImage shown = player.ShownFrame();
        const QImage window = player.grab().toImage();
        const QRect video = player.Layout().video;
        painted = static_cast<int>(std::lround(qRed(window.pixel(video.center())) * 219.0 / 255.0 / 2.0));
        EXPECT_EQ(painted, IndexOf(shown));

        Key(player, Qt::Key_Space);
        EXPECT_TRUE(player.IsPaused());
        // Half the groove is second 2 of 4.
        CPlayerSlider* slider = player.PositionSlider();
        const QRect channel = slider->ChannelRect();
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                          QPoint(channel.left() + channel.width() / 2, channel.center().y()));
        EXPECT_EQ(slider->value(), 5000);
        EXPECT_TRUE(WaitForFrame([&] { return player.ShownFrameStartUs() == 2000000; }));
        afterSlider = IndexOf(player.ShownFrame());

        Key(player, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_TRUE(WaitForFrame([&] { return player.ShownFrameStartUs() > 3000000; }));
        afterStep = IndexOf(player.ShownFrame());

        player.VolumeSlider()->setValue(37);
        Key(player, Qt::Key_Return);
    });
    EXPECT_EQ(firstIndex, 50);
    EXPECT_EQ(afterSlider, 50);
    EXPECT_NEAR(afterStep, 92, 1);
    ASSERT_EQ(code, PlayerChoice::kUseFrame);
    ASSERT_TRUE(choice.frame.IsValid());
    EXPECT_EQ(choice.frame.GetWidth(), 160);
    EXPECT_EQ(IndexOf(choice.frame.GetQImage()), afterStep);
    // A frame that starts before the seek's target carries the target as its time.
    EXPECT_GE(choice.positionMs, afterStep * 40);
    EXPECT_LT(choice.positionMs, afterStep * 40 + 40);
    EXPECT_EQ(choice.frameNumber, afterStep);
    EXPECT_EQ(Volume(), "37\n");
}

INSTANTIATE_TEST_SUITE_P(Containers, PlayerClipTest, ::testing::Values("index.mp4", "index.mkv"),
                         [](const auto& info) { return std::string(info.param).substr(6); });

TEST_F(PlayerTest, F5AddsABookmarkAndEscCancels)
{
    struct Case {
        Qt::Key key;
        int code;
    };
    for (const Case& c : {Case{Qt::Key_F5, PlayerChoice::kBookmark}, Case{Qt::Key_Escape, PlayerChoice::kCancel}}) {
        ::unlink((AppDir() + "Quazel.ini").c_str());
        PlayerChoice choice;
        const int code = Run(Clip("index.mp4"), 1, choice, [&c](CDlgPlayer& player) {
            ASSERT_TRUE(WaitForFrame([&] { return player.ShownFrameStartUs() > 0; }));
            Key(player, Qt::Key_Space);
            Key(player, c.key);
        });
        EXPECT_EQ(code, c.code) << c.key;
        if (code == PlayerChoice::kBookmark) {
            EXPECT_EQ(IndexOf(choice.frame.GetQImage()), choice.frameNumber);
            EXPECT_EQ(choice.positionMs / 40, choice.frameNumber);
            EXPECT_GE(choice.frameNumber, 25);
        }
        EXPECT_EQ(Volume(), "100\n") << c.key;
    }
}

// Nothing to take from a file without video: the player says so, whichever key
// asked for the frame, and ends as cancelled. The key comes as the window
// shows, while the file is still loading: the answer waits for it.
TEST_F(PlayerTest, AnAudioOnlyFileOpensButGrabsNothingAndSaysWhy)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_F5}) {
        ::unlink((AppDir() + "Quazel.ini").c_str());
        m_prompt.Expect("このファイルには映像がないため、フレームを取り込めません", IDOK);
        PlayerChoice choice;
        bool showedFrame = true;
        const int code = RunPressingAtOnce(Clip("sound.mp3"), 0, key, choice, &showedFrame);
        EXPECT_FALSE(showedFrame) << key;
        EXPECT_EQ(code, PlayerChoice::kCancel) << key;
        EXPECT_FALSE(choice.frame.IsValid()) << key;
        EXPECT_EQ(Volume(), "100\n") << key;
    }
    for (const ScriptedPrompt::Question& asked : m_prompt.Asked()) {
        EXPECT_EQ(asked.icon, PromptIcon::Warning);
        EXPECT_EQ(asked.buttons, PromptButtons::Ok);
    }
}

// A file with video: a key pressed as the window shows, while the file is still
// loading, takes the first frame at the start second once it has come, for a
// use and for a bookmark alike.
TEST_F(PlayerTest, AFrameKeyPressedAsThePlayerShowsTakesTheFirstFrame)
{
    struct Case {
        Qt::Key key;
        int code;
    };
    for (const Case& c : {Case{Qt::Key_Return, PlayerChoice::kUseFrame}, Case{Qt::Key_F5, PlayerChoice::kBookmark}}) {
        PlayerChoice choice;
        const int code = RunPressingAtOnce(Clip("index.mp4"), 1, c.key, choice);
        ASSERT_EQ(code, c.code) << c.key;
        ASSERT_TRUE(choice.frame.IsValid()) << c.key;
        EXPECT_EQ(IndexOf(choice.frame.GetQImage()), choice.frameNumber) << c.key;
        EXPECT_GE(choice.frameNumber, 25) << c.key;
    }
}

TEST_F(PlayerTest, FilesThatDoNotPlayAreReported)
{
    const std::string fifo = m_tmp.file("pipe.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {Clip("text.mp4"), fifo, m_tmp.file("missing.mp4")}) {
        ::unlink((AppDir() + "Quazel.ini").c_str());
        m_prompt.Expect("このタイプのファイルのマニュアルサムネイル作成をサポートしていません", IDOK);
        PlayerChoice choice;
        EXPECT_EQ(Run(path, 0, choice), PlayerChoice::kCancel) << path;
        EXPECT_EQ(Volume(), "100\n") << path;
    }
}

TEST_F(PlayerTest, TheGrabKeepsTheTopRowOnTop)
{
    PlayerChoice choice;
    const int code = Run(Clip("corners.mp4"), 0, choice, [](CDlgPlayer& player) {
        ASSERT_TRUE(WaitForFrame([&] { return !player.ShownFrame().isNull(); }));
        Key(player, Qt::Key_Space);
        Key(player, Qt::Key_Return);
    });
    ASSERT_EQ(code, PlayerChoice::kUseFrame);
    const QImage& frame = choice.frame.GetQImage();
    ASSERT_EQ(frame.size(), QSize(64, 48));
    const QRgb topLeft = frame.pixel(4, 4);
    const QRgb bottomRight = frame.pixel(59, 43);
    EXPECT_GT(qRed(topLeft), 200);
    EXPECT_LT(qBlue(topLeft), 60);
    EXPECT_GT(qBlue(bottomRight), 200);
    EXPECT_LT(qRed(bottomRight), 60);
}

TEST_F(PlayerTest, TheEngineMergesSeeksThatComeBeforeTheirFrame)
{
    QtPreviewEngine engine;
    std::vector<std::int64_t> shown;
    int stateCalls = 0;
    engine.SetFrameCallback([&engine, &shown] { shown.push_back(engine.LastFrameStartUs()); });
    engine.SetStateCallback([&stateCalls] { ++stateCalls; });
    engine.OpenAsync(Clip("index.mp4"));
    EXPECT_EQ(engine.State(), PreviewState::Loading);
    EXPECT_EQ(stateCalls, 0);
    ASSERT_TRUE(WaitForFrame([&] { return engine.State() != PreviewState::Loading; }));
    ASSERT_EQ(engine.State(), PreviewState::Loaded);
    EXPECT_EQ(stateCalls, 1);
    EXPECT_EQ(engine.Duration(), 4000);
    EXPECT_DOUBLE_EQ(engine.FrameRate(), 25.0);
    engine.Seek(0);
    engine.Play();
    ASSERT_TRUE(WaitForFrame([&] { return !shown.empty(); }));
    engine.Pause();
    // A seek flushes what playing had under way: once its frame has come,
    // nothing older follows.
    const std::size_t played = shown.size();
    engine.Seek(0);
    ASSERT_TRUE(WaitForFrame([&] { return shown.size() > played && shown.back() == 0; }));
    shown.clear();
    // Three targets before any frame: the first goes out, the last waits for its
    // frame, the middle one never goes out.
    engine.Seek(1000);
    engine.Seek(1520);
    engine.Seek(3000);
    EXPECT_EQ(engine.Position(), 3000);
    ASSERT_TRUE(WaitForFrame([&] { return !shown.empty() && shown.back() == 3000000; })) << shown.size();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1520000), 0);
    // Beyond the end: the last frame.
    engine.Seek(60000);
    ASSERT_TRUE(WaitForFrame([&] { return shown.back() == 3960000; }));
    EXPECT_EQ(engine.Position(), 3960);
}

// Under a real X server without a compositor: the player over a 320 x 180 cell of
// a blue window shows a red clip in the cell, and the blue window where its shape
// leaves the black background out. The screen is read by ffmpeg's x11grab. The
// test runs itself under xvfb-run.
TEST_F(PlayerTest, UnderXTheShapeShowsTheFrameAndWhatLiesBeneath)
{
    constexpr int kScreenWidth = 800;
    constexpr int kScreenHeight = 600;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (!fs::exists("/usr/bin/xvfb-run") || qEnvironmentVariableIsSet("QZ_UNDER_XVFB"))
            GTEST_SKIP() << "needs xvfb-run";
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        // The X platform's own libraries (D-Bus, GL) keep memory until exit; the
        // player's code is leak-checked by the offscreen tests.
        const ChildResult r = RunChild(
            {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
             "--gtest_filter=PlayerTest.UnderXTheShapeShowsTheFrameAndWhatLiesBeneath"},
            {{"QT_QPA_PLATFORM", "xcb"},
             {"QZ_UNDER_XVFB", "1"},
             {"ASAN_OPTIONS", "detect_leaks=0:intercept_tls_get_addr=0"}});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
        return;
    }

    QWidget beneath(nullptr, Qt::FramelessWindowHint);
    QPalette palette = beneath.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    beneath.setPalette(palette);
    beneath.setAutoFillBackground(true);
    beneath.setGeometry(0, 0, kScreenWidth, kScreenHeight);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));

    const std::string shot = m_tmp.file("screen.rgb");
    PlayerChoice choice;
    choice.cell = {200, 150, 320, 180};
    choice.path = Clip("red.mp4");
    WhenShown<CDlgPlayer>([&shot](CDlgPlayer& player) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
        ASSERT_TRUE(WaitForFrame([&] { return !player.ShownFrame().isNull(); }));
        player.repaint();
        // The X server draws in its own time: the screen is read until the
        // video's middle shows the clip.
        const auto redInTheMiddle = [&shot] {
            const ChildResult r = RunChild({"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                            "-y", "-f", "x11grab", "-video_size", "800x600", "-i",
                                            qEnvironmentVariable("DISPLAY").toStdString() + "+0,0", "-frames:v",
                                            "1", "-f", "rawvideo", "-pix_fmt", "rgb24", shot});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const std::string pixels = ReadFileForTest(shot);
            const std::size_t at = (static_cast<std::size_t>(240) * kScreenWidth + 360) * 3;
            return r.exitCode == 0 && pixels.size() > at + 2 && static_cast<unsigned char>(pixels[at]) > 200 &&
                   static_cast<unsigned char>(pixels[at + 2]) < 60;
        };
        EXPECT_TRUE(QTest::qWaitFor(redInTheMiddle, kWaitMs));
        player.reject();
    });
    CAppDialogService service;
    service.RunPlayer(choice);

    const std::string pixels = ReadFileForTest(shot);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
    const auto colour = [&pixels](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * kScreenWidth + x) * 3;
        return QColor(static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
                      static_cast<unsigned char>(pixels[at + 2]));
    };
    // Inside the video: the clip's red.
    for (const QPoint& p : {QPoint(360, 240), QPoint(205, 155), QPoint(515, 325)}) {
        const QColor c = colour(p.x(), p.y());
        EXPECT_GT(c.red(), 200) << p.x() << "," << p.y();
        EXPECT_LT(c.blue(), 60) << p.x() << "," << p.y();
    }
    // The player's black background below the controls and right of the volume
    // slider, left out of its shape: the window beneath.
    for (const QPoint& p : {QPoint(500, 385), QPoint(450, 365), QPoint(203, 385)}) {
        EXPECT_EQ(colour(p.x(), p.y()).name().toStdString(), "#0000ff") << p.x() << "," << p.y();
    }
}

}  // namespace
