// The one library document: it owns what belongs to the open management file
// (its cached settings, the worker's job queues and their lock, the watched
// folders, the drive cache) and creates, opens and closes management files.
// The shell makes one for the whole run; tests make their own.
#pragma once

#include "library/jobs/ChildLauncher.h"
#include "library/jobs/CopyMoveJob.h"
#include "library/watch/DirectoryChangeHandler.h"
#include "library/watch/DirectoryChangeWatcher.h"
#include "library/document/DocumentView.h"
#include "library/jobs/DownloadJob.h"
#include "library/watch/DriveProbe.h"
#include "library/readings/ImeLanguage.h"
#include "library/jobs/JobTempFolder.h"
#include "library/jobs/ProcessSlot.h"
#include "library/document/LocalClock.h"
#include "library/document/MovieInfo.h"
#include "library/jobs/RegisterJob.h"
#include "library/jobs/RegistrationBatch.h"
#include "library/jobs/ThumbJob.h"
#include "library/jobs/ThumbFailures.h"
#include "library/jobs/ThumbQueue.h"

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <string_view>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CAmDownlaodNotify;
class CppSQLite3Query;
class ISelectionSource;

class CXmlDoc;
class QObject;

class CQuazelDoc : public CDirectoryChangeHandler {
public:
    // The worker's jobs in the order it tries them after every job that did work.
    enum class WorkerJob {
        RemoveLeftovers,
        CheckBookmarks,
        Registration,
        CopyMove,
        CheckThumbnails,
        RenderThumbnail,
        Download,
        Count
    };
    // A job: true when it did work in this call. An empty slot reports no work, so
    // its queue keeps its items.
    using WorkerJobSlot = std::function<bool()>;

    // The settings producers and jobs read on other threads, copied under the
    // queue lock (their writers on the user-interface thread write under it).
    struct JobSettings {
        int thumbWidth = 0;
        int thumbHeight = 0;
        int thumbColumns = 0;
        int thumbRows = 0;
        int thumbQuality = 0;
        bool randomThumbnails = false;
        bool autoThumbnails = false;
        bool useAvs = false;
        bool checkConflict = false;
        std::string title;           // the management file's name, as the window shows it
        std::string libraryPath;     // its path
        std::string libraryName;     // its file title
        std::string skin;
        std::string skinPage;
        std::string extensionPage;
        std::string thumbFolder;
        std::string downloadFolder;
        std::string bookmarkFolder;
        std::string defaultAvs;
    };

    // Update hint sent before a management file is created, opened or closed
    // (the views leave the skin page).
    static constexpr int kHintLeavePage = 10;
    // Update hints with a movie id: playing raised its score (sent while the
    // database lock is held), and it is about to be removed (its row still exists).
    static constexpr int kHintScoreRaised = 8;
    static constexpr int kHintMovieRemoving = 9;

    // One mount point the document has asked about, in the order first asked.
    struct DriveEntry {
        std::string root;       // the mount point
        int64_t testedAt = 0;   // seconds of the probe's clock
        bool ready = false;
    };

    // Null arguments stand for the real watcher and the real system probe.
    explicit CQuazelDoc(std::unique_ptr<CDirectoryChangeWatcher> watcher = nullptr,
                        std::shared_ptr<IDriveProbe> probe = nullptr);
    ~CQuazelDoc() override;
    CQuazelDoc(const CQuazelDoc&) = delete;
    CQuazelDoc& operator=(const CQuazelDoc&) = delete;

    // Asks the shell for a name and creates "<program folder>/<name>.qz" as the
    // open library. False when there is no shell to ask, on Cancel, or on failure.
    bool OnNewDocument();
    // Opens an existing management file as the open library; false on failure,
    // after which no library is open when the old one had already been left.
    bool OnOpenDocument(const std::string& path);
    // Saves the state of the open library and leaves it.
    void OnCloseDocument();

    // Clears the queues and the check requests, stops every watch and empties the
    // per-library settings.
    void ResetState();
    // Under the queue lock: empties the four queues, the two check requests and
    // the duplicates not yet reported.
    void ClearQueues();
    // Keeps the newest searches of the history (system row keepHistory, default 30;
    // negative keeps all).
    void TrimHistory();

    // The views told by UpdateAllViews, synchronously and in the order added.
    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    void UpdateAllViews(int hint, const HintObject& object = {});

    // The file name with its extension, as the window shows it; "" without library.
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetPathName() const { return m_strPathName; }

    // Reads the settings of the open library, derives its folders and starts its
    // watched folders. While its rows are not trusted, its player is not used,
    // its folders outside its own give way to its default ones, and watch rows
    // outside its own are left alone.
    void LoadSettings();
    // After the program itself wrote player, folder or tag-bar rows of the open
    // library (settings, watch list, tag bar): records their digest as trusted,
    // while the rows of this session are.
    void RememberLibraryRows();
    // Whether a folder of the open library may be watched, registered, written or
    // deleted: its rows are trusted, or the folder is one of its own.
    bool IsFolderAllowed(const std::string& folder) const;
    // Whether the open library's tag-bar scripts may run: its rows are trusted.
    bool AreLibraryScriptsAllowed() const { return m_bLibraryTrusted; }
    // Reads the keys of three navigation commands from the key map.
    void CacheNavigationKeys();
    // The bookmark folder + "/" + name; "" when the name (a bookmark row's) is no
    // path below the folder: such a row has no picture to show or delete.
    std::string MakeBookmarkPath(const std::string& name) const;
    static std::string MakeBookmarkPath(const std::string& folder, const std::string& name);
    // Rebuilds the list of registrable extensions.
    void LoadExtensionFilter();

    // Whether the mount point is mounted and readable; cached per mount point and
    // tested again after a minute. Any thread; takes only the queue lock.
    bool IsDriveReady(const std::string& mountPoint);
    // Whether a movie's file is present. Files on a removable or network medium
    // that is not there count as present, and so do paths still in volume form.
    // Without `force` and with the existence check off, true at once.
    bool IsMovieAvailable(const std::string& path, bool force);

    // Queues a file or folder for registration; an equal queued path is replaced.
    // Paths in a trash folder are never queued.
    void QueueRegistration(const std::string& path, bool includeSubfolders);
    // Queues a sheet; sizes of 0 are the library's. The newest request of the main
    // view goes first; the extension pane's keep behind them, newest first. A
    // null requester means the active view when the sheet is done. A sheet that
    // exists is made again only with `recreate`. Any thread; only the
    // user-interface thread asks the shell which view is the pane, other threads'
    // requests keep behind the main view's.
    void QueueThumbnail(const std::string& sourcePath, int movieId, bool random, int width, int height, int columns,
                        int rows, const std::string& elementId = {}, QObject* requester = nullptr,
                        bool recreate = false);
    // Each replaces a queued item for the same file (download) or movie (copy/move).
    void QueueDownload(const std::string& pageUrl, const std::string& downloadUrl, const std::string& title,
                       const std::string& thumbUrl);
    void QueueCopyMove(int movieId, const std::string& folder, bool move);
    // Empties the thumbnail queue; then asks for the check of missing sheets, or
    // (all) queues a sheet for every movie.
    void RequestThumbnails(bool all);
    // Whether sheets are made for the skin's geometry: automatic thumbnails on
    // and at least one column and one row.
    bool CanQueueThumbnails() const;
    // A copy of the download queue in queue order, for the download pane.
    void GetDownloadQueue(std::vector<DownloadJob>& out);
    // The main frame's download notifier while it exists (null: none); set on the
    // user-interface thread. The download job reports through
    // NotifyDownloadProgress, which calls it under the queue lock, so that a
    // notifier cleared here is never called afterwards.
    void SetDownloadNotify(CAmDownlaodNotify* notify);
    void NotifyDownloadProgress(std::uint32_t itemKey, std::int64_t done, std::int64_t total);
    JobSettings GetJobSettings();

    // Whether any of the four job queues holds an item; takes the queue lock.
    bool HasQueuedJobs();
    // The test every job begins with: held or stopped, it returns at once.
    bool IsWorkerHeld() const { return m_bStopWorker || m_bHoldJobs; }
    // A copy of the first item of a queue; it stays queued while the job works.
    template <class Queue>
    std::optional<typename Queue::value_type> PeekJob(const Queue& queue)
    {
        std::lock_guard lock(m_queueLock);
        if (queue.empty())
            return std::nullopt;
        return queue.front();
    }
    // Removes the item a job took, unless a producer replaced it meanwhile (then
    // the newer request is served next). True when it was still queued.
    template <class Queue>
    bool FinishJob(Queue& queue, const typename Queue::value_type& taken)
    {
        std::lock_guard lock(m_queueLock);
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->m_serial == taken.m_serial) {
                queue.erase(it);
                return true;
            }
        }
        return false;
    }

    // The worker. Jobs go into their slots before it starts; it starts once.
    void SetWorkerJob(WorkerJob job, WorkerJobSlot slot);
    void SetWorkerIdleSleep(std::chrono::milliseconds sleep) { m_idleSleep = sleep; }
    void StartWorker();
    // Answers the worker's pending question, stops it and the program it runs,
    // and waits for it at most 15 seconds. False, with the thread still running,
    // when it did not end: the document must then never be destroyed.
    bool StopWorker();

    // Whether a file with this extension may be registered in the open library.
    bool IsExtensionAccepted(std::string_view extension);
    // The media fields of a movie's file (no process slot: not the worker).
    bool GetMediaInfoById(CXmlDoc& out, int movieId);
    // Reads a movie's media fields and content hash again and stores them, and
    // renames its sheets after the new hash. False, with the row and the sheets as
    // they were, when the row is gone or could not be written.
    bool RefreshMediaInfo(int movieId);
    // The kana reading of a name (cut to 1023 bytes first); "" without readings.
    // Any thread.
    std::string GetKanaReading(const std::string& name);
    // Adds an existing folder to the watch list, watches it and queues it.
    void AddWatchFolder(const std::string& path, bool noAsk);

    // Plays a movie with the player program of the given index, or with a
    // program the user chose, starting at `startSeconds`; without a program the
    // desktop's opener opens the file. A play counts (last access, view count,
    // score) only once its program has started, or once the opener has said it
    // opened the file; a start that fails is written to the run log and shown in
    // the status bar with the file's name. False when nothing was started.
    bool PlayWithProgram(int programIndex, int movieId, int startSeconds);
    bool PlayMovie(int movieId, const std::string& program, const std::string& param, int startSeconds);

    // The number of movies in the library: counted when unknown (after an open,
    // or when another connection changed the file), else kept up to date by this
    // program's inserts and deletes. Takes the database lock.
    int GetMovieCount();
    // Tells the kept count about rows this program added (`delta` > 0) or deleted
    // from the movie table. Call with the database lock held, after the statement.
    void AddToMovieCount(int delta);

    // Takes one movie out of the library, with its sheets in every size folder
    // when asked. Ids of 0 or below do nothing.
    void RemoveMovie(int movieId, bool deleteThumbs);
    // Lists the registered files that are gone (media that are not there do not
    // count) and removes those the user keeps ticked.
    void RemoveMissingFiles();
    void AddScore(int movieId, int delta);
    // Tags: one per line of the input; "-" and "!" in front of a tag are dropped.
    bool HasTag(int movieId, const std::string& tag);
    // False only for an input without tags (or when the tags could not be stored).
    bool AddTag(int movieId, const std::string& input);
    void RemoveTag(int movieId, const std::string& input);

    // The script object a skin reads for the row `query` stands on (every column
    // of movie): texts escaped for a single-quoted literal, made HTML-safe first
    // when `html` is on. Sheet sizes of 0 take the document's values. Runs inside
    // the caller's database lock.
    std::string FormatMovieObject(const CppSQLite3Query& query, int offset, bool html, int width = 0,
                                  int height = 0, int columns = 0, int rows = 0);
    // Fills `info` from the movie's row; false, with `info` empty, when there is none.
    bool GetMovieInfo(MovieInfo& info, int movieId);
    // Records a search the user ran in the history, stamped by the document's
    // clock (or by `clock`); blank texts record nothing.
    void AddSearchHistory(const std::string& text) { AddSearchHistory(text, *m_pClock); }
    void AddSearchHistory(const std::string& text, const ILocalClock& clock);
    // The clock that stamps the search history; tests set their own, which must
    // outlive the document.
    void SetClock(const ILocalClock& clock) { m_pClock = &clock; }
    // The skin's own condition and order, added to every search.
    void SetScriptWhere(const std::string& text) { m_strScriptWhere = text; }
    void SetScriptOrder(const std::string& text) { m_strScriptOrder = text; }

    // The active filters of the search: an ordered list without duplicates,
    // compared exactly. The callers ask for a new search themselves.
    bool IsFilterActive(const std::string& text) const;
    void AddFilter(const std::string& text);
    void RemoveFilter(const std::string& text);

    // The document's menu commands, reached through the frame's routing after
    // the active view: false when the document has no handler for the id. The
    // update entry answers for every command the document handles: enabled,
    // unless the command's own rule greys it.
    bool OnCmdMsg(unsigned commandId);
    bool OnUpdateCmdUI(unsigned commandId, bool& enabled);

    // The watcher's notices, run on the user-interface thread.
    void OnFileAdded(const std::string& path) override;
    void OnFileRenamed(const std::string& oldPath, const std::string& newPath) override;
    void OnReadError(unsigned long error, const std::string& folder) override;
    void OnChangesLost(const std::string& folder) override;

    // Renames a movie's file (unless the watcher saw it renamed already), its row
    // and its sheets. `name` has no extension, `extension` no dot. False when
    // nothing was changed, or when the row could not be written (a moved file
    // is moved back).
    bool RenameMovie(int movieId, const std::string& name, const std::string& extension, bool moveFile);
    // The skin and the extension in use; bare folder names only.
    void ChangeSkin(const std::string& name);
    void ChangeExtension(const std::string& name);
    // The per-skin values of skin scripts (shared ones with m_bSharedProfile).
    void SetProfileValue(const std::string& key, const std::string& value);
    std::string GetProfileValue(const std::string& key, const std::string& defaultValue);

    // The document's menu commands.
    void OnRecreateAllThumbnails();
    bool OnUpdateRecreateAllThumbnails() const;
    void OnUpdateRomaji();
    void OnCheckWatchFolders();
    void OnEditWatchFolders();
    void OnDeleteManagementFile();
    void OnFindDuplicates();
    // The text fields of every movie into a CSV file, and back from one.
    void OnExportCsv();
    void OnImportCsv();

    std::unique_ptr<CDirectoryChangeWatcher> m_dirWatcher;
    ThumbQueue m_thumbQueue;
    // Files whose sheet could not be made; the rendering job skips them until they change.
    ThumbFailures m_thumbFailures;
    std::list<RegisterJob> m_registerQueue;
    std::list<DownloadJob> m_downloadQueue;
    std::list<CopyMoveJob> m_copyMoveQueue;
    bool m_bCheckThumbnails = false;
    bool m_bCheckBookmarks = false;
    // Request for the worker to remove what killed runs left behind (staging
    // files and job folders), made by every new or open; not cleared by
    // ClearQueues, as the leftovers are the program's, not a library's.
    bool m_bRemoveLeftovers = false;
    // Files the registration found whose content is registered already, gathered
    // until the registration queue is empty and then reported in one question.
    std::vector<std::string> m_foundDuplicates;
    std::vector<std::string> m_acceptedExtensions;
    std::list<std::string> m_filters;
    std::vector<DriveEntry> m_driveCache;
    CAmDownlaodNotify* m_pDownloadNotify = nullptr;
    // Guards the four queues, the three requests, m_foundDuplicates,
    // m_bHoldJobs, m_driveCache and m_pDownloadNotify. May be taken while the
    // database lock is held, never the reverse.
    std::mutex m_queueLock;
    std::unique_ptr<std::thread> m_pWorker;
    std::unique_ptr<ChildLauncher> m_childLauncher;  // starts the worker's programs
    // The kept movie count (-1: unknown) and the file's data version it belongs
    // to; both guarded by the database lock.
    int m_movieCount = -1;
    long long m_movieCountVersion = 0;
    ProcessSlot m_hHelperProcess;  // the program the worker runs
    RegistrationBatch m_registrationBatch;  // the registration's uncommitted rows; under the database lock
    JobTempFolder m_jobTempFolder;  // where the thumbnail job's programs leave pictures
    std::atomic<bool> m_bStopWorker{false};
    std::atomic<bool> m_bWorkerIdle{false};
    std::atomic<bool> m_bHoldJobs{false};  // written under m_queueLock
    // The per-library settings marked "ResetSettings" get their values there, once
    // for a new document and again whenever a library is left.
    bool m_bSharedProfile;           // ResetSettings
    std::string m_strLibraryName;    // file title of the management file
    std::string m_strLibraryPath;    // its full path
    std::string m_strThumbFolder;
    std::string m_strDownloadFolder;
    std::string m_strBookmarkFolder;
    std::string m_strSkin;
    std::string m_strSkinPage;
    std::string m_strStyle;
    std::string m_strExtension;
    std::string m_strExtensionPage;
    std::string m_strDefaultAvs;
    int m_thumbWidth;                // ResetSettings
    int m_thumbHeight;               // ResetSettings
    int m_thumbColumns;              // ResetSettings
    int m_thumbRows;                 // ResetSettings
    int m_thumbQuality;              // ResetSettings
    bool m_bCheckConflict = true;
    bool m_bAutoScore = true;
    bool m_bRandomThum;              // ResetSettings
    bool m_bUseAvs;                  // ResetSettings
    bool m_bAutoThum;                // ResetSettings
    bool m_bCheckExist;              // ResetSettings
    bool m_bScriptAccess = false;
    // Whether the open library's player, folder and script rows may be used as they are:
    // their digest is the remembered one, they name nothing outside the library's
    // own folders, the user agreed, or this program made the library.
    bool m_bLibraryTrusted = true;
    bool m_bIncrementalSearch;       // ResetSettings
    int m_totalCount;                // ResetSettings
    int m_hitCount;                  // ResetSettings
    std::string m_strPlayerProgram;
    std::string m_strPlayerParam;
    std::string m_strScriptWhere;
    std::string m_strScriptOrder;
    uint16_t m_keyNextItem = 0;
    uint16_t m_keyPrevItem = 0;
    uint16_t m_keyInvertSelection = 0;
    std::atomic<int> m_timeoutSeconds{60};
    std::string m_strSessionTime;   // "%Y-%m-%d %H:%M:%S"
    ISelectionSource* m_pSelection = nullptr;  // registered by the main view; not owned
    // Movies whose texts the result list showed cut, so that the log tells each
    // once; the user-interface thread's.
    std::set<std::int64_t> m_cutForDisplay;
    CImeLanguage m_ime;

private:
    friend int WorkerThreadProc(CQuazelDoc* doc);

    // Save the old library, tell the views, clear and hold the queues.
    void LeaveLibrary();
    // After the database was switched: the settings, layout, key map and folders.
    void EnterLibrary(const std::string& name, const std::string& path, bool checkBookmarks, bool trusted);
    // Whether the rows of the library just opened may be used: true when their
    // digest is the remembered one or they need no consent; otherwise asks the
    // user once (no lock held) and remembers a yes. A no is logged.
    bool AskLibraryConsent(const std::string& path, const std::string& name);
    // A failed open or new: no library is left open.
    void FailOpen();
    // Gives the per-library settings their values before a library is opened.
    // Under the queue lock, or before the worker exists.
    void ResetSettings();
    void SetPathName(const std::string& path);
    // Tests the drive of a path outside every lock.
    bool TestDrive(const std::string& mountPoint);
    // Playing: the desktop's opener for a file, the play's count, and the report
    // of a start that failed.
    bool OpenWithDesktop(int movieId, const std::string& path);
    void CountPlay(int movieId);
    void ReportPlayFailure(const std::string& path, const std::string& reason);

    std::shared_ptr<IDriveProbe> m_probe;
    const ILocalClock* m_pClock = &SystemLocalClock();
    std::vector<IDocumentView*> m_views;
    std::string m_strTitle;
    std::string m_strPathName;

    std::array<WorkerJobSlot, static_cast<std::size_t>(WorkerJob::Count)> m_jobSlots;
    std::mutex m_workerLock;                 // the end signal and the idle sleep
    std::condition_variable m_workerSignal;
    bool m_bWorkerEnded = false;
    std::chrono::milliseconds m_idleSleep{2000};
    std::uint64_t m_lastSerial = 0;          // of queued items; under m_queueLock
    // Owns the watches over the players and openers started here, so that none
    // calls back into a document that is gone; made on the user-interface thread.
    std::unique_ptr<QObject> m_playWatches;
};

// The worker's loop: serves the job slots until the stop flag is set. Returns 0.
int WorkerThreadProc(CQuazelDoc* doc);
