// actor: takes pictures out of an archive for a thumbnail sheet.
//   actor [-r] -c N -d <picture> <archive>
// With one cell the chosen picture is written to <picture>; with more, picture
// i goes to "<folder>/<title>_<i>.<ext>" of <picture>. The bytes are copied
// unchanged. Exit 0 when at least one picture was written, 1 when none was,
// 2 for a bad command line.
#include "platform/programs/actor/ArchivePictures.h"
#include "shared/PathParts.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// More cells than any sheet a skin asks for.
constexpr long kMaxCells = 10000;

struct Options {
    bool random = false;
    long cells = 0;
    std::string picture;
    std::string source;
};

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-r") {
            o.random = true;
        } else if (arg == "-c") {
            if (i + 1 >= argc)
                return false;
            const std::string_view s(argv[++i]);
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), o.cells);
            if (ec != std::errc() || end != s.data() + s.size() || o.cells < 1 || o.cells > kMaxCells)
                return false;
        } else if (arg == "-d") {
            if (i + 1 >= argc || !o.picture.empty())
                return false;
            o.picture = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            if (!o.source.empty())
                return false;
            o.source = argv[i];
        }
    }
    return o.cells > 0 && !o.picture.empty() && !o.source.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fputs("使い方: actor [-r] -c セル数 -d 画像パス アーカイブ\n", stderr);
        return 2;
    }
    std::vector<ArchivePicture> pictures;
    if (!ListPictures(o.source, pictures)) {
        std::fprintf(stderr, "アーカイブを読めません: %s\n", o.source.c_str());
        return 1;
    }
    std::mt19937 generator(std::random_device{}());
    const std::vector<size_t> chosen = ChoosePictures(pictures.size(), static_cast<int>(o.cells), o.random, generator);
    if (chosen.empty()) {
        std::fprintf(stderr, "画像がありません: %s\n", o.source.c_str());
        return 1;
    }

    // Output names come from the picture path alone, never from entry names.
    const PathParts parts = PathParts::FromPath(o.picture);
    std::vector<long> ordinals;
    std::vector<std::string> targets;
    for (size_t cell = 0; cell < chosen.size(); ++cell) {
        ordinals.push_back(pictures[chosen[cell]].ordinal);
        if (o.cells == 1) {
            targets.push_back(o.picture);
        } else {
            PathParts target = parts;
            target.name += "_" + std::to_string(cell);
            targets.push_back(target.GetFullPath());
        }
    }
    if (ExtractPictures(o.source, ordinals, targets) == 0) {
        std::fprintf(stderr, "画像を書き出せませんでした: %s\n", o.source.c_str());
        return 1;
    }
    return 0;
}
