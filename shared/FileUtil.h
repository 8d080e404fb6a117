// File and folder utilities the document, the worker's jobs, the views and the
// console tools share: file names, temporary files, whole-file reads, retried
// deletes, copies and moves that never leave a half-written target, folder
// trees, and the number formats shown to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// False when the text contains any of * ? < > : / | " \ (names stay usable on
// every file system a library may live on).
bool IsValidFileName(std::string_view text);
// A copy with each of those characters replaced by "_".
std::string MakeSafeFileName(std::string_view text);
// Whether the text can be one name inside a folder: not empty, not "." or "..",
// without "/" and without a NUL byte. A name that comes from a library row, a
// page, a lookup or a user is joined to its folder only when it is one, so the
// path never leaves that folder.
bool IsPathComponent(std::string_view text);
// Whether the text is a path below a folder: one or more such names joined by
// single "/"s (no "..", no "." and nothing absolute).
bool IsPathBelowFolder(std::string_view text);

// Creates a new, empty file with a unique name beginning with "~sm" in the
// temporary folder ($TMPDIR, else /tmp) and sets `out` to its path.
bool MakeTempFileName(std::string& out);
// Removes the run of "/" at the end of the text; a text made only of "/"s
// becomes the root "/".
void TrimTrailingBackslashes(std::string& text);

// The whole content of a regular file; nothing for anything else (a folder,
// FIFO or device returns at once) or when the file cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Creates every missing folder of the path. True when the last folder it
// tried to create was created; false when all existed already or one failed.
bool CreateFolderTree(const std::string& path);
// Deletes the folder with everything in it. Links inside are removed
// themselves, never followed; a link given as the path is removed the same
// way. Failures do not stop the walk; the result is that of removing the folder.
bool RemoveFolderTree(const std::string& path);
// Deletes a file; a file that does not exist counts as deleted. Errors another
// process may clear are retried every 100 ms for 2 seconds.
bool DeleteFileRetry(const std::string& path);

// Copies `source` over `target`: the data goes to a temporary file beside the
// target, which then replaces it, so a failed copy leaves the target as it
// was. Keeps the permissions and modification time. Retried like DeleteFileRetry.
bool CopyFileRetry(const std::string& source, const std::string& target);
// Moves `source` to `target`, never replacing an existing target. Across file
// systems the file is copied, its size checked, and the source deleted.
// Errors another process may clear are retried every 100 ms until more than
// `timeoutSeconds` have passed.
bool MoveFileRetry(const std::string& source, const std::string& target, int timeoutSeconds);
// Renames `from` to `to` on the same file system unless something exists at `to`
// (RENAME_NOREPLACE, or a hard link where the file system lacks it). 0 on
// success, else the error number: EEXIST when the name is taken.
int RenameNoReplace(const std::string& from, const std::string& to);
// Copies `source` to `target`, replacing an existing target only once the
// whole copy is written; on failure the old target stays and no backup is left.
bool SafeCopyFile(const std::string& source, const std::string& target);
// Moves `source` to `target`, replacing an existing target in one step; on
// failure the old target stays and no backup is left.
bool SafeMoveFile(const std::string& source, const std::string& target);

// "1023", "1.50KB", "1.00MB", "2.00GB", "1.00TB" (two decimals with a point in
// every locale); counts below 1024, negative ones too, as whole numbers.
std::string FormatByteSize(std::int64_t bytes);
// "hh:mm:ss" with at least two digits each; hours are not limited to 24. A
// negative length is an unknown one (the probe could not tell): "--:--:--".
std::string FormatDuration(std::int32_t seconds);
// Exactly `width` base-36 digits ("0"-"9", "a"-"z") of the value, padded with
// "0" on the left; digits beyond the width are cut off at the left.
std::string FormatBase36(std::uint32_t value, int width);
