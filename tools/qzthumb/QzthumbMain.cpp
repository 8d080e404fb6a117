// qzthumb: builds and changes thumbnail sheets from the command line and prints
// the hash key of a movie file, for scripts and users. Set mode cuts a picture
// into a grid and sets cell times, merge mode puts pictures into cells of a new
// or an existing sheet, hash mode prints the key. Exit 0 on success, 1 on any
// failure, with one message on standard output.
#include "shared/FileHash.h"
#include "shared/PathParts.h"
#include "shared/QzImage.h"
#include "shared/ThumbImage.h"
#include "shared/FitToCell.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One -s or -m entry: the cell, its time and, for a merge, the picture.
struct CellOption {
    int id = 0;
    int sec = 0;
    std::string path;
};

struct Options {
    int width = 160;
    int height = 120;
    int columns = 1;
    int rows = 1;
    bool sizeGiven = false;
    std::string input;
    std::string output;
    std::string keyPath;
    bool keyGiven = false;
    bool hashOnly = false;
    std::vector<CellOption> sets;
    std::vector<CellOption> merges;
};

constexpr int kJpegQuality = 90;

void Print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Prints the failure's one message and gives the exit code for it.
int Fail(std::string_view message)
{
    Print(message);
    return 1;
}

int PrintUsage()
{
    const std::string rule(68, '-');
    const std::string usage =
        "\n" + rule + "\n"
        "Quazel Thumbnail Converter ver 1.4\n" +
        rule + "\n"
        "入力ファイル(jpg、必須)\n"
        "\n"
        "-w : サムネイル1枚の幅(default 160)\n"
        "-h : サムネイル1枚の高さ(default 120)\n"
        "-c : 横の枚数(default 1)\n"
        "-r : 縦の枚数(default 1)\n"
        "-s : 指定枚数目の時間を設定([-s id sec]、複数指定可、idは0から)\n"
        "　　 -w,-h,-c,-rのどれも指定していなければ：\n"
        "　　　　入力ファイルの幅と高さをそのまま使用\n"
        "-m : 指定ファイルを入力ファイルにマージ([-m id sec jpg_path]、複数指定可、idは0から)\n"
        "　　 -w,-h,-c,-rのどれかが指定していれば：\n"
        "　　　　画像を一枚新規して指定ファイルを指定セルにマージ(自動リサイズ)\n"
        "　　 -w,-h,-c,-rのどれも指定していなければ：\n"
        "　　　　入力ファイル(QZThumbnail形式限定)の指定セルに指定ファイルをマージ(自動リサイズ)\n"
        "-k : 出力ファイル名の後に.#から始まるHASHキーを追加([-k movie_path]、default 追加しない)\n"
        "-e : HASHキーを計算して、標準出力にキーの内容を出力して終了([-e movie_path]、default false)\n"
        "-o : 出力先パス(default 入力ファイルに上書き)\n"
        "　　 パス内の'*'は元のファイル名に置換される\n"
        "\n"
        "例：qzthumb.exe -s 0 230 C:\\in.jpg\n"
        "例：qzthumb.exe -w 400 -h 300 -c 3 -r 1 -s 0 230 -s 1 1500 -s 2 2600 C:\\in.jpg\n"
        "例：qzthumb.exe -w 400 -h 300 -c 3 -r 1 -m 0 230 C:\\new.jpg -k C:\\in.avi C:\\out.jpg\n"
        "例：qzthumb.exe -m 2 2300 C:\\new.jpg C:\\in.jpg\n"
        "例：qzthumb.exe -e C:\\in.avi\n"
        "\n" +
        rule + "\n"
        "Quazel のサムネイルシート作成ツール\n" +
        rule + "\n";
    return Fail(usage);
}

// Leading decimal digits after an optional sign, 0 without any. A value
// beyond int stops at the nearest end instead of wrapping round, so that a
// huge number can never pass for a small one.
int ReadNumber(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kCap = static_cast<int64_t>(INT_MAX) + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kCap, value * 10 + (text[i] - '0'));
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<int64_t>(value, INT_MAX));
}

// Scans the command line into `o`; false when the usage text was asked for.
// An option that lacks any of its arguments ends the scan and is ignored.
bool ScanCommandLine(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            o.input = arg;
            continue;
        }
        const int left = argc - 1 - i;
        auto number = [&] { return ReadNumber(argv[++i]); };
        switch (arg.size() > 1 ? arg[1] : '\0') {
        case 'w':
        case 'h':
        case 'c':
        case 'r': {
            if (left < 1)
                return true;
            int& field = arg[1] == 'w' ? o.width : arg[1] == 'h' ? o.height : arg[1] == 'c' ? o.columns : o.rows;
            field = number();
            o.sizeGiven = true;
            break;
        }
        case 's':
            if (left < 2)
                return true;
            o.sets.push_back({ReadNumber(argv[i + 1]), ReadNumber(argv[i + 2]), {}});
            i += 2;
            break;
        case 'm':
            if (left < 3)
                return true;
            o.merges.push_back({ReadNumber(argv[i + 1]), ReadNumber(argv[i + 2]), argv[i + 3]});
            i += 3;
            break;
        case 'k':
        case 'e':
            if (left < 1)
                return true;
            o.hashOnly = o.hashOnly || arg[1] == 'e';
            o.keyGiven = true;
            o.keyPath = argv[++i];
            break;
        case 'o':
            if (left < 1)
                return true;
            o.output = argv[++i];
            break;
        case '?':
            if (left < 1)
                return true;
            return false;
        default:
            if (left < 1)
                return true;
            o.input = arg;  // stands as the input until a later path replaces it
            break;
        }
    }
    return true;
}

// Every count at least 1 and the sheet within a JPEG's 65,500 pixels each way,
// computed in 64 bits so that no product can wrap round to a small one.
bool GeometryFits(const Options& o)
{
    if (o.width < 1 || o.height < 1 || o.columns < 1 || o.rows < 1)
        return false;
    return static_cast<int64_t>(o.width) * o.columns <= CThumImage::kMaxGridSide &&
           static_cast<int64_t>(o.height) * o.rows <= CThumImage::kMaxGridSide;
}

std::string ReplaceStars(const std::string& path, const std::string& title)
{
    std::string out;
    for (const char c : path) {
        if (c == '*')
            out += title;
        else
            out += c;
    }
    return out;
}

// The progress lines print the numbers as "%d" would.
std::string MergeLine(const CellOption& merge)
{
    return "merge : " + std::to_string(merge.id) + " > " + std::to_string(merge.sec) + "sec > " + merge.path + "\n";
}

std::string SetLine(const CellOption& set)
{
    return "set : " + std::to_string(set.id) + " > " + std::to_string(set.sec) + "sec\n";
}

int Save(CThumImage& sheet, const std::string& output)
{
    // The sheet is written beside the output and renamed into place, so a
    // failed save leaves an input that is being overwritten as it was.
    if (!sheet.Save(output, kJpegQuality))
        return Fail("ファイルの出力に失敗しました");
    return 0;
}

int RunMerge(const Options& o, const std::string& output)
{
    CThumImage sheet;
    if (o.sizeGiven)
        sheet.Init(o.width, o.height, o.columns, o.rows);
    else if (!sheet.Load(o.input, true))
        return Fail("入力ファイル不正");
    const int width = sheet.GetWidth();
    const int height = sheet.GetHeight();
    const int columns = sheet.GetColumns();

    for (const CellOption& merge : o.merges) {
        Print(MergeLine(merge));
        auto picture = std::make_unique<QzImage>();
        if (!picture->Load(merge.path, "jpeg"))
            return Fail("マージに指定されたファイルをロードできませんでした");
        // A negative id names no cell: it would be drawn outside the sheet.
        if (!FitToCell(*picture, width, height) || merge.id < 0 || merge.id >= sheet.GetCellCount())
            return Fail("マージに失敗しました");
        const int x = merge.id % columns * width;
        const int y = merge.id / columns * height;
        if (!sheet.AddCell(std::move(picture), x, y, merge.sec, merge.id))
            return Fail("マージに失敗しました");
    }
    return Save(sheet, output);
}

int RunSet(const Options& o, const std::string& output)
{
    QzImage picture;
    if (!picture.Load(o.input, "jpeg"))
        return Fail("入力ファイルをロードできませんでした");
    int width = o.width;
    int height = o.height;
    int columns = o.columns;
    int rows = o.rows;
    if (!o.sizeGiven) {
        width = picture.GetWidth();
        height = picture.GetHeight();
        columns = 1;
        rows = 1;
    }

    // The times are gathered before the cells are made; a later entry for the
    // same cell wins.
    const int64_t cellCount = static_cast<int64_t>(columns) * rows;
    std::map<int, int> times;
    for (const CellOption& set : o.sets) {
        Print(SetLine(set));
        if (set.id < 0 || set.id >= cellCount)
            return Fail("-sオプション指定不正");
        times[set.id] = set.sec;
    }

    // A sheet too large to hold its cells stays empty, and saving it fails.
    CThumImage sheet(width, height, columns, rows);
    if (sheet.GetCellCount() == cellCount) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const int x = column * width;
                const int y = row * height;
                // Parts of the grid beyond a smaller picture stay black.
                QzImage cell = picture.Crop(x, y, x + width, y + height);
                const int index = row * columns + column;
                const auto time = times.find(index);
                sheet.AddCell(cell.IsValid() ? std::make_unique<QzImage>(std::move(cell)) : nullptr, x, y,
                              time == times.end() ? 0 : time->second);
            }
        }
    }
    return Save(sheet, output);
}

int Run(int argc, char** argv)
{
    Options o;
    if (!ScanCommandLine(argc, argv, o))
        return PrintUsage();
    if ((o.input.empty() && !o.hashOnly) || !GeometryFits(o))
        return PrintUsage();

    std::string output = o.output.empty() ? o.input : o.output;
    output = ReplaceStars(output, PathParts::FromPath(o.input).name);

    if (o.keyGiven) {
        // Only a regular file is read, once, and not waited for; a failed open
        // and a failed read alike give no key.
        const std::string key = ComputeFileHash(o.keyPath, false);
        if (key.empty())
            return Fail("ハッシュ計算エラー");
        if (o.hashOnly) {
            Print(key);
            return 0;
        }
        PathParts parts = PathParts::FromPath(output);
        parts.name += ".#" + key;
        output = parts.GetFullPath();
    }

    if (!o.merges.empty())
        return RunMerge(o, output);
    return RunSet(o, output);
}

}  // namespace

int main(int argc, char** argv)
{
    // Nothing goes to standard error: the image plug-ins' warnings about
    // damaged or oversized pictures are dropped, the failure is reported.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // A sheet beyond the file-size limit then fails its write, and the
    // temporary file is removed, instead of the program being ended midway.
    std::signal(SIGXFSZ, SIG_IGN);
    const int code = Run(argc, argv);
    return std::fflush(stdout) == 0 ? code : 1;
}
