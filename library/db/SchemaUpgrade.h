// The version check of a management file being opened, and the upgrade of files
// written by earlier releases (versions 1 to 9) to the current one. The document
// calls CheckSchemaVersion right after the database was opened and before
// anything is written to the file.
#pragma once

#include <cstddef>
#include <string>

// True when the file is at the current version afterwards, or carries no version
// yet (a new file: no `system` table or no version row). Versions 1 to 9 are first
// copied beside the file ("~title.bak", or "~title.2.bak", ... when that name is
// taken), then upgraded; the copy is deleted when all went well and moved back
// over the file when not. Other versions are refused before a byte is written.
// After a refusal or a failed upgrade the database is closed and the main window
// is asked, by a posted WM_CLOSE, to end the program; a backup that cannot be
// made fails the open with the file untouched.
bool CheckSchemaVersion(const std::string& path);

// Brings the open file at `path` one step at a time from its stored version to
// the current one; each step and its version row are one transaction. Sheets are
// renamed only in a thumbnail folder of the library's own (below its folder or
// the program folder): the user has not yet been asked about any other. False,
// after the message, on a version it cannot upgrade or a failing step.
bool UpgradeSchema(const std::string& path);

// How deep groups of an old tag-bar text are imported: the items of a group at
// this depth (top-level items are at depth 1) are left out, with a warning.
inline constexpr std::size_t kMaxTagBarDepth = 32;

// Writes the items of an old tag-bar XML text into table tagbar under `parentId`,
// groups with their items, in time proportional to the text. Runs under the
// caller's database lock and transaction; a database error raises
// CppSQLite3Exception.
void ImportTagBarXml(const std::string& text, int parentId);
