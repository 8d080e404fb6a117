// Consent for what a management file names outside itself. A library file is a
// document a user may receive from someone else: its player rows say which
// program runs when a movie is played, its folder rows (thum, download, bookmark
// and the watch list) which folders are created, written, watched, registered
// and deleted with it, and its tag-bar scripts run in the skin page with all the
// page may do. The program remembers a digest of these rows, per library path,
// whenever it wrote them itself or the user accepted them ([Trusted] of the
// settings file); a library whose rows differ from that, and that names a player,
// a folder outside its own folder and the program folder, or a script, is used
// that way only after the user agreed.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

class CppSQLite3DB;

// The player and folder rows of a library, as stored.
struct LibraryRows {
    // The system rows playerPrg, playerParam, thum, download and bookmark that
    // exist, in that order: attribute and value.
    std::vector<std::pair<std::string, std::string>> system;
    // The watch list ordered by folder: dir, auto, watch and sub as text.
    std::vector<std::array<std::string, 4>> watch;
    // The tag-bar buttons whose text (contents, or title when that is empty)
    // begins with "qz://": title and contents as stored, ordered by contents
    // and title.
    std::vector<std::pair<std::string, std::string>> scripts;

    // The value of a system row; "" when it is missing.
    std::string Value(const std::string& attr) const;
    bool Has(const std::string& attr) const;
};

class CLibraryTrust {
public:
    // `libraryPath` is the management file's absolute path, `programFolder` the
    // program folder and `homeFolder` the user's home folder (the process's own
    // when empty).
    CLibraryTrust(const std::string& libraryPath, const std::string& programFolder,
                  const std::string& homeFolder = {});

    // Reads the rows, inside the caller's database lock. Throws CppSQLite3Exception.
    static LibraryRows ReadRows(CppSQLite3DB& db);
    // The SHA-256 digest of the rows in hex; every value goes in with its length,
    // so no two different sets of rows give the same input.
    static std::string Digest(const LibraryRows& rows);

    // "/", the home folder, the program folder, or a folder that holds one of
    // them (see ProtectedFolders): never deleted, and never used without the
    // user's consent.
    bool IsProtected(const std::string& folder) const;
    // A folder below the library file's folder or below the program folder that
    // is not protected; links are followed first. Needs no consent.
    bool IsOwnFolder(const std::string& folder) const;
    // The lines of the consent question: every player program (any program a
    // library names may be given arguments that write files), every folder of
    // the rows that is not one of the library's own, resolved as the library
    // uses it, and every tag-bar script (a script may copy, move and register
    // files anywhere). Empty when the library needs no consent.
    std::vector<std::string> ListOutside(const LibraryRows& rows, const std::string& libraryName) const;

private:
    std::string m_libraryFolder;  // both absolute, links resolved, without a trailing "/"
    std::string m_programFolder;
    std::vector<std::string> m_protected;  // "/", the home folder and the program folder
};
