// Showing a file in the file manager: over the session bus to a stand-in
// FileManager1, and without a bus through the desktop's URL opener.
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

std::string Beside(const char* program)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / program).string();
}

TEST(FileManager, ShowItemsGetsTheEncodedUri)
{
    TempDir dir;
    const std::string file = dir.write("a b 日本.mp4", "x");
    // The stand-in registers itself; the request starts once the name has an owner.
    const std::string script =
        "\"$0\" & stub=$!; n=0; "
        "until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
        "string:org.freedesktop.FileManager1 2>/dev/null | grep -q true; do n=$((n+1)); "
        "[ $n -gt 200 ] && exit 3; sleep 0.05; done; \"$1\" \"$2\" || exit 4; wait $stub";
    const ChildResult r = RunChild({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script,
                                    Beside("qz_file_manager_stub"), Beside("qz_show_file"), file},
                                   {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "file://" + dir.path() + "/a%20b%20%E6%97%A5%E6%9C%AC.mp4\n");
}

TEST(FileManager, WithoutABusTheFolderOpens)
{
    TempDir dir;
    const std::string file = dir.write("a b.mp4", "x");
    // The desktop's opener, replaced by one that records its argument.
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    const std::string opener = dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + dir.file("opened")
                                                             + "\"\n");
    ::chmod(opener.c_str(), 0755);
    // The desktop services of the X platform run the opener; the offscreen one has none.
    const ChildResult r = RunChild({"/usr/bin/timeout", "60", "/usr/bin/xvfb-run", "-a", Beside("qz_show_file"), file},
                                   {{"QT_QPA_PLATFORM", "xcb"},
                                    {"ASAN_OPTIONS", "detect_leaks=0"},
                                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-bus")},
                                    {"PATH", bin + ":/usr/bin:/bin"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ChildResult opened = RunChild({"/bin/cat", dir.file("opened")});
    EXPECT_EQ(opened.out, "file://" + dir.path() + "\n");
}

}  // namespace
