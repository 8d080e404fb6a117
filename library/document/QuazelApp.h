// The application object: the one database connection and its lock, the program
// folder, the settings file and recent-file list, the drive lists and the mount
// snapshot, and the shell the library talks to. main() makes the one instance
// (tests make one per fixture); everything else reaches it through theApp().
#pragma once

#include "library/db/CppSQLite3DB.h"
#include "library/document/RecentFileList.h"
#include "platform/DatabaseLock.h"
#include "platform/IniProfile.h"
#include "platform/InstanceChannel.h"
#include "platform/MountTable.h"
#include "platform/MountWatcher.h"
#include "shared/ProductVersion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CQuazelDoc;
class IShellHost;

class CQuazelApp {
public:
    // `appDir` is the program folder ending in "/"; the settings file is
    // "Quazel.ini" in it. `mounts` names the mount table the snapshot is read
    // from (tests point it at their own). Only one object may exist at a time.
    explicit CQuazelApp(std::string appDir, MountSources mounts = {});
    ~CQuazelApp();
    CQuazelApp(const CQuazelApp&) = delete;
    CQuazelApp& operator=(const CQuazelApp&) = delete;

    // The program's product version ("0.7.4.0"); the skins' script library
    // carries the same.
    static std::string GetProductVersion() { return ProductVersionText(); }

    // Closes the connection that is open and opens the file (a missing file is
    // created empty), reading its schema once so that a file that is no database
    // fails here. A failure is shown to the user (which file, and why) after the
    // lock is released, and leaves no connection open.
    bool OpenDatabase(const std::string& path);
    void CloseDatabase();

    // The program folder + "temp", created with its parents on every call.
    std::string GetTempFolder() const;

    // The settings file ("Quazel.ini" in the program folder).
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const;
    int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) const;
    // A count that must be at least 1 ([Option] Timeout, PreLoad): a value below 1
    // in the file, written there by hand, counts as the default.
    int GetPositiveProfileInt(const std::string& section, const std::string& key, int defaultValue) const;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteProfileInt(const std::string& section, const std::string& key, int value);
    IniProfile& Profile() { return m_profile; }

    // Asks for a folder with the folder chooser titled `title` ("フォルダを選択してください"
    // when empty), starting at [System] LastFolder. OK: true, `folder` the choice, and
    // LastFolder remembers it; Cancel: false, `folder` and LastFolder unchanged.
    bool BrowseForFolder(std::string& folder, const std::string& title = {});

    // Newest first; [Option] MRU entries (default 10).
    void AddToRecentFileList(const std::string& path);
    const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles.Entries(); }
    // Takes the path out of the list (compared exactly); false when it was not there.
    bool RemoveFromRecentFileList(const std::string& path);

    // Extracts the zip file into `targetFolder` (made when missing), replacing
    // files of the same name and setting each entry's modification time; `names`,
    // when given, receives every entry's name as the archive stores it (decoded to
    // UTF-8: from code page 932 unless the entry is flagged UTF-8). An entry with
    // an absolute name, a drive prefix, a ".." part, a link or another special
    // type is refused and nothing is written outside the target. One run-log line
    // per entry. True only when the zip file opened and every entry was written;
    // the good entries stay when others failed. `progress`, when given, hears
    // after each entry how many of how many are done; false from it stops the
    // extraction (the answer is then false).
    using ZipProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
    static bool ExtractZip(std::vector<std::string>* names, const std::string& targetFolder,
                           const std::string& zipPath, const ZipProgress& progress = {});

    // The current mount snapshot (m_szDrives); any thread.
    std::shared_ptr<const MountTable> GetMountTable() const;
    // Reads the mount table now instead of waiting for the watcher's next look.
    void RefreshMountTable();

    // Volume form, drive path and on-disk spelling of a path, over the mount
    // snapshot and the two drive lists; any thread.
    std::string EncodeVolumePath(const std::string& path) const;
    std::string DecodeVolumePath(const std::string& storedPath) const;
    std::string GetRealCasePath(const std::string& path) const;
    // The content hash of a file; "" when it cannot be read. See ComputeFileHash.
    std::string ComputeFileHash(const std::string& path, bool wait,
                                const std::function<bool()>& stop = {}) const;

    // The shell, or null while there is none (no main window then). Not owned.
    void SetShellHost(IShellHost* host) { m_pShellHost = host; }
    IShellHost* GetShellHost() const { return m_pShellHost; }
    bool HasMainWindow() const;

    // Script argument index + 1 (0-8); a higher index is ignored.
    void SetArgument(unsigned index, const std::string& text);
    // Sends the hand-over records to the instance listening at `targetSocket`,
    // each answered before the next; gives up at the first that is not. With no
    // target they go to this program's own main window (IShellHost::OnCopyData).
    void SendCommandLine(const std::string& targetSocket, const std::vector<HandOverRecord>& records);

    // The one document registers itself here for as long as it lives.
    void SetDocument(CQuazelDoc* doc) { m_pDocument = doc; }
    CQuazelDoc* GetDocument() const { return m_pDocument; }

    DatabaseLock m_dbLock;
    CppSQLite3DB m_db;
    std::string m_strAppDir;
    std::array<std::string, 9> m_strArgs;   // script arguments -1 ... -9
    std::string m_strDeleteFile;            // management file to remove at exit
    int m_nDeleteMode = 0;                  // 0 none, 1 to the trash, 2 delete
    // Mount points never written in volume form ([Option] IgnoreDrive), and fixed
    // ones treated as removable ([Option] ForceDrive).
    std::vector<std::string> m_ignoreDriveRoots;
    std::vector<std::string> m_forceDriveRoots;

private:
    void SetMountTable(std::shared_ptr<const MountTable> table);

    IniProfile m_profile;
    RecentFileList m_recentFiles;
    mutable std::mutex m_drivesLock;                 // guards m_szDrives
    std::shared_ptr<const MountTable> m_szDrives;
    std::unique_ptr<MountWatcher> m_mountWatcher;    // after m_szDrives: it writes there
    IShellHost* m_pShellHost = nullptr;
    CQuazelDoc* m_pDocument = nullptr;
};

// The one application object; it must exist.
CQuazelApp& theApp();
// Whether it exists (notices delivered late may find it gone).
bool HasApp();

// The document of the main window; null while there is no main window.
CQuazelDoc* GetAppActiveDocument();

// Splits a drive-list setting at blanks and tabs; "\040" inside a token stands
// for a blank of the mount point.
std::vector<std::string> SplitDriveList(const std::string& value);
