// Takes file paths apart into folder, file title and extension and puts them
// together again; resolves paths relative to the program folder and finds the
// mount point a path lies on. Used by the program and the console tools alike.
#pragma once

#include <string>
#include <string_view>

// A path split at its last "/": `folder` is everything before it (a lone "/"
// for a file directly in the root), `name` the file title, `extension` the
// text after the last "." of the last component, as written on disk.
struct PathParts {
    std::string folder;
    std::string name;
    std::string extension;

    static PathParts FromPath(std::string_view path);

    // Fills all three members from `path`; one trailing "/" is dropped first.
    void Split(std::string_view path);
    // Folder, "/", name and "." with the extension; joins what Split took apart
    // back into the same text.
    std::string GetFullPath() const;
    // The name, plus "." and the extension when there is one.
    std::string GetFileName() const;
    // Name and extension from a file name; without a "." the name becomes the
    // whole text and the extension stays as it was.
    void SetFileName(std::string_view fileName);
    void SetName(std::string_view text) { name = text; }
    // Replaces the extension with the text as given (no dot is removed).
    void SetExtension(std::string_view text) { extension = text; }
    // The extension with A-Z lowered, for comparisons with known kinds.
    std::string GetExtensionLower() const;
    // True when a file or folder exists at the full path.
    bool Exists() const;
};

// Sets the folder of `parts` to `folderPath` without its trailing "/"s; a path
// made only of "/"s becomes the root "/".
void AssignFolderPath(PathParts& parts, std::string_view folderPath);

// The mount point of the mounted file system that holds `path` (longest
// whole-component match in `mountInfo`, a file in the format of
// /proc/self/mountinfo); "::" for a volume path; empty for a relative path or
// when the mount table cannot be read.
std::string GetDriveRoot(std::string_view path, const char* mountInfo = "/proc/self/mountinfo");

// Resolves `relative` against the folder of `base` (the text up to and with
// its last "/"): "./" segments are skipped, "../" removes the last folder
// (false when there is none), any other segment beginning with "." is refused.
// An absolute `relative` is taken as it is. `out` is set only on success.
bool ResolveRelativePath(std::string_view base, std::string& out, std::string_view relative);
