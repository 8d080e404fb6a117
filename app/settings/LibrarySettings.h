// The settings of one library that the dialog "管理ファイルのオリジナル設定" edits:
// sixteen rows of its table `system`, nine of them read from there and the rest
// taken from the open document's cached copy, and their writing back as one change.
#pragma once

#include <string>

class CQuazelApp;
class CQuazelDoc;

struct LibrarySettingValues {
    std::string thumbFolder;      // thum
    std::string bookmarkFolder;   // bookmark
    std::string downloadFolder;   // download
    std::string mediaType;        // mediaType
    std::string extAdd;           // extAdd
    std::string extDel;           // extDel
    std::string playerProgram;    // playerPrg
    std::string playerParam;      // playerParam
    bool randomThumbnails = false;   // randomThum
    bool noAutoThumbnails = false;   // autoThum holds the opposite
    bool useAvs = false;             // useAvs
    bool checkExist = true;          // checkExist
    bool incrementalSearch = true;   // incrementalSearch
    int keepHistory = 30;            // keepHistory
    int thumbQuality = 90;           // thumQuality
    std::string defaultAvs;          // defaultAvs
};

// Reads thum, bookmark, download, playerPrg, playerParam, mediaType, extAdd, extDel
// and keepHistory under the database lock (a missing mediaType row reads as
// "動画ファイル", another missing row keeps the start value, NULL reads as empty or
// 0), then the document's cached thumbnail, existence, search and avs settings. A
// database error ends the reading; it goes to the run log and the rest keep their
// start values.
LibrarySettingValues ReadLibrarySettings(CQuazelApp& app, const CQuazelDoc& doc);

// Writes the sixteen rows in one transaction under the database lock. On success
// the document's cache and its registrable extensions follow at once; on error
// nothing is stored, the cache stays, and the database's text is returned in
// `error` (the caller shows it once the lock is released).
bool WriteLibrarySettings(CQuazelApp& app, CQuazelDoc& doc, const LibrarySettingValues& values, std::string& error);
