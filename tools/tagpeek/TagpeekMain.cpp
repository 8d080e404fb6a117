// tagpeek: prints the tags of a music file as a fields block and, with -o,
// writes its cover picture. Quazel runs it for mp3, m4a and aac files.
#include "tools/tagpeek/CoverFile.h"
#include "tools/tagpeek/ReadMusicTags.h"
#include "tools/tagpeek/TagFieldsBlock.h"

#include <taglib/tdebuglistener.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Quazel reads standard output and standard error through one pipe, so
// TagLib's debug messages must go nowhere.
class SilentDebugListener : public TagLib::DebugListener {
public:
    SilentDebugListener() { TagLib::setDebugListener(this); }
    ~SilentDebugListener() override { TagLib::setDebugListener(nullptr); }
    void printMessage(const TagLib::String&) override {}
};

bool WriteOut(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int PrintUsage()
{
    const std::string rule(68, '-');
    const std::string usage =
        "\n" + rule + "\n"
        "Tagpeek ver 1.1\n" +
        rule + "\n"
        "入力：音楽ファイルパス(必須、mp3, m4a, aac)\n"
        "\n"
        "オプション：\n"
        "-o : ジャケット画像ファイルをこのパスに出力(default:出力しない)\n"
        "\n"
        "出力：\n"
        "<fields>\n"
        "  <title/>\n"
        "  <artist/>\n"
        "  <album/>\n"
        "  <grouping/>\n"
        "  <craete_time/>\n"
        "  <writer/>\n"
        "  <genre/>\n"
        "  <track/>\n"
        "  <comment/>\n"
        "</fields>\n"
        "\n"
        "例：tagpeek.exe -o \"C:\\out.jpg\" C:\\in.mp3\n"
        "\n" +
        rule + "\n"
        "Quazel の音楽タグ読み取りツール\n" +
        rule + "\n";
    WriteOut(usage);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    SilentDebugListener silent;
    // A cover beyond the file-size limit then fails its write instead of
    // ending the tool before the block is printed.
    std::signal(SIGXFSZ, SIG_IGN);

    std::string input;
    std::string coverPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            input = arg;
            continue;
        }
        if (i + 1 == argc)
            break;  // an option with nothing after it ends the scan
        const char letter = arg.size() > 1 ? arg[1] : '\0';
        if (letter == '?')
            return PrintUsage();
        if (letter == 'o')
            coverPath = argv[++i];
        else
            input = arg;  // an unknown option stands as the input until a later path replaces it
    }
    if (input.empty())
        return PrintUsage();

    const std::optional<MusicTags> tags = ReadMusicTags(input, !coverPath.empty());
    if (!tags)
        return 0;  // no regular file, or no reader could open it: no tags
    // A cover that cannot be written is skipped: the tags are still worth having.
    if (!coverPath.empty() && !tags->cover.empty())
        WriteCoverFile(coverPath, tags->cover);
    return WriteOut(MakeTagFieldsBlock(*tags)) ? 0 : 1;
}
