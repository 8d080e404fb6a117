// The world of a library test: a private program folder, the scripted prompt, a
// recording shell, the application object and, on request, the document. Files
// are read back with the sqlite3 program, independently of the code under test.
#pragma once

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "tests/library/FakeShellHost.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class LibraryFixture : public ::testing::Test {
protected:
    LibraryFixture();
    ~LibraryFixture() override;

    // Makes the application object (again), reading the mount table from `mounts`.
    void MakeApp(MountSources mounts = {});
    // Makes the document with the given doubles (null: the real ones).
    void MakeDoc(std::unique_ptr<CDirectoryChangeWatcher> watcher = nullptr,
                 std::shared_ptr<IDriveProbe> probe = nullptr);

    // The program folder, ending in "/".
    std::string AppDir() const { return m_folder.path(); }

    // Runs statements with the sqlite3 program; returns what it printed ("|"
    // between columns, a line per row). A failure fails the test.
    static std::string Sql(const std::string& db, const std::string& sql);
    // A management file made by this program (its tables and first rows), then
    // changed by `sql`, closed again.
    void MakeLibrary(const std::string& path, const std::string& sql = {});
    // Hands the posted messages to their receivers.
    static void DeliverPosted();

    TempProgramFolder m_folder;
    TempDir m_tmp;
    ScriptedPrompt m_prompt;
    FakeShellHost m_host;
    std::unique_ptr<CQuazelApp> m_app;
    std::unique_ptr<CQuazelDoc> m_doc;
};

// The whole content of a file equals that of another.
bool SameBytes(const std::string& a, const std::string& b);
// A file's content hash as python3's zlib computes it (the CRC-32 of its first
// 128 KiB in eight lower-case hexadecimal digits), independently of the code
// under test; "" when the file cannot be read.
std::string HashByPython(const std::string& path);
