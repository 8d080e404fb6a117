#include "shared/ThumbImage.h"

#include "shared/FileWrite.h"
#include "shared/UniqueFd.h"

#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kErrFull[] = "確保しているサイズ以上のイメージを登録しょうとした";
const char kErrNoCell[] = "指定IDのプロパティが存在しません";
const char kErrOpen[] = "プロパティ取得エラー、サムネイルを再作成してみてください\n";
const char kErrProperty[] = "プロパティ不正、サムネイルを再作成してみてください";
const char kErrFile[] = "ファイル不正、サムネイルを再作成してみてください";
const char kErrImage[] = "イメージ不正、サムネイルを再作成してみてください";
const char kErrUninitialised[] = "未初期化";
const char kErrCreate[] = "ファイル生成エラー";
const char kErrWrite[] = "ファイル書き込みエラー：";
const char kErrPropertyWrite[] = "プロパティ書き込みエラー";
const char kErrTooLarge[] = "入力ファイル不正";

// More cells than any grid a JPEG can hold at a useful cell size; a count
// above it comes from a damaged file.
constexpr int64_t kMaxCells = 1 << 20;

uint32_t Le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(std::string& out, uint32_t v)
{
    const char bytes[4] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff),
                           static_cast<char>(v >> 16 & 0xff), static_cast<char>(v >> 24 & 0xff)};
    out.append(bytes, 4);
}

// Reads exactly `size` bytes at `offset`; the count read, or -1 on an error.
ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done,
                                  offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Whether a grid picture of this size may be composed: within the JPEG limit
// and within what the picture reader would agree to decode again.
bool GridFits(int64_t gridWidth, int64_t gridHeight)
{
    if (gridWidth <= 0 || gridHeight <= 0 || gridWidth > CThumImage::kMaxGridSide ||
        gridHeight > CThumImage::kMaxGridSide)
        return false;
    const int64_t limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || gridWidth * gridHeight * 4 <= limitMb * 1024 * 1024;
}

// The most grid pixels a sheet can have: within the JPEG limit and within what
// the picture reader agrees to decode (Save writes no larger grid).
int64_t LargestGridPixels()
{
    const int64_t side = CThumImage::kMaxGridSide;
    const int64_t limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0)
        return side * side;
    return std::min(side * side, limitMb * 1024 * 1024 / 4);
}

// Room for a JPEG's headers, tables and markers beside its scan data.
constexpr int64_t kJpegHeaderRoom = 1024 * 1024;

// The most bytes a sheet file of the geometry can take: the JPEG's worst case
// (six bytes per pixel of the grid rounded up to whole 16-pixel blocks, a
// baseline JPEG without chroma subsampling on noise), the padding, one value
// per cell and the trailer. A file above it is no sheet of that geometry.
int64_t MaxSheetBytes(int64_t paddedPixels, int64_t cells)
{
    return paddedPixels * 6 + kJpegHeaderRoom + 15 + 4 * cells + CThumImage::kTrailerSize;
}

int64_t PaddedPixels(int64_t gridWidth, int64_t gridHeight)
{
    return (gridWidth + 15) / 16 * 16 * ((gridHeight + 15) / 16 * 16);
}

// The largest sheet of any geometry: the largest grid, padded on both sides,
// with the most cells.
int64_t LargestSheetBytes()
{
    const int64_t side = CThumImage::kMaxGridSide;
    return MaxSheetBytes(LargestGridPixels() + 15 * 2 * side + 225, kMaxCells);
}

}  // namespace

CThumImage::CThumImage(int width, int height, int columns, int rows)
{
    Init(width, height, columns, rows);
}

CThumImage::~CThumImage() = default;

bool CThumImage::Fail(std::string text)
{
    m_strError = std::move(text);
    return false;
}

void CThumImage::Init(int width, int height, int columns, int rows)
{
    m_cells.clear();
    m_width = width;
    m_height = height;
    m_columns = columns;
    m_rows = rows;
    m_nextCell = 0;
    const int64_t count = static_cast<int64_t>(columns) * rows;
    m_cellCount = columns > 0 && rows > 0 && count <= kMaxCells ? static_cast<int>(count) : 0;
    m_cells.resize(static_cast<size_t>(m_cellCount));
}

bool CThumImage::AddCell(std::unique_ptr<QzImage> picture, int x, int y, int32_t value)
{
    if (m_nextCell >= m_cellCount)
        return Fail(kErrFull);
    Cell& cell = m_cells[static_cast<size_t>(m_nextCell++)];
    cell.picture = std::move(picture);
    cell.x = x;
    cell.y = y;
    cell.value = value;
    return true;
}

bool CThumImage::AddCell(std::unique_ptr<QzImage> picture, int x, int y, int32_t value, int index)
{
    if (index < 0)
        return AddCell(std::move(picture), x, y, value);
    if (index >= m_cellCount)
        return Fail(kErrFull);
    Cell& cell = m_cells[static_cast<size_t>(index)];
    cell.picture = std::move(picture);
    cell.x = x;
    cell.y = y;
    cell.value = value;
    return true;
}

const CThumImage::Cell* CThumImage::GetCellValue(int index)
{
    if (index < 0 || index >= m_cellCount) {
        Fail(kErrNoCell);
        return nullptr;
    }
    return &m_cells[static_cast<size_t>(index)];
}

bool CThumImage::Load(const std::string& path, bool withPictures)
{
    Init(0, 0, 0, 0);
    const std::string openError = kErrOpen + path;
    if (path.empty() || path.find('\0') != std::string::npos)
        return Fail(openError);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kTrailerSize)
        return Fail(openError);
    const int64_t fileSize = st.st_size;
    // Nothing of a file larger than any sheet is read: it could not be held.
    if (fileSize > LargestSheetBytes())
        return Fail(kErrTooLarge);

    std::array<unsigned char, kTrailerSize> trailer{};
    if (ReadAt(fd.get(), trailer.data(), trailer.size(), static_cast<off_t>(fileSize - kTrailerSize)) !=
        kTrailerSize)
        return Fail(openError);
    auto word = [&](int i) { return Le32(trailer.data() + 4 * i); };
    const auto count = static_cast<int32_t>(word(1));
    if (word(0) != kMagic || count < 1)
        return Fail(kErrProperty);

    // Every size is checked before anything is allocated for it: the values must
    // lie inside the file and the grid must be one a JPEG can hold.
    const auto width = static_cast<int32_t>(word(4));
    const auto height = static_cast<int32_t>(word(5));
    const auto columns = static_cast<int32_t>(word(6));
    const auto rows = static_cast<int32_t>(word(7));
    if (width <= 0 || height <= 0 || columns <= 0 || rows <= 0 ||
        static_cast<int64_t>(columns) * rows != count || count > kMaxCells ||
        kTrailerSize + 4 * static_cast<int64_t>(count) > fileSize ||
        static_cast<int64_t>(width) * columns > kMaxGridSide ||
        static_cast<int64_t>(height) * rows > kMaxGridSide)
        return Fail(kErrProperty);
    if (fileSize > MaxSheetBytes(PaddedPixels(static_cast<int64_t>(width) * columns,
                                              static_cast<int64_t>(height) * rows),
                                 count))
        return Fail(kErrTooLarge);

    Init(width, height, columns, rows);
    // From here a failure leaves the sheet empty again.
    auto fail = [this](std::string text) {
        Init(0, 0, 0, 0);
        return Fail(std::move(text));
    };
    std::string values(4 * static_cast<size_t>(count), '\0');
    const ssize_t got = ReadAt(fd.get(), values.data(), values.size(),
                               static_cast<off_t>(fileSize - kTrailerSize - static_cast<int64_t>(values.size())));
    if (got == 0)
        return fail(kErrFile);
    if (got != static_cast<ssize_t>(values.size()))
        return fail(openError);
    for (int i = 0; i < count; ++i)
        m_cells[static_cast<size_t>(i)].value =
            static_cast<int32_t>(Le32(reinterpret_cast<const unsigned char*>(values.data()) + 4 * i));
    if (!withPictures)
        return true;

    std::string bytes(static_cast<size_t>(fileSize), '\0');
    if (ReadAt(fd.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return fail(openError);
    fd = UniqueFd();
    QzImage grid;
    // A picture smaller than the grid has no pixels for some cells.
    if (!grid.LoadFromBytes(bytes, "jpeg") || grid.GetWidth() < width * columns ||
        grid.GetHeight() < height * rows)
        return fail(kErrImage);
    bytes.clear();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Cell& cell = m_cells[static_cast<size_t>(r * columns + c)];
            cell.x = c * width;
            cell.y = r * height;
            cell.picture = std::make_unique<QzImage>(
                grid.Crop(cell.x, cell.y, cell.x + width, cell.y + height));
        }
    }
    return true;
}

bool CThumImage::Save(const std::string& path, int quality)
{
    if (m_cellCount == 0 || m_width == 0 || m_height == 0 || m_columns == 0 || m_rows == 0)
        return Fail(kErrUninitialised);
    const std::string writeError = kErrWrite + path;
    const int64_t gridWidth = static_cast<int64_t>(m_width) * m_columns;
    const int64_t gridHeight = static_cast<int64_t>(m_height) * m_rows;
    if (!GridFits(gridWidth, gridHeight))
        return Fail(kErrCreate);
    QzImage grid = QzImage::Black(static_cast<int>(gridWidth), static_cast<int>(gridHeight));
    if (!grid.IsValid())
        return Fail(kErrCreate);
    for (const Cell& cell : m_cells) {
        if (cell.picture)
            cell.picture->DrawInto(grid, cell.x, cell.y);
    }

    std::string jpeg;
    if (!grid.EncodeJpeg(quality, jpeg))
        return Fail(writeError);
    std::string tail;
    if (jpeg.size() % 16 != 0)
        tail.append(16 - jpeg.size() % 16, '\0');
    for (const Cell& cell : m_cells)
        PutLe32(tail, static_cast<uint32_t>(cell.value));
    for (const uint32_t w : {kMagic, static_cast<uint32_t>(m_cellCount), 0u, 0u, static_cast<uint32_t>(m_width),
                             static_cast<uint32_t>(m_height), static_cast<uint32_t>(m_columns),
                             static_cast<uint32_t>(m_rows)})
        PutLe32(tail, w);
    tail.append(32, '\0');

    bool tailFailed = false;
    const bool written = WriteFileAtomically(path, [&](int fd) {
        if (!WriteAll(fd, jpeg))
            return false;
        tailFailed = !WriteAll(fd, tail);
        return !tailFailed;
    });
    if (!written)
        return Fail(tailFailed ? kErrPropertyWrite : writeError);
    return true;
}
