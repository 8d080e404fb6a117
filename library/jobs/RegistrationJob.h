// The worker's registration job: turns queued files and folders into rows of the
// library (or bookmarks, for pictures in the bookmark folder), with content hash,
// media fields, readings and file date, recognising files moved outside the
// program. Runs on the worker thread, from its registration slot.
#pragma once

#include <string>

class CQuazelDoc;

// Registers the first queued path and removes it from the queue; afterwards asks
// for a new search and the tray balloon when rows were added. Likely duplicates
// are gathered until the queue is empty and then told in one question, posted to
// the user-interface thread without waiting for it. False when nothing was
// queued, or when the stop or hold flag cut the path short (it then stays queued
// and is done again from its start).
bool ProcessRegistrationQueue(CQuazelDoc& doc);

// Registers every regular file of a folder, entries in the order the file system
// lists them, and with `includeSubfolders` those of its subfolders; a folder
// reached again through a link is not entered twice. False when stopped or held.
bool ScanFolderForRegistration(CQuazelDoc& doc, const std::string& folder, int& added, int& duplicates,
                               bool includeSubfolders);

// Registers one file: skipped when missing, not a regular file, of a kind the
// library does not take, or a sheet of the thumbnail folder; the row of a file
// moved outside the program gets its new path. `added` counts new rows,
// `duplicates` new files whose content is already registered (with CheckConflict;
// their paths are gathered in the document's m_foundDuplicates). False only when
// the stop or hold flag cut it short.
bool RegisterFile(CQuazelDoc& doc, int& duplicates, const std::string& path, int& added);

// Registers a "jpg" picture of the bookmark folder as a bookmark; other files
// there are ignored. False only when stopped or held.
bool RegisterBookmark(CQuazelDoc& doc, const std::string& path);

// The lookups the job makes per file: the movies of a name (id, path, hash), a
// movie of a content hash, and a bookmark of a name. Each names the condition of
// its index (library/db/Schema.h), so that its cost does not grow with the library.
std::string SelectMoviesByName(const std::string& name);
std::string SelectMovieByHash(const std::string& hash);
std::string SelectBookmarkByName(const std::string& name);
