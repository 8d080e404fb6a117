// The dialogs core code opens for the user, reached through one replaceable
// service as the prompts are: the shell installs the one with the widgets,
// tests install scripted ones. One call per dialog: it returns the user's
// values, or false for Cancel.
#pragma once

#include "library/document/CsvColumns.h"
#include "library/document/ProgressWindow.h"

#include "shared/QzImage.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The batch-removal dialog's inputs and outputs.
struct FileDeleteChoice {
    // In: one text per missing file and, at the same position, its movie id.
    std::vector<std::string> texts;
    std::vector<int> movieIds;
    // In: the thumbnail choice the dialog starts with; out: the user's.
    bool deleteThumbs = false;
    // Out after OK: the id of every entry the user unticked is 0.
};

// The folder-registration dialog: the three flags of a new watched folder.
struct MovieAddChoice {
    std::string folder;       // in: the folder being added
    bool scanAtStart = true;  // in/out: scan the folder when the library opens
    bool watch = true;        // in/out: follow its changes while the program runs
    bool subfolders = true;   // in/out: include its subfolders
};

// The library-deletion dialog: what goes with the management file.
struct LibraryDeleteChoice {
    bool deleteThumbs = true;      // in/out: the thumbnail folder
    bool deleteDownloads = false;  // in/out: the download folder
    bool permanent = false;        // in/out: delete at once instead of the trash
};

// The delete dialog of the selected movies ("ファイル削除"): all out after OK.
struct DeleteSelectChoice {
    int deleteMode = 0;         // 0 into the trash, 1 from the disk
    bool deleteThumbs = false;  // their sheets too
};

// The remove-from-registration dialog of the selected movies ("登録から削除").
struct RemoveSelectChoice {
    bool deleteThumbs = false;  // out: their sheets too
};

// The rename dialog ("名前変更"): the caller fills the three texts, the user
// edits the new name and the extension. The extension has no dot.
struct RenameChoice {
    std::string oldName;
    std::string newName;
    std::string extension;
};

// The CSV column dialog ("情報をCSVに書き出し").
struct CsvExportChoice {
    // Out after OK: whether each row of g_csvColumns is exported.
    std::array<bool, kCsvColumnCount> columns{};
};

// A rectangle on the screen in pixels: the thumbnail cell a pop-up lies over.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The file property sheet of one movie.
struct PropertySheetChoice {
    int movieId = 0;             // in: the movie shown
    bool fieldsChanged = false;  // out: the media or comment page wrote its columns
};

// The preview player over a thumbnail cell.
struct PlayerChoice {
    // End codes of RunPlayer.
    static constexpr int kUseFrame = 1;  // the frame becomes the cell's picture
    static constexpr int kCancel = 2;    // cancelled, or the file did not play or grab
    static constexpr int kBookmark = 6;  // the frame becomes a bookmark picture

    ScreenRect cell;       // in: the clicked cell
    std::string path;      // in: the file to play
    int startSecond = 0;   // in: where playback starts
    QzImage frame;         // out with kUseFrame and kBookmark: colour without alpha, top row first
    int positionMs = 0;    // out: where the frame lies in the file
    int frameNumber = 0;   // out: the frame's number (0 when the frame rate is unknown)
};

// The thumbnail attach dialog over a thumbnail cell.
struct ThumbAttachChoice {
    ScreenRect cell;                      // in: the clicked cell
    const QzImage* cellImage = nullptr;   // in: the cell's picture; null when it has none
    int seconds = 0;                      // in/out: the cell's scene time in seconds
    QzImage image;                        // out after OK: the cell's new picture
};

// The tag editor: tags one per line.
struct TagEditChoice {
    std::string caption;   // in: the window caption; empty keeps "タグ編集"
    std::string tags;      // in/out: the tags, lines separated by "\r\n"
};

// The tag-button dialog: one button's title and contents and, for a new button,
// the bar it goes to.
struct TagButtonChoice {
    int editBarId = 0;      // in: 0 for a new button, else the bar that holds it
    std::string title;      // in/out
    std::string contents;   // in/out
    int group = 0;          // out: the chosen bar minus 6000 (0: the tag bar)
};

class DialogService {
public:
    virtual ~DialogService() = default;

    // Runs the batch-removal dialog modally; true on OK. The service in place
    // until the widget exists answers Cancel and says so in the run log.
    virtual bool RunFileDelete(FileDeleteChoice& choice);
    // The folder-registration dialog ("ファイル登録"); true on OK.
    virtual bool RunMovieAdd(MovieAddChoice& choice);
    // The library-deletion dialog; true on OK.
    virtual bool RunLibraryDelete(LibraryDeleteChoice& choice);
    // The watched-folders dialog, which edits the watch table itself on OK;
    // true on OK.
    virtual bool RunWatchEdit();
    // Whether the watched-folders dialog exists; its command is greyed out until then.
    virtual bool CanRunWatchEdit() const { return false; }
    // The questions before deleting or unregistering the selected movies, and the
    // rename dialog; true on OK.
    virtual bool RunDeleteSelect(DeleteSelectChoice& choice);
    virtual bool RunRemoveSelect(RemoveSelectChoice& choice);
    virtual bool RunRename(RenameChoice& choice);
    // The CSV column dialog; true on OK.
    virtual bool RunCsvExport(CsvExportChoice& choice);

    // Opens the buttonless progress window with its first text and a bar from 0
    // to `range` in steps of 1, shown and painted before it returns; it closes
    // when the object goes. Without a window system to show it in: null.
    virtual std::unique_ptr<IProgressWindow> OpenProgress(const std::string& title, int range);
    // The file property sheet ("プロパティ"), modal; true when it closed with OK.
    // `fieldsChanged` is valid however it closed.
    virtual bool RunPropertySheet(PropertySheetChoice& choice);
    // The preview player, modal; returns its end code (PlayerChoice::kUseFrame,
    // kBookmark or kCancel).
    virtual int RunPlayer(PlayerChoice& choice);
    // The thumbnail attach dialog, modal; true on OK with the picture and time.
    virtual bool RunThumbAttach(ThumbAttachChoice& choice);
    // The tag editor ("タグ編集"); true on OK.
    virtual bool RunTagEdit(TagEditChoice& choice);
    // The tag-button dialog ("タグボタン内容編集"); true on OK. The caller trims
    // and stores what it returns.
    virtual bool RunTagButtonEdit(TagButtonChoice& choice);

    // The service every caller uses: the installed one, else the default.
    static DialogService& Current();
    // Makes `service` the current one (null: back to the default) and returns
    // the one installed before. The caller keeps ownership.
    static DialogService* Install(DialogService* service);
};
