// The view of the main window: it shows the page of the current skin and is the
// host side of the skin page contract. It starts each skin page, pages the result
// list into it, keeps the focus and the selection and turns document hints into
// page events. Every call into the page is gated by the document's script access;
// alerts and script errors become the program's boxes; keys reach the page only
// where it edits text; a play request first asks the page's __qzexec. The frame
// routes its commands here (OnCommand).
#pragma once

#include "library/document/DocumentView.h"
#include "library/document/MovieInfo.h"
#include "library/document/SelectionSource.h"
#include "library/search/ResultTable.h"
#include "skinhost/bridge/ScriptCommandTable.h"
#include "skinhost/html/HtmlCmdView.h"
#include "skinhost/mainview/SelectionSet.h"

#include <QTimer>

#include "shared/PerfTimer.h"

#include <atomic>
#include <optional>
#include <thread>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CppSQLite3Query;
class QPrinter;
class CQuazelDoc;
class CThumImage;
class IViewFrame;
class ILocalClock;
struct PlayerChoice;
struct ScreenRect;
struct ThumbHit;
struct ThumbJob;

class CMainView : public CHtmlCmdView, public IDocumentView, public ISelectionSource {
    Q_OBJECT
public:
    // Milliseconds of a steady clock; only differences are used (unsigned, so a
    // wrap does no harm). Tests pass their own.
    using TickClock = std::function<std::uint32_t()>;
    // Timer 1 of the view, and how often it ticks.
    static constexpr int IDT_VIEW_TICK = 1;
    static constexpr int kTickIntervalMs = 250;
    // The least time between two rebuilds of the result.
    static constexpr std::uint32_t SEARCH_MIN_INTERVAL_MS = 600;

    // Looks a key value (virtual-key code, 0x10000 Shift, 0x20000 Ctrl, 0x40000
    // Alt) up in the key map: false when unbound, else the bound command id (not
    // 0) or the bound script.
    using KeyLookup = std::function<bool(std::uint32_t key, std::string& script, unsigned& commandId)>;

    explicit CMainView(CQuazelDoc& doc, QWidget* parent = nullptr);
    ~CMainView() override;

    void SetFrame(IViewFrame* frame) { m_pFrame = frame; }
    void SetKeyLookup(KeyLookup lookup) { m_keyLookup = std::move(lookup); }
    CQuazelDoc& GetDocument() const { return m_doc; }

    bool IsScriptErrorHandled() const override { return true; }
    bool OnScriptMessage(const std::string& text) override;
    bool OnScriptError(int line, int column, int code, const std::string& message, const std::string& url) override;
    // With script access off nothing is called and the callback hears so.
    void CallScriptFunction(const std::string& name, const std::vector<QVariant>& args,
                            ScriptCallback callback) override;
    // With script access off nothing runs and the answer is true.
    bool ExecScript(const std::string& script) override;
    bool ExecProgramScript(const std::string& script) override;
    void OnScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply) override;
    // The command interpreter: looks the name up, reads its keys and runs it.
    void RunScriptCommand(const std::string& name, const CmdParams& params, ScriptReply& reply, int thumbWidth,
                          int thumbHeight, int thumbColumns, int thumbRows);

    // One key going down, with the modifiers held; true when the view used it.
    // The key filter and the find box both call it.
    bool OnKeyDown(std::uint16_t virtualKey, bool shift, bool ctrl, bool alt);
    // A menu command routed from the frame; false when the view has no handler.
    bool OnCommand(unsigned commandId);
    // The enabled state of a command the view handles; false when it has none.
    bool OnUpdateCommand(unsigned commandId, bool& enabled);
    // Called by the shell after every library that opened, the first one when
    // the frame has made the view: loads the library's skin page (once the page
    // being left has run its leave event), starts the timer, empties the find box
    // and reads PreLoad. The new page's start reads its geometry, rebuilds the
    // result and checks the sheets.
    void OnInitialUpdate();
    // After an open that had left the open library and then failed: no library
    // is open, so the page goes (its rows would name movies of a closed
    // library) and the hit label counts nothing.
    void ShowNoLibrary();
    // A document hint, delivered synchronously: 1 and 2 add or remove a tag
    // (string), 3 loads the skin page, 4 runs a taglet (pair: HTML, script),
    // 5 reads PreLoad again, 6 a rename, 7 plays (program index), 8 a score,
    // 9 a removal (movie ids), 10 leaves the page.
    void OnUpdate(int hint, const HintObject& object) override;

    // --- The skin start (each successful load of a local skin page).
    // Cancels "dl.php?dl=" and "dltl.php?dl=" links and downloads instead.
    bool OnBeforeNavigate2(const QUrl& url) override;
    void OnDocumentComplete(const QUrl& url) override;
    // True once the start of the page shown now has ended: its first rows are
    // in, the focus is set (the extension pane's notice is posted) and the page
    // has been told it is set up. A page still loading has not started.
    bool HasFinishedStart() const { return m_pageSerial != 0 && m_finishedPage == m_pageSerial; }
    // Package and taglet links are followed only on uploader pages and to the
    // uploader address's scheme, host and port; the transfer runs on a thread of
    // its own, one at a time, and the questions come back on this thread.
    void DownloadSkinPackage(const std::string& url);
    void DownloadTaglet(const std::string& url);
    // Commands 32915, 32962 and 32917: the uploader's skin, extension and taglet
    // pages; while [Download] UploaderUrl is empty they say where to set it.
    void OnFindSkins();
    void OnFindExtensions();
    void OnFindTaglets();

    // --- The result list.
    // Command 32781: a rebuild from the top at the next tick, focus forgotten.
    void OnResearch();
    // A rebuild at the next tick; with `reset` from the top, focus and anchor
    // forgotten. The script commands use it.
    void RequestResearch(bool reset);
    // Timer 1: the rebuild when one is due (at most one per 600 ms), else in the
    // scroll modes the loader's look at the scroll position.
    void OnTimer(int timerId);
    // Rebuilds "tempTable" from the find box, the sort box, the filters and the
    // skin's condition and order; counts; bounds the selection. False when the
    // statement failed (the counts keep their last values). A search that lists
    // every movie writes the rows of the first load at once and the rest at the
    // next tick without a load running, or when something needs them.
    bool Search();
    // Writes the rows of the result the last search left for later, if any.
    void CompleteResult();
    // One load at the window's end (forward) or start. List mode loads here; the
    // scroll modes hand the load to the page's loader, which runs after this returns.
    void LoadRows(bool forward);
    // The hit label "  hits / total  " and the loaded share of status pane 6,
    // for the result whose rows the page holds; nothing while the first rows
    // of a newer result (or page) are on their way.
    void ShowResultCount();
    // Commands 32926 to 32936: the next rebuild loads from n x 10 % of the hits.
    void OnPositionCommand(unsigned commandId);
    // Status pane 6 for the window and the hit count ("" for no hits).
    static std::string FormatLoadedShare(int scrollMode, int topRow, int bottomRow, int hits);
    void SetTickClock(TickClock clock) { m_clock = std::move(clock); }
    // The page's row loader asks for rows ("__rows") and reports what it made
    // ("__loaded"); the bridge hands both here.
    void OnLoaderRequest(const std::string& name, const CmdParams& params, ScriptReply& reply);

    // --- Keyboard navigation (commands 32772, 32771, 32925).
    // Shift and Ctrl as the navigation reads them; tests pass their own.
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;
    void SetModifierSource(ModifierSource source) { m_modifiers = std::move(source); }
    // The key-repeat throttle: a move is taken when at least the previous move's
    // cost plus 15 ms have passed since the previous accepted one (tick
    // differences are unsigned, so a wrapped clock does no harm).
    static bool AcceptKeyMove(std::uint32_t now, std::uint32_t lastTick, std::int32_t lastCost);
    // The page's shim finds the neighbour of the focused item, asks "__nav" to
    // focus it (the events travel in the reply), scrolls it into view and
    // reports; a move made before the previous one reported is dropped.
    void OnNextItem();
    void OnPrevItem();
    // With multi-select on, flips the focused movie's selection.
    void OnInvertSelection();
    // The shim's private requests of navigation and item removal ("__nav", "__pick").
    void OnNavRequest(const std::string& name, const CmdParams& params, ScriptReply& reply);
    // Takes the movie out of the library (its sheets too when asked) and out
    // of the page; the next item of the page (else the previous one) takes the focus.
    void RemoveMovieAndItem(int movieId, bool deleteSheets);
    // Hint 9, before the movie's row goes: it leaves the result (the hit label
    // and the window follow), the selection and the page, where the skin hears
    // qz.onRemoveFile and the next item of the page (else the previous one)
    // takes the focus when the movie had it or `byCommand` (the view's own
    // removal). The extension pane gets its copy.
    void OnMovieRemoving(int movieId, bool byCommand);

    // --- Movie commands of the "メディア(&M)" popup (MainViewMovieCommands.cpp).
    void OnPlay();
    // Plays the focused movie from the scene of the last click into its sheet.
    void OnPlayFromThumbnail();
    // Shows the focused movie's file in the file manager.
    void OnOpenFolder();
    void OnRemoveFromLibrary();
    void OnCopyOrMoveFiles(bool move);
    // Deletes the command list's files (trash or disk); a file that stays keeps its movie.
    void OnDeleteFiles();
    // Queues new sheets for the command list in the geometry each image shows.
    void RemakeThumbnails(bool random);
    // Record commands (MainViewTagCommands.cpp).
    void OnProperties();
    void OnEditTags();
    void OnAddTags();
    void OnRemoveTags();
    void OnCopyTags();
    void OnPasteTags();
    void OnRename();
    // A frame from the preview player into the clicked cell, or a bookmark picture.
    void OnManualThumbnail();
    // A picture from the attach dialog into the clicked cell.
    void OnThumbnailFromImage();
    // "<folder>/<title>[(frame)hh-mm-ss].JPG" at the local time `now`.
    static std::string BookmarkFileName(const std::string& folder, const std::string& title, int frameNumber,
                                        const std::tm& now);
    // Where bookmark pictures take their time of day; tests pass their own (null: the system's).
    void SetLocalClock(const ILocalClock* clock) { m_pLocalClock = clock; }
    // --- Mouse (MainViewMouse.cpp).
    // A flick from the press to the release: 0 up, 1 left, 2 down, 3 right, -1
    // for 40 pixels or less.
    static int FlickDirection(int dx, int dy);
    // The program a flick plays with; -1 for the downward flick (the manual thumbnail).
    static int FlickProgram(int direction);
    void OnElementEvent(const ElementEvent& event, ScriptReply& reply) override;
    // Selected page text has the text menu; elsewhere the page shows no menu.
    void OnShowContextMenu(const QPoint& position) override;
    void OnScoreUp();
    void OnScoreDown();
    // The sheet cell under (x, y) of the sheet the resolved `src` (a file: URL)
    // names, and its scene time; the error text says why there is none. With
    // `sheet` its cell pictures are loaded too, for the caller to edit.
    static bool HitTestSheet(const std::string& src, int x, int y, CThumImage* sheet, ThumbHit& hit);
    // HitTestSheet on the focused movie's image, whose src the page gives later.
    using HitCallback = std::function<void(bool found, const ThumbHit& hit)>;
    void ThumbHitTest(int x, int y, std::shared_ptr<CThumImage> sheet, HitCallback done);

    // --- Selection and focus.
    // True only with multi-select on and the id in the selection.
    bool IsSelected(int movieId) const;
    bool IsMovieSelected(int movieId) const override { return IsSelected(movieId); }
    // Sets or clears one id without an event; ids out of the set's bound do nothing.
    void SetSelected(int movieId, bool selected);
    // Moves the focus, with the selection changes the flags ask for, and raises
    // qz.onSetFocus / qz.onSetSelect.
    void SetFocusItem(int movieId, bool toggle, bool range, bool keep, bool select);
    // Selects (events for the loaded window) or clears every hit.
    void SelectAll(bool select);
    // Command 32919; enabled only with multi-select on.
    void OnSelectAll();
    // The movies the view's commands act on: the selection ascending with
    // multi-select on, else the focused movie. Owned by the view until the next call.
    const std::vector<MovieInfo>& LoadMovieInfos(bool idsOnly);
    // The next rebuild starts at this movie's row, focused; nothing when it is no hit.
    void ScrollToMovie(int movieId);

    // --- Page events. Every event text is formed here, so escaping is uniform.
    // Runs the text in the page (gated); the extension pane gets its copy once it exists.
    void RaiseChangeEvent(const std::string& script);
    void CopyToExtensionPane(const std::string& script);
    void NotifyTagsChanged(int movieId);
    // WM_QZ_FILE_REGISTERED: the page and the extension pane hear of the new movie.
    void OnFileRegistered(int movieId);
    // WM_QZ_BOOKMARK_REGISTERED: only the extension pane hears of it.
    void OnBookmarkRegistered();
    void NotifyRenamed(int movieId);
    static std::string EventSkinEnter();
    static std::string EventSkinLeave();
    static std::string EventClearAll();
    static std::string EventUpdate(const std::string& objects, const std::string& param);
    static std::string EventCreateThum(const std::string& object, int where);
    static std::string EventUpdateThum(const std::string& elementId, const std::string& path);
    static std::string EventSetSelect(int movieId, bool selected);
    static std::string EventSetFocus(int movieId, bool focused);
    static std::string EventModifyScore(int movieId, int score);
    // `tagText` as stored (tags framed by CR LF).
    static std::string EventModifyTags(int movieId, const std::string& tagText);
    static std::string EventModifyField(int movieId);
    static std::string EventModifyPath(int movieId, const std::string& drive, const std::string& folder,
                                       const std::string& name, const std::string& extension,
                                       const std::string& reading);
    static std::string EventRegistedFile(int movieId);
    static std::string EventRemoveFile(int movieId);
    // Address and text escaped for the literal like every other value, so that a
    // quote in them cannot end it and run as script.
    static std::string EventImageBox(const std::string& address);
    static std::string EventInfoBar(const std::string& text, int kind);

    // Commands 409 and 410: one step through the find history.
    void OnHistoryBack();
    void OnHistoryForward();
    // Plays the movie unless the page's __qzexec takes the request over.
    void ExecMovie(int movieId, int programIndex, int startSeconds);
    // Command 104: plays the focused movie with a program the user picks.
    void OnPlayWithChosenProgram();
    // Command 57607: prints the page shown, on a printer the user picks.
    void OnFilePrint();

    // --- The list state (read and set by the script commands too).
    SelectionSet m_selection;            // bounded by the largest id at the last rebuild
    std::string m_strScrollId = "view";  // the element whose scrolling drives loading
    std::string m_strUpdateParam;        // second argument of qz.onUpdate (command `update`)
    int m_focusId = 0;                   // the focused movie, 0 for none
    int m_anchorId = 0;                  // where a range selection starts
    int m_topRow = -1;                   // next row to load upward, -1 at the first row
    int m_bottomRow = 0;                 // next row to load downward
    int m_pageSize = 0;                  // list mode: rows per page, 0 none, < 0 all
    int m_preLoad = 1;                   // screens kept loaded beyond the visible part
    int m_scrollMode = 1;                // 0 list, 1 load at the end, 2 both ends and drop
    bool m_bResearch = false;            // a rebuild is due
    bool m_bMultiSelect = false;         // the skin allows multiple selection
    std::string m_strPendingTagletHtml;  // a taglet sent while script access was off
    std::string m_strPendingTagletScript;
    int m_lastClickX = 0;                // last mouse-down inside a thumbnail image, in its own pixels
    int m_lastClickY = 0;
    std::uint32_t m_lastSearchTick = 0;  // clock of the last rebuild
    std::int32_t m_lastKeyCost = 0;      // milliseconds the previous accepted move took
    std::uint32_t m_lastKeyTick = 0;     // clock of the previous accepted move
    std::vector<MovieInfo> m_movieInfos; // filled by LoadMovieInfos
    MovieInfo m_movieInfo;               // one summary the view commands fill and read

    // --- Record queries of the script commands (MainViewRecords.cpp), answered in
    // the script notation. `sheet` is the requesting page's sheet geometry.
    struct SheetGeometry {
        int width = 0, height = 0, columns = 0, rows = 0;
    };
    // One movie object with its 1-based place in the result (0 outside it); ""
    // when the library has no such movie. Id 0 is the focused movie.
    std::string QueryMovieInfo(int movieId, const SheetGeometry& sheet);
    // A page of movies: the skin's own statement (`replaceSearch`) or the current
    // search with `where` and `order` added; offsets from + 0, 1, ...
    std::string QueryMovieInfos(const std::string& where, const std::string& order, int from, int count,
                                bool replaceSearch, const SheetGeometry& sheet);
    // A page of bookmark records; `mode` 1 is the skin's own statement, 2 the
    // current search ordered by `order` alone, any other the current search.
    std::string QueryBookmarks(const std::string& where, const std::string& order, int from, int count, int mode);
    // Movies whose names hold words of `text` ("/" between words), best first;
    // each object's offset is its score.
    std::string QueryRelation(const std::string& text, const std::string& order, int limit,
                              const SheetGeometry& sheet);
    // The movie menu at the cursor; with `atElement` 40 pixels right of and below
    // the focused movie's image, when the page has one (read from the page).
    void ShowMovieMenu(bool atElement);

    // --- The command families (MainView*Commands.cpp); each answers false for a
    // command that is not its own.
    bool RunThumbCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply);
    bool RunEditCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply);
    bool RunProgramCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply);
    bool RunFileCommand(ScriptCommand command, const ScriptArgs& args, ScriptReply& reply);

    // --- Thumbnail commands, also run by the extension pane for its own page.
    // makeThum: "1" when the sheet of that size exists, "0" when not, "" for a
    // movie the library lacks. With `exist` an existing sheet goes into the
    // element's src (a file: URL) at once; otherwise a job is queued that
    // `view` gets back when the sheet is made. Sizes of 0 are the document's.
    void MakeThum(CHtmlViewEx& view, const std::string& elementId, int movieId, int width, int height, int columns,
                  int rows, bool random, bool exist, ScriptReply& reply);
    // getTimecode: the requesting page reads the resolved src of the element and
    // the answer follows from ReadTimecodes.
    static void GetTimecode(const std::string& elementId, int x, int y, ScriptReply& reply);
    // For a sheet at `src` (a file: URL): the value of the cell under the point
    // (both 0 or more) as a number, "" when the sheet lacks that cell; the list
    // of every value without a point, for a point outside the grid or a size
    // folder that names no grid; "[]" for any other URL or a sheet that cannot be read.
    static std::string ReadTimecodes(const std::string& src, int x, int y);
    // WM_QZ_THUMB_DONE: raises qz.onUpdateThum for a sheet of the page shown
    // now, unless the window is minimised. The job is freed either way.
    void OnThumbDone(std::unique_ptr<ThumbJob> job);

    // --- Program commands.
    // The program switchDB starts for `new` (default: this program itself).
    void SetInstanceProgram(std::string path) { m_strInstanceProgram = std::move(path); }
    void ExecBookmark(int bookmarkId, int programIndex, ScriptReply& reply);
    void SwitchDatabase(const std::string& name, bool newInstance, ScriptReply& reply);
    void SwitchKeyMap(const std::string& name);

    // --- File commands: the file a page's name stands for, in the skin page's
    // folder or (side requests) the temporary folder; "" when refused.
    std::string ScriptFilePath(const std::string& name) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void OnPageLoadStarted() override;
    void OnPageLoadFinished(bool ok) override;
    // Where a play the page let through goes: the document's players.
    virtual void PlayWithProgram(int programIndex, int movieId, int startSeconds);
    virtual void PlayMovie(int movieId, const std::string& program);
    // Where ShowMovieMenu opens the menu (screen coordinates): the frame's movie menu.
    virtual void PopupMovieMenu(const QPoint& screenPos);

private:
    void HistoryStep(bool back);
    // The movie list rule: `movieId` alone when the library has it, for 0 the
    // view's command list (LoadMovieInfos).
    std::vector<MovieInfo> CommandMovies(int movieId);
    void RunTagCommand(ScriptCommand command, int movieId, const std::string& tag);
    void AddScores(int movieId, int delta);
    void ModifyField(int movieId, const std::string& field, const std::string& value);
    void CopyOrMove(const std::string& folder, bool ask, bool move);
    void DeleteBookmark(int bookmarkId);
    // Calls __qzexec and runs `play` when it answers the integer 0; inside a
    // request the call waits until the reply has been sent.
    void AskPageToPlay(int movieId, int programIndex, int startSeconds, std::function<void()> play);
    void WatchKeys();
    void MoveFocus(bool next);
    bool HasThumbnailPlayer() const;
    // The extension pane's view, when the shell has one.
    QObject* ExtensionPane() const;
    static void ShowHitError(const ThumbHit& hit);
    void RunManualPlayer(int movieId, const std::string& moviePath, const std::string& title,
                         const ScreenRect& cell, const ThumbHit& hit);
    void SaveBookmarkPicture(int movieId, const std::string& title, const PlayerChoice& choice);
    void RunAttachDialog(int movieId, CThumImage& sheet, const ScreenRect& cell, const ThumbHit& hit);
    // The render widget's mouse: press and release tracked, the drag started
    // once the pointer has moved far enough. True when the event was used.
    bool OnRenderMouseEvent(QEvent* event);
    void StartDrag(const QPoint& localPos);
    // The end of a left click on an image: reselection and the flick.
    void FinishClick(Qt::DropAction effect, const QPoint& end);

    // The skin start, one step after the other on the page's callbacks.
    void StartSkin(unsigned generation, const std::string& configText, bool hasConfig);
    void StartWithAccess(unsigned generation);
    void FinishStart(unsigned generation);
    void ShowVersionBox(const ScriptCallResult& result);
    // The rebuild of a tick or of the start: search, clear the page (not at a
    // start), first load, focus; `then` runs once the first load has finished.
    void Rebuild(bool clearPage, std::function<void()> then);
    void LoadListRows();
    // One row of a load: its movie object at the 1-based offset, and whether its
    // sheet is missing and should be queued (with the file's path).
    void ReadRow(const CppSQLite3Query& query, int offset, std::string& object, bool& sheetWanted,
                 std::string& sourcePath);
    void QueueSheets(std::vector<std::pair<int, std::string>>& sheets);
    // The tray's busy animation: on while a job queue holds an item or the first
    // rows of a rebuild are on their way to the page.
    void ShowBusy();
    // A focused movie the new result does not hold loses the focus (and, with
    // it, the selection): the commands then have no movie to act on.
    void DropFocusOutsideResult();
    // Puts the window before the row at `bottomRow` (0-based) for the next
    // rebuild; loads still running belong to the old window from now on.
    void MoveWindow(int bottomRow);
    std::uint32_t Now() const;
    // Hands a load to the page's loader: direction 1 or -1, 0 lets it decide from
    // the scroll position; `done` runs when the page has finished it. With
    // `clearPage` the page drops its items in the same step as it makes the
    // first new ones, and keeps them when the load turns out to be superseded.
    void RunLoader(int direction, std::function<void()> done, bool clearPage = false);
    void FinishLeave();
    // The hit label alone.
    void ShowCount(int hits, int total);
    // Loads the page now, or once the page being left has run its leave event.
    void NavigateAfterLeave(const std::string& page);
    bool IsLocalSkinPage(const QUrl& url) const;
    // MainViewDownloads.cpp: the uploader page `path`; true when the link may be fetched.
    void ShowUploaderPage(const char* path);
    bool IsUploaderLink(const std::string& url) const;
    // Runs `transfer` on the package thread and `done` with its answer back here.
    bool StartPackageTransfer(std::function<bool(const std::function<bool()>& stop)> transfer,
                              std::function<void(bool)> done);
    // After the package thread: the failure's message, or the offer to use the package.
    void OfferPackage(bool downloaded, bool installed, const std::string& name);
    void OfferTaglet(const std::optional<std::string>& page);

    // Callbacks of the engine may outlive the view: they hold this only weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    TickClock m_clock;
    QTimer m_timer;
    ResultTable m_result;             // the rows of the last search in "tempTable"
    unsigned m_loadSerial = 0;        // raised by every rebuild and page: older loader requests answer ""
    unsigned m_resultSerial = 0;      // raised by every search and page: the result the label should count
    unsigned m_shownResult = 0;       // the result whose rows the page holds; the label counts only that one
    unsigned m_shownLoad = 0;         // the load that brought that result's first rows
    int m_shownHits = 0;              // and that result's counts when its rows were read
    int m_shownTotal = 0;
    unsigned m_clearingLoad = 0;      // the serial of the rebuild's load that clears the page, 0 for none
    unsigned m_pageSerial = 0;        // raised by every page load
    unsigned m_startedPage = 0;       // the page serial of the last skin start
    unsigned m_finishedPage = 0;      // the page serial of the last skin start that ended
    int m_loadsRunning = 0;           // loads handed to the page and not yet finished
    bool m_bRebuilding = false;       // the first load of the last rebuild has not finished
    int m_removingId = 0;             // the movie RemoveMovieAndItem is removing
    bool m_countPending = false;      // removals since the counts were last shown
    std::vector<std::pair<int, std::string>> m_offeredSheets;   // sheets to queue for offered rows
    bool m_leavePending = false;      // qz.onSkinLeave() sent, not yet run
    bool m_navigatePending = false;   // a page to load waits for it
    std::string m_strPendingPage;     // the page to load then
    QTimer m_leaveTimer;
    std::thread m_packageThread;                 // the one package or taglet transfer
    std::shared_ptr<std::atomic<bool>> m_packageStop = std::make_shared<std::atomic<bool>>(false);
    bool m_bPackageBusy = false;                 // a transfer or its questions are under way
    std::unique_ptr<QPrinter> m_printer;         // the print under way, until the engine has finished it

    CQuazelDoc& m_doc;
    IViewFrame* m_pFrame = nullptr;
    std::string m_strInstanceProgram;   // empty: this program
    KeyLookup m_keyLookup;
    QObject* m_keyTarget = nullptr;

    // The keyboard move the page has not reported yet.
    struct PendingMove {
        unsigned serial = 0;
        bool shift = false;
        bool ctrl = false;
        CPerfTimer timer;
    };
    std::optional<PendingMove> m_pendingMove;
    unsigned m_moveSerial = 0;
    ModifierSource m_modifiers;
    const ILocalClock* m_pLocalClock = nullptr;

    // A left mouse-down on an image whose drag or click has not ended.
    struct ClickState {
        int movieId = 0;
        bool ctrl = false;
        bool shift = false;
        bool wasSelected = false;
        std::string src;
        QPoint start;
    };
    std::optional<ClickState> m_click;
    bool m_leftHeld = false;   // as the render widget saw it
    bool m_pressSeen = false;
    QPoint m_pressPos;
    QPoint m_releasePos;
};
