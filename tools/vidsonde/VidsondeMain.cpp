// vidsonde FILE: probes a media file through libvidsonde.so and prints its
// fields block. Exit code 0 when the block was printed, 1 on every failure.
#include "probe/VidsondeApi.h"
#include "shared/FileStatus.h"
#include "shared/LibraryHandle.h"
#include "shared/ProgramFolder.h"
#include "tools/vidsonde/VidsondeFields.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "\n"
    "----------------------------------------------------------------\n"
    "Vidsonde Console ver 1.2\n"
    "----------------------------------------------------------------\n"
    "入力：動画ファイルパス(必須)\n"
    "\n"
    "出力：\n"
    "<fields>\n"
    "  <container/>\n"
    "  <video/>\n"
    "  <audio/>\n"
    "  <extra/>\n"
    "  <movie_length/>\n"
    "  <movie_size/>\n"
    "</fields>\n"
    "\n"
    "例：vidsonde.exe C:\\in.avi\n"
    "\n"
    "--------------------------------------------------------------------\n"
    "libvidsonde.so をプログラムフォルダから読み込みます\n"
    "--------------------------------------------------------------------\n";

// Error messages share standard output with the block, so a caller has to tell them apart by the
// exit code.
void Print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Entry points looked up in the loaded library. They may be called only while the library handle
// is still open.
struct Entries {
    GetDllVersionFn getDllVersion = nullptr;
    SetPathFn setPath = nullptr;
    ProbeInfoFn getFileFormat = nullptr;
    ProbeInfoFn getFileInfo = nullptr;
    ProbeInfoFn getFileInfoAuto = nullptr;
    ConvertFn convertOne = nullptr;
    ConvertFn convertFull = nullptr;

    // Succeeds only if all seven names are found. The main function calls just three of them, but
    // a library lacking one of the others is still refused.
    bool Resolve(const LibraryHandle& library)
    {
        getDllVersion = LibrarySymbol<GetDllVersionFn>(library, "GetDllVersion");
        setPath = LibrarySymbol<SetPathFn>(library, "SetPath");
        getFileFormat = LibrarySymbol<ProbeInfoFn>(library, "GetFileFormat");
        getFileInfo = LibrarySymbol<ProbeInfoFn>(library, "GetFileInfo");
        getFileInfoAuto = LibrarySymbol<ProbeInfoFn>(library, "GetFileInfoAuto");
        convertOne = LibrarySymbol<ConvertFn>(library, "ConvertOne");
        convertFull = LibrarySymbol<ConvertFn>(library, "ConvertFull");
        return getDllVersion && setPath && getFileFormat && getFileInfo && getFileInfoAuto && convertOne
            && convertFull;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        Print(kUsage);
        return 1;
    }
    // The path goes to the library unchanged; one that does not fit the record
    // is refused, since a cut path could name another file.
    const std::string path = argv[1];
    // Using >= leaves room for the terminating zero: a path exactly as long as the array is
    // refused. The copy into the record below relies on this.
    if (path.size() >= sizeof(ProbeInfo::path) || !PathIsFile(path)) {
        Print("ファイルをオープンできませんでした");
        return 1;
    }

    std::string folder;
    // A failed lookup is not fatal. The empty folder skips the first load attempt and is later
    // what setPath receives.
    if (!GetProgramFolder(true, folder))
        folder.clear();
    LibraryHandle library;
    // The file name is appended directly, so the folder must end with its separator. RTLD_NOW
    // makes unresolved symbols fail the load here, not during a later call.
    if (!folder.empty())
        library.reset(::dlopen((folder + "libvidsonde.so").c_str(), RTLD_NOW | RTLD_LOCAL));
    // Reached when the folder is unknown or its copy did not load. A name without a slash makes
    // dlopen go through the system's library search.
    if (!library)
        library.reset(::dlopen("libvidsonde.so", RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        Print("VIDSONDE.DLLをロードできませんでした");
        return 1;
    }
    Entries entries;
    if (!entries.Resolve(library)) {
        Print("VIDSONDE.DLL中の関数のアドレスが取れません");
        return 1;
    }
    // A version of zero counts as failure and ends the run with exit code 1 and no message.
    if (entries.getDllVersion() == 0)
        return 1;

    auto info = std::make_unique<ProbeInfo>();
    // Text fields the library leaves untouched then read as empty, and untouched numbers as 0.
    std::memset(info.get(), 0, sizeof(ProbeInfo));
    entries.setPath(folder.c_str());
    // The extra byte copies the terminating zero along with the path.
    std::memcpy(info->path, path.c_str(), path.size() + 1);
    entries.getFileInfoAuto(info.get());

    Print(BuildVidsondeFields(*info));
    std::fflush(stdout);
    return 0;
}
