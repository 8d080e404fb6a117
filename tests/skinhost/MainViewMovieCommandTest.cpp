// The movie menu's commands in a real page: the dialogs, the folder chooser and
// the prompts answer from scripts, sheets are real files, the page's images
// carry their src as a skin gives them.
#include "tests/skinhost/MainViewFixture.h"

#include "library/document/DialogService.h"
#include "library/document/LocalClock.h"
#include "library/jobs/ThumbJob.h"
#include "library/play/ThumbHit.h"
#include "library/search/FileUrl.h"
#include "platform/Clipboard.h"
#include "platform/CommandIds.h"
#include "platform/FileChooser.h"
#include "platform/PostedMessage.h"
#include "shared/ThumbImage.h"
#include "shared/UniqueFd.h"
#include "skinhost/mainview/PictureScale.h"
#include "tests/library/FakeShellHost.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Every dialog of the movie commands, answered from the test's values.
class ScriptedMovieDialogs : public DialogService {
public:
    // Install hands back the service that was active, and the destructor puts it back. Nested
    // instances must therefore end in reverse order, as locals do. Copying is deleted because a
    // copy would restore a second time.
    ScriptedMovieDialogs() : m_previous(Install(this)) {}
    ~ScriptedMovieDialogs() override { Install(m_previous); }
    ScriptedMovieDialogs(const ScriptedMovieDialogs&) = delete;
    ScriptedMovieDialogs& operator=(const ScriptedMovieDialogs&) = delete;

    bool RunDeleteSelect(DeleteSelectChoice& choice) override
    {
        // The call is recorded and the choice filled even when ok is false, so a test can tell a
        // cancelled dialog from one that was not opened.
        calls.push_back("delete");
        choice = deleteChoice;
        return ok;
    }
    bool RunRemoveSelect(RemoveSelectChoice& choice) override
    {
        calls.push_back("remove");
        choice = removeChoice;
        return ok;
    }
    bool RunRename(RenameChoice& choice) override
    {
        calls.push_back("rename " + choice.oldName);
        // Without renameTo the choice goes back as the command filled it, which stands for
        // pressing OK on an unchanged name.
        if (renameTo) {
            choice.newName = renameTo->first;
            choice.extension = renameTo->second;
        }
        return ok;
    }
    bool RunTagEdit(TagEditChoice& choice) override
    {
        // Recorded before tagText replaces the tags, so the entry shows what the command handed
        // in.
        calls.push_back("tags " + choice.caption + "|" + choice.tags);
        if (tagText)
            choice.tags = *tagText;
        return ok;
    }
    bool RunPropertySheet(PropertySheetChoice& choice) override
    {
        calls.push_back("properties " + std::to_string(choice.movieId));
        choice.fieldsChanged = fieldsChanged;
        return ok;
    }
    int RunPlayer(PlayerChoice& choice) override
    {
        // The copy is taken before the answers are written, so playerIn keeps the path, start
        // second and cell the command asked for. The result is playerResult and does not depend on
        // ok.
        playerIn = choice;
        calls.push_back("player");
        choice.frame = frame;
        choice.positionMs = positionMs;
        choice.frameNumber = frameNumber;
        return playerResult;
    }
    bool RunThumbAttach(ThumbAttachChoice& choice) override
    {
        attachIn = choice;
        // The seconds and the presence of a cell image are the incoming ones; both are noted
        // before the answer overwrites the choice.
        calls.push_back("attach " + std::to_string(choice.seconds) + (choice.cellImage ? " image" : " none"));
        choice.image = frame;
        choice.seconds = attachSeconds;
        return ok;
    }

    // Answer of every dialog that returns a bool; the player answers with playerResult instead.
    bool ok = true;
    DeleteSelectChoice deleteChoice;
    RemoveSelectChoice removeChoice;
    std::optional<std::pair<std::string, std::string>> renameTo;
    std::optional<std::string> tagText;
    bool fieldsChanged = false;
    int playerResult = PlayerChoice::kCancel;
    QzImage frame;
    int positionMs = 0;
    int frameNumber = 0;
    int attachSeconds = 0;
    PlayerChoice playerIn;
    ThumbAttachChoice attachIn;
    std::vector<std::string> calls;

private:
    DialogService* m_previous;
};

class ScriptedChooser : public FileChooser {
public:
    ScriptedChooser() : m_previous(Install(this)) {}
    ~ScriptedChooser() override { Install(m_previous); }
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;
    bool ChooseOpenFile(const std::vector<FileFilter>&, std::string&) override { return false; }
    bool ChooseFolder(const std::string& title, std::string& folder) override
    {
        // The title is kept even for a cancelled choice. An unset answer means Cancel and leaves
        // the folder argument untouched.
        titles.push_back(title);
        if (!answer)
            return false;
        folder = *answer;
        return true;
    }
    std::optional<std::string> answer;
    std::vector<std::string> titles;

private:
    FileChooser* m_previous;
};

// A view whose plays are recorded instead of started.
class PlayView : public RecordingMainView {
public:
    using RecordingMainView::RecordingMainView;
    // One entry for each play as program:movie@seconds, so "2:1@60" is program 2 playing movie 1
    // from second 60.
    std::vector<std::string> plays;
    int contextMenus = 0;   // the page engine's context-menu requests, with or without a menu

    void OnShowContextMenu(const QPoint& position) override
    {
        // Counted before the base class decides on a menu, so a test can wait for a click that
        // opens none.
        ++contextMenus;
        RecordingMainView::OnShowContextMenu(position);
    }

protected:
    void PlayWithProgram(int programIndex, int movieId, int startSeconds) override
    {
        // The base class is not called, so no player process starts.
        plays.push_back(std::to_string(programIndex) + ":" + std::to_string(movieId) + "@"
                        + std::to_string(startSeconds));
    }
};

class FixedClock : public ILocalClock {
public:
    std::tm LocalNow() const override
    {
        // Only the year, 2026 as 126 years after 1900, and the time 13:05:09 are set. The month
        // and day stay zero, so this clock suits code that uses the time of day alone.
        std::tm t{};
        t.tm_year = 126;
        t.tm_hour = 13;
        t.tm_min = 5;
        t.tm_sec = 9;
        return t;
    }
};

// The extension pane as the main view sees it: it records what is posted to it.
class RecordingPane : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == PostedMessage::Type()) {
            // The cast is valid because the event type was compared with PostedMessage's own type
            // just before.
            auto* posted = static_cast<PostedMessage*>(e);
            std::string text;
            // A message without a string payload is recorded with empty text, as in "number:". The
            // payload is taken out of the event, so it can be read here once.
            if (auto script = posted->TakePayload<std::string>())
                text = *script;
            received.push_back(std::to_string(posted->Message()) + ":" + text);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::string> received;
};

class PaneShell : public FakeShellHost {
public:
    // Null until a test sets a pane, which stands for a program without an extension pane.
    QObject* GetExtensionPaneView() override { return pane; }
    QObject* pane = nullptr;
};

// Each item holds an image of the sheet's size whose src the test sets.
const char* kImageSkin =
    "qz.onCreateThum = function (m, where) {\n"
    "  rec('create:' + m.id);\n"
    "  var v = document.getElementById('view'), d = document.createElement('div');\n"
    "  d.id = 'thum' + m.id; d.className = 'thum';\n"
    "  var i = document.createElement('img'); i.id = 'img' + m.id;\n"
    "  i.style.cssText = window.imageCss || 'display:block;width:640px;height:360px';\n"
    "  if (window.sources && window.sources[m.id]) i.src = window.sources[m.id];\n"
    "  d.appendChild(i); v.appendChild(d);\n"
    "};\n"
    "qz.onUpdateThum = function (id, path) { rec('thum:' + id); };\n"
    "qz.onModifyField = function (id) { rec('field:' + id); };\n"
    "qz.onRegistedFile = function (id) { rec('registered:' + id); };\n"
    "qz.infoBarImpl = function (text, kind) { rec('info:' + kind); };\n";

// Base of the command tests: a page of real files and images, with helpers that select movies,
// build sheets and run menu commands. The view is swapped for one that records plays.
class MainViewMovieCommands : public MainViewFixture {
protected:
    void SetUp() override
    {
        MainViewFixture::SetUp();
        // The assignment destroys the view the base class made. Frame, clock, size and visibility
        // belonged to that view, so they are set again here; View() relies on this exact type for
        // its cast.
        m_view = std::make_unique<PlayView>(*m_doc);
        m_view->SetFrame(&m_frame);
        m_view->SetTickClock([this] { return m_now; });
        m_view->resize(800, 600);
        m_view->show();
    }
    PlayView& View() { return static_cast<PlayView&>(*m_view); }
    // `count` movies whose files exist in the data folder as m<i>.mp4, in a
    // multi-select skin with images, each item `itemHeight` pixels high.
    void StartWithFiles(int count, const std::string& name, const std::string& script = "", int itemHeight = 400)
    {
        // File m<i>.mp4 belongs to movie id i, since AddMovies counts from 1 with the same i in
        // its path expression.
        for (int i = 1; i <= count; ++i)
            m_data.write("m" + std::to_string(i) + ".mp4", "movie");
        AddMovies(count, 1, "'" + m_data.path() + "/m' || i || '.mp4'");
        ASSERT_TRUE(StartPage(WriteSkin(name, SkinPageOptions()
                                                  .Config("skin-version:1;multi-select:1")
                                                  .Height(itemHeight)
                                                  .Script(std::string(kImageSkin) + script))));
    }
    void SelectAll()
    {
        m_view->SelectAll(true);
        Settle();
    }
    // A sheet 160x120x4x3 whose cells hold 10, 20, ... as their times.
    std::string MakeSheet(const std::string& name = "a.jpg") { return MakeSheetOf(160, 120, 4, 3, name); }
    // Writes a sheet of black cells under thum/<width>x<height>x<columns>x<rows>/ and gives its
    // path. The program reads the geometry from that folder name, so the folder has to agree with
    // the sheet.
    std::string MakeSheetOf(int width, int height, int columns, int rows, const std::string& name)
    {
        const std::string folder = m_data.file("thum/" + std::to_string(width) + "x" + std::to_string(height) + "x"
                                               + std::to_string(columns) + "x" + std::to_string(rows));
        fs::create_directories(folder);
        CThumImage sheet;
        sheet.Init(width, height, columns, rows);
        // Cells run row by row. In a 4 x 3 sheet of 160 x 120 cells, i = 5 is column 1 and row 1,
        // so it sits at (160, 120) and holds the time 60.
        for (int i = 0; i < columns * rows; ++i)
            sheet.AddCell(std::make_unique<QzImage>(QzImage::Black(width, height)), (i % columns) * width,
                          (i / columns) * height, (i + 1) * 10);
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(sheet.Save(path, 90));
        return path;
    }
    void SetSource(int movieId, const std::string& path)
    {
        // The img element exists only once the page has created the item, so this comes after the
        // start of the page. The image itself may still be loading when the call returns.
        Eval(*m_view, "document.getElementById('img" + std::to_string(movieId) + "').src = '"
                          + PathToFileUrl(path) + "'; 0");
    }
    void Run(unsigned command)
    {
        ASSERT_TRUE(m_view->OnCommand(command));
        // A command can ask the page for an image and act on the reply, which may send further
        // script, so several round trips are given. Work that can take longer is waited for in the
        // test itself.
        for (int i = 0; i < 4; ++i)
            Settle();
    }
    std::string Ids(const std::vector<MovieInfo>& infos)
    {
        std::string out;
        for (const MovieInfo& info : infos)
            out += (out.empty() ? "" : ",") + std::to_string(info.m_movieId);
        return out;
    }
};

TEST_F(MainViewMovieCommands, DeleteFilesKeepsWhatCouldNotBeDeleted)
{
    // The trash lies under XDG_DATA_HOME, so deleted files land in the test's own folder and can
    // be looked up there.
    const ScopedEnv dataHome("XDG_DATA_HOME", m_data.file("share"));
    StartWithFiles(3, "delete.htm");
    SelectAll();
    const std::string locked = m_data.file("m2.mp4");
    // The immutable attribute stops a deletion even for root, which permission bits would not.
    // Setting it needs the privilege and a file system that supports it, hence the check of the
    // exit code.
    ASSERT_EQ(RunChild({"/usr/bin/chattr", "+i", locked}).exitCode, 0);
    ScriptedMovieDialogs dialogs;
    ScriptedPrompt prompt;
    prompt.Expect("削除に失敗しました", IDOK);
    Run(ID_DELETE_FILES);
    // Taken off right after the command, because the data folder could not be cleaned up while the
    // attribute is set.
    RunChild({"/usr/bin/chattr", "-i", locked});
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"delete"}));
    EXPECT_EQ(prompt.Asked().size(), 1u);
    EXPECT_FALSE(fs::exists(m_data.file("m1.mp4")));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(m_data.file("m3.mp4")));
    // Movies 1 and 3 left the library with their files. Movie 2 failed and keeps its row, and the
    // page below keeps its item.
    EXPECT_EQ(Sql("SELECT group_concat(movie_id) FROM movie;"), "2\n");
    EXPECT_EQ(Eval(*m_view, "[1, 2, 3].filter(function (i) { return !!document.getElementById('thum' + i); }).join()")
                  .toString()
                  .toStdString(),
              "2");
    // In the user's trash (gio lists it only with a running gvfs: read the folder).
    EXPECT_TRUE(fs::exists(m_data.file("share/Trash/files/m1.mp4")));
    EXPECT_TRUE(fs::exists(m_data.file("share/Trash/files/m3.mp4")));
    // Cancel: nothing.
    dialogs.ok = false;
    // The file could be deleted now, so its survival is due to the Cancel alone.
    Run(ID_DELETE_FILES);
    EXPECT_TRUE(fs::exists(locked));
}

TEST_F(MainViewMovieCommands, RemoveFromLibraryTakesTheSelection)
{
    StartWithFiles(3, "remove2.htm");
    m_view->SetFocusItem(1, false, false, false, true);
    // The second argument adds to the selection instead of replacing it: 1 and 3 are selected and
    // 2 between them is not.
    m_view->SetFocusItem(3, true, false, false, true);
    Settle();
    ScriptedMovieDialogs dialogs;
    dialogs.ok = false;
    Run(ID_REMOVE_FROM_LIBRARY);
    EXPECT_EQ(Sql("SELECT count(*) FROM movie;"), "3\n");
    dialogs.ok = true;
    Run(ID_REMOVE_FROM_LIBRARY);
    EXPECT_EQ(Sql("SELECT group_concat(movie_id) FROM movie;"), "2\n");
    // Removing from the library touches the row, not the file.
    EXPECT_TRUE(fs::exists(m_data.file("m1.mp4")));
    // The focused movie is gone, so the focus has moved to the one that is left.
    EXPECT_EQ(m_view->m_focusId, 2);
}

TEST_F(MainViewMovieCommands, CopyAndMoveQueueTheSelectionForTheChosenFolder)
{
    StartWithFiles(4, "copy.htm");
    // Movie 3 is selected before 1, yet the queue below holds 1 first: the jobs follow the list,
    // not the order of the clicks.
    m_view->SetFocusItem(3, false, false, false, true);
    m_view->SetFocusItem(1, true, false, false, true);
    Settle();
    ScriptedChooser chooser;
    Run(ID_COPY_FILES);   // Cancel
    // The chooser has been shown, since its title is recorded, but without a folder nothing is
    // queued.
    EXPECT_TRUE(m_doc->m_copyMoveQueue.empty());
    chooser.answer = m_data.file("target");
    Run(ID_MOVE_FILES);
    EXPECT_EQ(chooser.titles, (std::vector<std::string>{"コピー先のフォルダを選んで下さい", "移動先のフォルダを選んで下さい"}));
    std::string queued;
    for (const CopyMoveJob& job : m_doc->m_copyMoveQueue)
        queued += std::to_string(job.m_movieId) + (job.m_bMove ? "m" : "c") + ",";
    EXPECT_EQ(queued, "1m,3m,");
    EXPECT_EQ(m_doc->m_copyMoveQueue.front().m_strFolder, m_data.file("target"));
    // The chosen folder is also stored in the profile as the last one used.
    EXPECT_EQ(m_app->GetProfileString("System", "LastFolder", ""), m_data.file("target"));
}

TEST_F(MainViewMovieCommands, HitTestFindsTheCell)
{
    const std::string sheet = MakeSheet();
    ThumbHit hit;
    // With 160 x 120 cells, x = 170 gives column 1 and y = 130 gives row 1, so the index is 1 * 4
    // + 1 = 5. That cell holds (5 + 1) * 10 = 60 and spans 160 to 320 by 120 to 240.
    ASSERT_TRUE(CMainView::HitTestSheet(PathToFileUrl(sheet), 170, 130, nullptr, hit));
    EXPECT_EQ(hit.m_index, 5);
    EXPECT_EQ(hit.m_time, 60);
    EXPECT_EQ((std::vector<int>{hit.m_left, hit.m_top, hit.m_right, hit.m_bottom}),
              (std::vector<int>{160, 120, 320, 240}));
    EXPECT_EQ(hit.m_strSource, sheet);
    struct Case {
        std::string src;
        int x, y;
        std::string error;
    };
    fs::create_directories(m_data.file("abc"));
    fs::create_directories(m_data.file("thum/160x120x8x3"));
    // The same sheet of 12 cells under a folder name that promises 8 columns, so that a point can
    // fall on a cell the sheet has no data for.
    fs::copy_file(sheet, m_data.file("thum/160x120x8x3/few.jpg"));
    // In order: x = 640 is the first pixel past four columns of 160, a plain miss without a
    // message; a folder name without a geometry; an address that is no file, quoted by its first
    // ten characters; and x = 1000, y = 130, which is column 6 of row 1, index 14, where the sheet
    // ends at 11.
    const Case cases[] = {
        {PathToFileUrl(sheet), 640, 10, ""},
        {PathToFileUrl(m_data.file("abc/a.jpg")), 10, 10, "サムネイルフォルダパス不正：\n" + m_data.file("abc/a.jpg")},
        {"http://example.invalid/a.jpg", 10, 10, "対応外のフォーマットです：http://exa"},
        {PathToFileUrl(m_data.file("thum/160x120x8x3/few.jpg")), 1000, 130, "指定IDのプロパティが存在しません"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CMainView::HitTestSheet(c.src, c.x, c.y, nullptr, hit)) << c.src;
        EXPECT_EQ(hit.m_strError, c.error) << c.src;
    }
    // A missing sheet: its load error.
    EXPECT_FALSE(CMainView::HitTestSheet(PathToFileUrl(m_data.file("thum/160x120x4x3/none.jpg")), 10, 10, nullptr, hit));
    EXPECT_FALSE(hit.m_strError.empty());
    // The same hit object served the calls above, so 0 shows that no earlier index survives a
    // failure.
    EXPECT_EQ(hit.m_index, 0);
}

TEST_F(MainViewMovieCommands, PlayingFromTheClickedSceneUsesTheCellTime)
{
    StartWithFiles(2, "hint7.htm");
    SetSource(1, MakeSheet());
    m_view->SetFocusItem(1, false, false, false, true);
    // The last click is counted from the image's own corner. The image is shown at the sheet's own
    // 640 x 360, so (170, 130) is cell 5 with the time 60.
    m_view->m_lastClickX = 170;
    m_view->m_lastClickY = 130;
    // Hint 7 carries the program number, here 2, and plays from the clicked scene just as the menu
    // command does.
    m_view->OnUpdate(7, HintObject(2));
    WaitFor([&] { return !View().plays.empty(); });
    EXPECT_EQ(View().plays, (std::vector<std::string>{"2:1@60"}));
    // Without a player parameter: the settings message and no play.
    {
        // The script expects exactly this box. Its scope ends before the player is configured, so
        // the later plays run without a scripted answer.
        ScriptedPrompt prompt;
        prompt.Expect("「サムネイルから開く」を使用するには設定画面で再生用プレイヤーパラメータを設定する必要があります。", IDOK);
        Run(ID_PLAY_FROM_THUMBNAIL);
    }
    // With a program and a parameter set, the same menu command plays with program 0.
    m_doc->m_strPlayerProgram = "player";
    m_doc->m_strPlayerParam = "-ss %t";
    Run(ID_PLAY_FROM_THUMBNAIL);
    WaitFor([&] { return View().plays.size() == 2; });
    EXPECT_EQ(View().plays.back(), "0:1@60");
    // A click outside the grid plays from the start; a movie without an image too.
    m_view->m_lastClickX = 700;
    // x = 700 lies past the 640 pixels of the four columns, so no cell is hit and the start second
    // is 0.
    Run(ID_PLAY_FROM_THUMBNAIL);
    WaitFor([&] { return View().plays.size() == 3; });
    EXPECT_EQ(View().plays.back(), "0:1@0");
}

TEST_F(MainViewMovieCommands, TagCommandsRaiseTheirEvents)
{
    StartWithFiles(2, "tags.htm");
    // The column keeps its tags framed, with a CR LF before the first, between tags and after the
    // last.
    Sql("UPDATE movie SET tag = char(13, 10) || 'a' || char(13, 10) || 'b' || char(13, 10) WHERE movie_id = 1;");
    m_view->SetFocusItem(1, false, false, false, true);
    Settle();
    ScriptedMovieDialogs dialogs;
    ClearLog();
    // The dialog sees the tags unframed; an edit with tabs and a quote is stored framed.
    dialogs.tagText = "x\ty\r\nit's & more";
    Run(ID_EDIT_TAGS);
    // The caption is empty, so the entry starts with the bar, and the outer line breaks are gone.
    EXPECT_EQ(dialogs.calls.back(), "tags |a\r\nb");
    // The replaced text makes the line breaks visible. The tab has been dropped, turning x, tab, y
    // into xy, and the quote has survived its way through the SQL.
    EXPECT_EQ(Sql("SELECT replace(replace(tag, char(13), '<CR>'), char(10), '<LF>') FROM movie WHERE movie_id = 1;"),
              "<CR><LF>xy<CR><LF>it's & more<CR><LF>\n");
    // The page receives the tags escaped for HTML: each space is &nbsp; and the ampersand &amp;,
    // while the column above holds the plain text.
    EXPECT_EQ(Log(), "tags:1,xy/it's&nbsp;&amp;&nbsp;more");
    // An empty edit writes an empty column; a Cancel still raises the event.
    ClearLog();
    dialogs.tagText = "\r\n";
    Run(ID_EDIT_TAGS);
    // A lone line break holds no tag, so not even the frame is written. Length 0 also tells an
    // empty string from NULL, for which sqlite3 would print an empty line.
    EXPECT_EQ(Sql("SELECT length(tag) FROM movie WHERE movie_id = 1;"), "0\n");
    dialogs.ok = false;
    Run(ID_EDIT_TAGS);
    // Two equal events: one from the empty edit and one from the cancelled dialog, whose log was
    // not cleared in between.
    EXPECT_EQ(Log(), "tags:1,,tags:1,");
    // Pasting tags that all exist raises an event for every selected movie.
    dialogs.ok = true;
    Sql("UPDATE movie SET tag = char(13, 10) || 'p' || char(13, 10);");
    // Movie 1 is still selected from above, so this makes it both movies.
    m_view->SetFocusItem(2, true, false, false, true);
    Settle();
    ASSERT_TRUE(CopyTextToClipboard("p"));
    ClearLog();
    Run(ID_PASTE_TAGS);
    EXPECT_EQ(Log(), "tags:1,p,tags:2,p");
    ASSERT_TRUE(CopyTextToClipboard(""));
    ClearLog();
    Run(ID_PASTE_TAGS);
    // With no text on the clipboard there is nothing to paste, and no event is raised.
    EXPECT_EQ(Log(), "");
}

TEST_F(MainViewMovieCommands, RenameAndPropertiesRaiseEventsOnlyForChanges)
{
    StartWithFiles(1, "rename.htm");
    ScriptedMovieDialogs dialogs;
    ClearLog();
    // renameTo is unset, so the dialog is confirmed with the old name and nothing is renamed or
    // reported.
    Run(ID_RENAME);
    EXPECT_EQ(dialogs.calls.back(), "rename m1.mp4");
    EXPECT_EQ(Log(), "");
    // The dialog gives the extension without its dot; the dot is back in the file name and in the
    // page's event.
    dialogs.renameTo = std::make_pair(std::string("new name"), std::string("mp4"));
    Run(ID_RENAME);
    EXPECT_TRUE(fs::exists(m_data.file("new name.mp4")));
    EXPECT_EQ(Log(), "path:1," + m_data.path() + "/new&nbsp;name.mp4");
    ClearLog();
    // Confirmed without a changed field, then cancelled with one. A single event follows, so it is
    // the change flag that decides and not the button.
    Run(ID_PROPERTIES);
    dialogs.fieldsChanged = true;
    dialogs.ok = false;
    Run(ID_PROPERTIES);
    EXPECT_EQ(Log(), "field:1");
}

TEST_F(MainViewMovieCommands, ManualThumbnailPutsTheFrameIntoTheCell)
{
    StartWithFiles(1, "manual.htm");
    const std::string sheet = MakeSheet();
    SetSource(1, sheet);
    const std::string framePng = m_data.file("frame.png"), refPng = m_data.file("ref.png");
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720", "-frames:v", "1",
                        framePng})
                  .exitCode,
              0);
    // The expected cell, made independently by ffmpeg. A 4:3 cell takes 720 * 4 / 3 = 960 pixels
    // of the frame's width, starting at (1280 - 960) / 2 = 160; that part is scaled to 160 x 120
    // and its contrast raised by 1.08.
    ASSERT_EQ(RunChild({"/usr/bin/ffmpeg", "-v", "error", "-i", framePng, "-vf",
                        "crop=960:720:160:0,scale=160:120:flags=bilinear,eq=contrast=1.08", refPng})
                  .exitCode,
              0);
    ScriptedMovieDialogs dialogs;
    ASSERT_TRUE(dialogs.frame.Load(framePng));
    dialogs.playerResult = PlayerChoice::kUseFrame;
    dialogs.positionMs = 12345;
    m_view->m_lastClickX = 170;
    m_view->m_lastClickY = 130;
    ClearLog();
    Run(ID_MANUAL_THUMBNAIL);
    // The page is told of the new sheet after Run may have returned, so the event is waited for.
    ASSERT_TRUE(WaitFor([&] { return Log() == "thum:img1"; })) << Log();
    EXPECT_EQ(dialogs.playerIn.path, m_data.file("m1.mp4"));
    // The player starts at the time the clicked cell held before the change.
    EXPECT_EQ(dialogs.playerIn.startSecond, 60);
    EXPECT_EQ(dialogs.playerIn.cell.width, 160);
    EXPECT_EQ(dialogs.playerIn.cell.height, 120);
    const QPoint image = m_view->mapToGlobal(QPoint(0, 0));
    // The image sits at the view's top left, so cell 5, in column 1, begins 160 pixels to the
    // right on the screen.
    EXPECT_EQ(dialogs.playerIn.cell.left, image.x() + 160);
    CThumImage saved;
    ASSERT_TRUE(saved.Load(sheet, true));
    const CThumImage::Cell* cell = saved.GetCellValue(5);
    ASSERT_NE(cell, nullptr);
    // 12345 ms are stored as whole seconds, rounded down to 12.
    EXPECT_EQ(cell->value, 12);
    ASSERT_TRUE(cell->picture);
    // Both pictures are brought to one pixel format, so that their channels can be compared
    // directly.
    const QImage got = cell->picture->GetQImage().convertToFormat(QImage::Format_RGB32);
    const QImage want = QImage(QString::fromStdString(refPng)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), want.size());
    double total = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // The mean difference over 160 * 120 * 3 = 57600 channel values, each from 0 to 255. JPEG and
    // a different scaler rule out an exact match, so a mean below 12 is accepted.
    EXPECT_LT(total / (got.width() * got.height() * 3), 12.0);
    // The neighbouring cell kept its time.
    EXPECT_EQ(saved.GetCellValue(4)->value, 50);
}

TEST_F(MainViewMovieCommands, BookmarkPictureIsNamedByFrameAndLocalTime)
{
    StartWithFiles(1, "bookmark.htm");
    SetSource(1, MakeSheet());
    // The frame rate is read from this text: 29.97 frames for each of the 10 seconds at the
    // position make 299.7, which is cut to 299 and padded to six digits.
    Sql("UPDATE movie SET video = 'H.264 1280x720 29.97fps' WHERE movie_id = 1;");
    m_doc->m_strBookmarkFolder = m_data.file("marks");
    fs::create_directories(m_doc->m_strBookmarkFolder);
    const FixedClock clock;
    m_view->SetLocalClock(&clock);
    ScriptedMovieDialogs dialogs;
    dialogs.frame = QzImage::Black(64, 36);
    dialogs.playerResult = PlayerChoice::kBookmark;
    dialogs.positionMs = 10000;
    dialogs.frameNumber = 7;
    ClearLog();
    Run(ID_MANUAL_THUMBNAIL);
    ASSERT_TRUE(WaitFor([&] { return Log() == "info:4"; })) << Log();
    // The name joins the movie's file name, the frame number and the fixed clock's 13:05:09.
    EXPECT_TRUE(fs::exists(m_data.file("marks/m1[(000299)13-05-09].JPG")));
    // A frame rate out of all measure: the number stays an int.
    Sql("UPDATE movie SET video = 'H.264 99999999999999999999fps' WHERE movie_id = 1;");
    Run(ID_MANUAL_THUMBNAIL);
    // The log already holds an info:4 from the first picture, so the wait is on the file. A rate
    // near 1e20 times 10 seconds is limited to the largest int, 2147483647.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_data.file("marks/m1[(2147483647)13-05-09].JPG")); }));
    // Without a frame rate the player's number counts.
    Sql("UPDATE movie SET video = 'unknown' WHERE movie_id = 1;");
    Run(ID_MANUAL_THUMBNAIL);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_data.file("marks/m1[(000007)13-05-09].JPG")); }));
    // A missing movie file: its box, no player.
    fs::remove(m_data.file("m1.mp4"));
    // Drops the player calls made so far, so that an empty list proves the player did not open for
    // the missing file.
    dialogs.calls.clear();
    ScriptedPrompt prompt;
    prompt.Expect("ファイルを開けませんでした。\n\n" + m_data.file("m1.mp4"), IDOK);
    Run(ID_MANUAL_THUMBNAIL);
    EXPECT_TRUE(dialogs.calls.empty());
}

// The bookmark folder is watched: a watcher must never see the picture's name
// before the whole picture is there.
TEST_F(MainViewMovieCommands, BookmarkPictureAppearsWhole)
{
    StartWithFiles(1, "bookmark-whole.htm");
    SetSource(1, MakeSheet());
    m_doc->m_strBookmarkFolder = m_data.file("marks");
    fs::create_directories(m_doc->m_strBookmarkFolder);
    const FixedClock clock;
    m_view->SetLocalClock(&clock);
    // Non-blocking, so the read loop below ends when the queue is empty instead of waiting for
    // another event.
    const UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    // Creating, writing or closing a file under its final name would each give an event, as does a
    // rename into the folder. The mask covers both ways, so that they can be told apart. The watch
    // has to be in place before the command runs.
    ASSERT_GE(::inotify_add_watch(watch.get(), m_doc->m_strBookmarkFolder.c_str(),
                                  IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
              0);
    ScriptedMovieDialogs dialogs;
    dialogs.frame = QzImage::Black(64, 36);
    dialogs.playerResult = PlayerChoice::kBookmark;
    dialogs.frameNumber = 7;
    ClearLog();
    Run(ID_MANUAL_THUMBNAIL);
    ASSERT_TRUE(WaitFor([&] { return Log() == "info:4"; })) << Log();
    const std::string name = "m1[(000007)13-05-09].JPG";
    std::string seen;
    // The kernel's records are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events for files under other names, such as one written first and then renamed, are
            // passed over. Only the final name counts.
            if (event->len > 0 && name == event->name)
                seen += (event->mask & IN_MOVED_TO) ? "moved;" : "written;";
            // A record is the fixed part plus len bytes of padded name, so the step differs from
            // event to event.
            at += sizeof(inotify_event) + event->len;
        }
    }
    // Exactly one rename and no write under the final name: a watcher finds the finished file.
    EXPECT_EQ(seen, "moved;");
    QzImage written;
    EXPECT_TRUE(written.Load(m_data.file("marks/" + name)));
}

TEST_F(MainViewMovieCommands, AttachIntoARemovedSheetStartsANewOne)
{
    StartWithFiles(1, "attach.htm");
    const std::string sheet = MakeSheet();
    SetSource(1, sheet);
    // The page's image still names the sheet, and from that path come the place and the geometry
    // of the new one.
    fs::remove(sheet);
    ScriptedMovieDialogs dialogs;
    dialogs.frame = QzImage::Black(160, 120);
    dialogs.attachSeconds = 3725;
    m_view->m_lastClickX = 330;
    m_view->m_lastClickY = 10;
    ClearLog();
    Run(ID_THUMBNAIL_FROM_IMAGE);
    ASSERT_TRUE(WaitFor([&] { return Log() == "thum:img1"; })) << Log();
    // There is no sheet to read a time or a picture from, so the dialog starts at second 0 without
    // an image.
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"attach 0 none"}));
    // The frame refuses drops once for this command and accepts them again afterwards.
    EXPECT_EQ(m_frame.drops, (std::vector<bool>{false, true}));
    CThumImage saved;
    ASSERT_TRUE(saved.Load(sheet, true));
    // 4 x 3 cells as the folder name says. The click at (330, 10) is column 2 of row 0, so cell 2
    // holds the time and its neighbour is still 0.
    EXPECT_EQ(saved.GetCellCount(), 12);
    EXPECT_EQ(saved.GetCellValue(2)->value, 3725);
    EXPECT_EQ(saved.GetCellValue(1)->value, 0);
}

TEST_F(MainViewMovieCommands, RemakeThumbnailsKeepsEachImagesGeometry)
{
    StartWithFiles(2, "remake.htm");
    SetSource(1, MakeSheet());
    // This path carries no sheet geometry, so movie 2 has to fall back to the document's own
    // settings below.
    Eval(*m_view, "document.getElementById('img2').src = 'file:///nowhere/error.png'; 0");
    SelectAll();
    m_doc->m_thumbWidth = 100;
    m_doc->m_thumbHeight = 75;
    m_doc->m_thumbColumns = 2;
    m_doc->m_thumbRows = 2;
    Run(ID_EVEN_THUMBNAILS);
    // The lock is taken anew for each look at the queue, so that other threads can reach it
    // between two looks.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(m_doc->m_queueLock);
        return m_doc->m_thumbQueue.size() == 2;
    }));
    std::lock_guard lock(m_doc->m_queueLock);
    std::vector<std::string> jobs;
    for (const ThumbJob& job : m_doc->m_thumbQueue)
        jobs.push_back(std::to_string(job.m_movieId) + ":" + std::to_string(job.m_width) + "x"
                       + std::to_string(job.m_height) + "x" + std::to_string(job.m_columns) + "x"
                       + std::to_string(job.m_rows) + (job.m_bRecreate ? " again" : ""));
    // Sorted because the order of the jobs is not what is tested here.
    std::sort(jobs.begin(), jobs.end());
    // Movie 1 keeps the 160x120x4x3 of its sheet, movie 2 takes the document's 100x75x2x2, and
    // both are marked to be made again.
    EXPECT_EQ(jobs, (std::vector<std::string>{"1:160x120x4x3 again", "2:100x75x2x2 again"}));
}

TEST_F(MainViewMovieCommands, NoticesReachThePageAndThePane)
{
    StartWithFiles(3, "notices.htm");
    PaneShell shell;
    RecordingPane pane;
    shell.pane = &pane;
    m_app->SetShellHost(&shell);
    ClearLog();
    m_view->OnFileRegistered(3);
    m_view->OnBookmarkRegistered();
    Settle();
    // The pane gets its messages as posted events, which arrive only when the event queue runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(Log(), "registered:3");
    // A registered file reaches the page and the pane as a script call. A bookmark reaches the
    // pane alone, as a notice without text.
    EXPECT_EQ(pane.received, (std::vector<std::string>{std::to_string(WM_QZ_EXTENSION_SCRIPT) + ":qz.onRegistedFile(3)",
                                                       std::to_string(WM_QZ_EXTENSION_NOTIFY) + ":"}));
    // A sheet asked for by another library's page raises nothing; this page's does.
    auto job = [&](const std::string& key) {
        // A finished job for movie 2; only its page key changes between the two calls below.
        auto done = std::make_unique<ThumbJob>();
        done->m_movieId = 2;
        done->m_strPageKey = key;
        done->m_strResultPath = m_data.file("sheet.jpg");
        return done;
    };
    ClearLog();
    // The key is the library's title followed by the skin. The first one has the right skin but
    // another library, so the page stays silent.
    m_view->OnThumbDone(job("other.qz" + m_doc->m_strSkin));
    m_view->OnThumbDone(job(m_doc->GetTitle() + m_doc->m_strSkin));
    Settle();
    EXPECT_EQ(Log(), "thum:img2");
    // Scores: ascending ids; a failed update reports what the library holds.
    pane.received.clear();
    Sql("UPDATE movie SET score = movie_id * movie_id - 1;");   // 0, 3, 8
    // The trigger makes the score update fail for movie 2 alone, while the other rows can still be
    // written.
    Sql("CREATE TRIGGER keep BEFORE UPDATE OF score ON movie WHEN OLD.movie_id = 2 BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // Selected in the order 3, 1, 2, so the ascending ids in the log cannot come from the order of
    // selection.
    m_view->SetFocusItem(3, false, false, false, true);
    m_view->SetFocusItem(1, true, false, false, true);
    m_view->SetFocusItem(2, true, false, false, true);
    Settle();
    ClearLog();
    Run(ID_SCORE_UP);
    // 0 becomes 1 and 8 becomes 9, while the refused update leaves movie 2 at 3 and still raises
    // its event.
    EXPECT_EQ(Log(), "score:1,1,score:2,3,score:3,9");
    QCoreApplication::processEvents();
    // Checked by presence only: the pane may hold other messages, and their order is left open.
    for (const char* score : {"qz.onModifyScore(1, 1)", "qz.onModifyScore(2, 3)", "qz.onModifyScore(3, 9)"})
        EXPECT_NE(std::find(pane.received.begin(), pane.received.end(),
                            std::to_string(WM_QZ_EXTENSION_SCRIPT) + ":" + score),
                  pane.received.end())
            << score;
    // The shell and the pane are locals, so the app has to let go of them before the test returns.
    m_app->SetShellHost(nullptr);
}

// Clicks on the render widget reach the page, whose shim reports them.
TEST_F(MainViewMovieCommands, MouseOnImagesSelectsAndOpensMenus)
{
    // The paragraph is added on DOMContentLoaded, since this script runs in the head, where there
    // is no body yet.
    StartWithFiles(4, "mouse.htm",
                   "window.imageCss = 'display:block;width:200px;height:80px';\n"
                   "document.addEventListener('DOMContentLoaded', function () {\n"
                   "  var p = document.createElement('p'); p.id = 'words'; p.textContent = 'some words here';\n"
                   "  p.style.cssText = 'position:absolute;left:400px;top:10px;margin:0';\n"
                   "  document.body.appendChild(p); });\n");
    // Items are 400 px high here: shrink them so that four fit.
    Eval(*m_view, "var s = document.createElement('style'); s.textContent = '.thum{height:100px !important}';"
                  "document.head.appendChild(s); 0");
    // The web view passes its input to an inner widget, and synthetic mouse events have to go to
    // that one.
    QWidget* render = m_view->focusProxy();
    ASSERT_NE(render, nullptr);
    ScriptedPrompt prompt;   // no box is expected
    // One press and release at the same point, then enough round trips for the page to report the
    // click and take the new selection.
    auto click = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint at) {
        QTest::mousePress(render, button, mods, at);
        QTest::mouseRelease(render, button, mods, at, 10);
        for (int i = 0; i < 4; ++i)
            Settle();
    };
    auto selected = [&] { return Ids(m_view->LoadMovieInfos(true)); };
    // Select 1 to 3, then click 2 without moving: 2 alone stays selected.
    click(Qt::LeftButton, Qt::NoModifier, {50, 40});
    ASSERT_TRUE(WaitFor([&] { return selected() == "1"; })) << selected();
    // Items are 100 pixels high, so y = 240 is on the third one, and Shift extends the selection
    // from the first.
    click(Qt::LeftButton, Qt::ShiftModifier, {50, 240});
    ASSERT_TRUE(WaitFor([&] { return selected() == "1,2,3"; })) << selected();
    click(Qt::LeftButton, Qt::NoModifier, {50, 140});
    EXPECT_TRUE(WaitFor([&] { return selected() == "2"; })) << selected();
    // The click at (50, 140) is stored relative to its image. Item 2 begins at y = 100, which
    // leaves 40.
    EXPECT_EQ(m_view->m_lastClickX, 50);
    EXPECT_EQ(m_view->m_lastClickY, 40);
    // Ctrl toggles an unselected one in.
    click(Qt::LeftButton, Qt::ControlModifier, {50, 340});
    EXPECT_TRUE(WaitFor([&] { return selected() == "2,4"; })) << selected();
    // A right click on a selected one keeps the selection and opens the movie menu.
    click(Qt::RightButton, Qt::NoModifier, {60, 150});
    EXPECT_TRUE(WaitFor([&] { return !m_frame.movieMenus.empty(); }));
    EXPECT_EQ(selected(), "2,4");
    // The selection stays, but the focus goes to the item under the pointer.
    EXPECT_EQ(m_view->m_focusId, 2);
    EXPECT_TRUE(m_frame.textMenus.empty());
    // Elsewhere no menu; on selected text the text menu. The page engine takes
    // mouse events and scripts on separate ways: its request for this click is
    // waited for, or the click could come after the text is selected below, and
    // a right click on an empty place clears a selection.
    m_frame.movieMenus.clear();
    // Taken before the click, so that the wait below sees this click's request and not an earlier
    // one.
    const int requests = View().contextMenus;
    click(Qt::RightButton, Qt::NoModifier, {700, 500});
    ASSERT_TRUE(WaitFor([&] { return View().contextMenus > requests; }));
    EXPECT_TRUE(m_frame.textMenus.empty());
    EXPECT_TRUE(m_frame.movieMenus.empty());
    Eval(*m_view, "window.getSelection().selectAllChildren(document.getElementById('words')); 0");
    // The paragraph begins at (400, 10), so this point lies on the selected words.
    click(Qt::RightButton, Qt::NoModifier, {420, 20});
    ASSERT_TRUE(WaitFor([&] { return !m_frame.textMenus.empty(); }));
    EXPECT_EQ(m_frame.textMenus.front().first, "some words here");
    EXPECT_EQ(m_frame.textMenus.front().second, 0);
    EXPECT_TRUE(m_frame.movieMenus.empty());
    // A double click plays (dispatched in the page: the test's events carry no click count).
    Eval(*m_view, "document.getElementById('img1').dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); 0");
    ASSERT_TRUE(WaitFor([&] { return !View().plays.empty(); }));
    // Without a player parameter in use, a double click plays with program 0 from the start.
    EXPECT_EQ(View().plays.front(), "0:1@0");
}

// --- The cell under the pointer, whatever size the skin shows the sheet at.

struct SheetScaleCase {
    // Used in the page's file name and as the test's suffix, where gtest accepts only letters,
    // digits and underscores.
    const char* name;
    const char* imageCss;   // how the skin shows the 960x720 sheet at the page's top left
    double scale;           // the size it shows against the sheet's own
};

class MainViewSheetScale : public MainViewMovieCommands, public ::testing::WithParamInterface<SheetScaleCase> {};

// Takes one point of the sheet through the middle click, the flick, the menu and both dialogs, at
// each scale. Whatever size is shown, the result has to be cell 4.
TEST_P(MainViewSheetScale, EveryPathTakesTheCellUnderThePointer)
{
    const SheetScaleCase& c = GetParam();
    // The item is 1100 pixels high because the sheet at 1.5 times its size needs 1080, and an item
    // cuts off what overflows.
    StartWithFiles(1, std::string("scale-") + c.name + ".htm",
                   std::string("window.imageCss = '") + c.imageCss + "';\n", 1100);
    // A 3 x 3 sheet of 320 x 240 cells; the pointer is on cell 4 (50 s), at the
    // sheet's point (500, 300), where the page shows that point.
    const std::string sheet = MakeSheetOf(320, 240, 3, 3, "a.jpg");
    SetSource(1, sheet);
    // A style that sets only the width takes the height from the picture, so positions are right
    // only after it has loaded.
    ASSERT_TRUE(WaitFor([&] { return Eval(*m_view, "document.getElementById('img1').complete").toBool(); }));
    QWidget* render = m_view->focusProxy();
    ASSERT_NE(render, nullptr);
    // At 340 / 960 the sheet's point (500, 300) is shown at (177, 106).
    const QPoint at(static_cast<int>(std::lround(500 * c.scale)), static_cast<int>(std::lround(300 * c.scale)));
    auto settle = [&] {
        for (int i = 0; i < 4; ++i)
            Settle();
    };
    auto press = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(render, button, mods, at);
        settle();
    };
    // Gives the latest play and empties the list, so that the next wait cannot be met by an old
    // one. If no play comes, the result is an empty string and the comparison fails.
    auto played = [&](const std::string& play) {
        EXPECT_TRUE(WaitFor([&] { return !View().plays.empty(); })) << play;
        const std::string got = View().plays.empty() ? std::string() : View().plays.back();
        View().plays.clear();
        return got;
    };
    m_doc->m_strPlayerProgram = "player";
    m_doc->m_strPlayerParam = "-ss %t";
    ScriptedMovieDialogs dialogs;

    press(Qt::MiddleButton, Qt::NoModifier);
    EXPECT_EQ(played("middle click"), "0:1@50");

    // A flick upward: the button goes up 60 pixels above where it went down.
    QTest::mousePress(render, Qt::LeftButton, Qt::NoModifier, at);
    // The cell is that of the press. At 340 / 960 the release at y = 46 would be near 130 in the
    // sheet, which is cell 1 with 20 seconds.
    QTest::mouseRelease(render, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 60), 10);
    settle();
    EXPECT_EQ(played("flick"), "3:1@50");

    // The menu's commands act where the right button went down.
    press(Qt::RightButton, Qt::NoModifier);
    Run(ID_PLAY_FROM_THUMBNAIL);
    EXPECT_EQ(played("サムネイル位置から開く"), "0:1@50");
    // The hint uses the same stored click, without another press in between.
    m_view->OnUpdate(7, HintObject(2));
    EXPECT_EQ(played("program 2"), "2:1@50");

    // The cell shows on the screen where the page shows it.
    const int left = static_cast<int>(std::lround(320 * c.scale)), top = static_cast<int>(std::lround(240 * c.scale));
    const QPoint cellAt = m_view->mapToGlobal(QPoint(left, top));
    // Both edges are rounded and then subtracted. At 340 / 960 the cell runs from 113 to 227, so
    // it is 114 wide, where rounding 320 * scale alone would give 113.
    const int width = static_cast<int>(std::lround(640 * c.scale)) - left;
    const int height = static_cast<int>(std::lround(480 * c.scale)) - top;
    auto placed = [&](const ScreenRect& cell) {
        return std::vector<int>{cell.left, cell.top, cell.width, cell.height};
    };
    const std::vector<int> cellOnScreen{cellAt.x(), cellAt.y(), width, height};
    dialogs.frame = QzImage::Black(320, 240);
    dialogs.playerResult = PlayerChoice::kUseFrame;
    dialogs.positionMs = 7000;
    // Ctrl with the middle button opens the player for a new cell picture, where the plain middle
    // button plays.
    press(Qt::MiddleButton, Qt::ControlModifier);
    // The log still holds the entries of the start, so the event is searched for instead of
    // compared.
    ASSERT_TRUE(WaitFor([&] { return Log().find("thum:img1") != std::string::npos; })) << Log();
    EXPECT_EQ(dialogs.playerIn.startSecond, 50);
    EXPECT_EQ(placed(dialogs.playerIn.cell), cellOnScreen);
    CThumImage saved;
    ASSERT_TRUE(saved.Load(sheet, false));
    std::vector<int> values;
    for (int i = 0; i < 9; ++i)
        values.push_back(saved.GetCellValue(i)->value);
    // Only cell 4 has changed, from 50 to the 7 seconds of the player's position.
    EXPECT_EQ(values, (std::vector<int>{10, 20, 30, 40, 7, 60, 70, 80, 90}));

    press(Qt::RightButton, Qt::NoModifier);
    dialogs.attachSeconds = 3725;
    // The log already holds thum:img1 from the player, and without clearing it the wait below
    // would end at once.
    ClearLog();
    Run(ID_THUMBNAIL_FROM_IMAGE);
    ASSERT_TRUE(WaitFor([&] { return Log().find("thum:img1") != std::string::npos; })) << Log();
    // The 7 seconds are those just written into the cell, and this time the sheet has a picture to
    // offer.
    EXPECT_EQ(dialogs.calls.back(), "attach 7 image");
    EXPECT_EQ(placed(dialogs.attachIn.cell), cellOnScreen);
    ASSERT_TRUE(saved.Load(sheet, false));
    EXPECT_EQ(saved.GetCellValue(4)->value, 3725);
    EXPECT_EQ(saved.GetCellValue(3)->value, 40);
}

// Full size, a width alone, a transform and a zoom. The transform starts from the top left corner,
// so the sheet stays where the other cases have it.
INSTANTIATE_TEST_SUITE_P(Scales, MainViewSheetScale, ::testing::Values(
    SheetScaleCase{"One", "display:block;width:960px;height:720px", 1.0},
    SheetScaleCase{"AsTheDefaultSkin", "display:block;width:340px", 340.0 / 960},
    SheetScaleCase{"OneAndAHalfByTransform",
                   "display:block;width:960px;height:720px;transform:scale(1.5);transform-origin:0 0", 1.5},
    SheetScaleCase{"HalfByZoom", "display:block;width:960px;height:720px;zoom:0.5", 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureScale, KeepsEveryPageValueInsideInt)
{
    struct Case {
        double value;
        int pixel;
    };
    // Values are rounded down, so -0.5 becomes -1 and not 0. Large ones and infinity stop at 2^24
    // = 16777216 on either side, and NaN becomes 0.
    const Case cases[] = {{12.9, 12}, {-0.5, -1}, {1e300, 1 << 24}, {-1e300, -(1 << 24)},
                          {std::nan(""), 0}, {HUGE_VAL, 1 << 24}};
    for (const Case& c : cases)
        EXPECT_EQ(ToPixel(c.value), c.pixel) << c.value;
    // A picture shown at a size of almost nothing: the point stays a pixel.
    const PicturePoint point = ToPicturePoint(PictureBox{960, 720, 0, 0, 1e-300, 1e-300}, 5, 5);
    // Dividing by a shown width of 1e-300 gives a number far beyond int, which is held at the
    // limit.
    EXPECT_EQ(point.x, 1 << 24);
    const ShownRect rect = ToShownRect(960, 720, 0, 0, 2000000000, 2000000000, 0, 0, 960, 720);
    // The rectangle covers the whole picture, shown two billion pixels wide, and its width stops
    // at the same limit.
    EXPECT_EQ(rect.width, 1 << 24);
}

// Gives an empty string for a file that does not exist, so callers can poll for output a child has
// yet to write.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three selected thumbnails dragged by the X server's pointer onto another
// program's window, which prints the URIs dropped on it.
class MainViewDrag : public MainViewMovieCommands {
protected:
    // Runs both drags on a real X display: out to another program first, then back onto the view's
    // own page.
    void DragOut()
    {
        // A space, a number sign and non-ASCII letters each have to be percent-encoded in the
        // URIs. None holds a quote, so they can go into the SQL as they are.
        const std::vector<std::string> names = {"a b.mp4", "c#d.mp4", "日本.mp4"};
        std::string cases;
        for (std::size_t i = 0; i < names.size(); ++i) {
            m_data.write(names[i], "movie");
            cases += " WHEN " + std::to_string(i + 1) + " THEN '" + m_data.file(names[i]) + "'";
        }
        // The expression becomes CASE i WHEN 1 THEN '...' and so on, which gives each id its own
        // path.
        AddMovies(3, 1, "CASE i" + cases + " END");
        ASSERT_TRUE(StartPage(WriteSkin("drag.htm", SkinPageOptions()
                                                        .Config("skin-version:1;multi-select:1")
                                                        .Height(150)
                                                        .Script(std::string(kImageSkin)
                                                                + "window.imageCss = 'display:block;width:200px;"
                                                                  "height:100px';\n"))));
        SelectAll();
        // The scripts below use fixed screen positions, so the window has to be at a known place.
        m_view->move(0, 0);
        m_view->activateWindow();
        // Points can be mapped and the pointer can press only once the render widget exists and
        // the window is on the screen.
        ASSERT_TRUE(WaitFor([&] {
            return m_view->focusProxy() != nullptr && m_view->windowHandle() != nullptr
                   && m_view->windowHandle()->isExposed();
        }));
        const std::string out = m_data.file("dropped"), err = m_data.file("drop-err");
        const pid_t target = StartChild({Beside("qz_drop_target"), "drop here"}, {{"QT_QPA_PLATFORM", "xcb"}},
                                        "/dev/null", out, err);
        // The target prints "ready" before any drop, and the drag must not start earlier.
        ASSERT_TRUE(WaitFor([&] { return ReadFile(out).find("ready") != std::string::npos; })) << ReadFile(err);
        const QPoint from = m_view->focusProxy()->mapToGlobal(QPoint(50, 50));
        // The pointer moves while this program runs the drag: the moves come from a child.
        const std::string x = std::to_string(from.x()), y = std::to_string(from.y());
        // Growing steps take the pointer past the distance that starts a drag. The stops on the
        // target give it time to accept before the button goes up.
        const std::string script =
            "xdotool mousemove --sync " + x + " " + y + "; sleep 0.5; xdotool mousedown 1; sleep 0.5; "
            "for d in 10 20 40 80 160; do xdotool mousemove --sync $((" + x + " + d)) " + y + "; sleep 0.2; done; "
            "for p in '700 200' '740 240' '750 250'; do xdotool mousemove --sync $p; sleep 0.3; done; "
            "xdotool mouseup 1";
        const pid_t mover = StartChild({"/usr/bin/timeout", "60", "/bin/sh", "-c", script}, {}, "/dev/null",
                                       m_data.file("mover"), m_data.file("mover"));
        // Four lines are expected: "ready" and three URIs. The wait has to keep this program's
        // events running, since the drag itself runs here.
        const bool dropped = WaitFor(
            [&] {
                const std::string text = ReadFile(out);
                return std::count(text.begin(), text.end(), '\n') >= 4;
            },
            60);
        // Both children are ended and reaped before the assertion, so a failed drop leaves no
        // process behind.
        int status = 0;
        ::waitpid(mover, &status, 0);
        ::kill(target, SIGTERM);
        ::waitpid(target, &status, 0);
        ASSERT_TRUE(dropped) << ReadFile(out) << ReadFile(err) << ReadFile(m_data.file("mover"));
        const std::string dir = PathToFileUrl(m_data.path());
        // The files arrive in list order, with the space as %20 and the number sign as %23.
        EXPECT_EQ(ReadFile(out), "ready\n" + dir + "/a%20b.mp4\n" + dir + "/c%23d.mp4\n" + dir
                                     + "/%E6%97%A5%E6%9C%AC.mp4\n");
        // The view's own drops are switched off for the drag and on again when it ends.
        EXPECT_EQ(m_frame.drops, (std::vector<bool>{false, true}));
        // The drag kept the selection.
        EXPECT_EQ(Ids(m_view->LoadMovieInfos(true)), "1,2,3");

        // Dropped back on the program's own page: refused, the page stays, and
        // the drag without effect leaves the clicked movie alone selected.
        const QUrl skin = m_view->url();
        const QPoint to = m_view->focusProxy()->mapToGlobal(QPoint(400, 300));
        const std::string back =
            "xdotool mousemove --sync " + x + " " + y + "; sleep 0.5; xdotool mousedown 1; sleep 0.5; "
            "for d in 10 20 40 80 160; do xdotool mousemove --sync $((" + x + " + d)) " + y + "; sleep 0.2; done; "
            "xdotool mousemove --sync " + std::to_string(to.x()) + " " + std::to_string(to.y()) + "; sleep 0.5; "
            "xdotool mouseup 1";
        const pid_t backMover = StartChild({"/usr/bin/timeout", "60", "/bin/sh", "-c", back}, {}, "/dev/null",
                                           m_data.file("mover"), m_data.file("mover"));
        // The second drag adds another off and on to the two entries above, so four entries mark
        // its end.
        ASSERT_TRUE(WaitFor([&] { return m_frame.drops.size() == 4; }, 60)) << ReadFile(m_data.file("mover"));
        ::waitpid(backMover, &status, 0);
        for (int i = 0; i < 4; ++i)
            Settle();
        EXPECT_EQ(m_view->url(), skin);
        EXPECT_EQ(Ids(m_view->LoadMovieInfos(true)), "1");
    }
    static std::string Beside(const char* program)
    {
        // Found next to the running test binary, so it does not depend on the working directory.
        return (fs::read_symlink("/proc/self/exe").parent_path() / program).string();
    }
};

TEST_F(MainViewDrag, ThumbnailsDragOutToAnotherProgramUnderX)
{
    // The test starts itself again under a virtual X server with this variable set. The inner
    // process does the drag, and the outer one only checks how it went.
    if (qEnvironmentVariable("QZ_DRAG_UNDER_X") == "1") {
        DragOut();
        return;
    }
    if (::access("/usr/bin/xvfb-run", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = fs::read_symlink("/proc/self/exe");
    // Runs this one test on a free display. The 1024x768 screen holds the 800x600 window, and the
    // outer limit of 240 seconds leaves room for the two drags, whose movers may take 60 each.
    const ChildResult r = RunChild({"/usr/bin/timeout", "240", "/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                    self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
                                   {{"QZ_DRAG_UNDER_X", "1"}, {"QT_QPA_PLATFORM", "xcb"},
                                    {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The exit code is also 0 when no test matched or the test was skipped, so the count of passed
    // tests is checked as well.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
}

TEST(MainViewFlick, FlickChoosesTheProgram)
{
    struct Case {
        int dx, dy, direction, program;
    };
    // The distance has to exceed 40: (30, 30) is about 42.4 long and counts, (28, 28) is about
    // 39.6 and does not. Directions 0 to 3 are up, left, down and right, and an even diagonal down
    // to the right counts as right. Down is a direction without a program.
    const Case cases[] = {
        {0, -40, -1, -1}, {0, -41, 0, 3}, {-41, 0, 1, 1}, {41, 0, 3, 2}, {30, 30, 3, 2}, {0, 41, 2, -1},
        {28, 28, -1, -1},
    };
    for (const Case& c : cases) {
        const int direction = CMainView::FlickDirection(c.dx, c.dy);
        EXPECT_EQ(direction, c.direction) << c.dx << "," << c.dy;
        // A movement that is too short has no direction, so no program is asked for.
        if (direction >= 0) {
            EXPECT_EQ(CMainView::FlickProgram(direction), c.program) << c.dx << "," << c.dy;
        }
    }
}

}  // namespace
