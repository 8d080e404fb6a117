/*
 * Loads, transforms and encodes pictures on top of QImage. File and memory loading meet in
 * ReadFrom, which picks the reader and may decode at a reduced size; files pass OpenRegularFile
 * first. Whatever is loaded goes through ToRgb32, because Light, Resample and DrawInto address
 * pixel rows directly as QRgb. Failure is held as a null QImage: a load that fails replaces the
 * old picture with an invalid one, while Resample and Thumbnail keep the old one when they return
 * false.
 */
#include "shared/QzImage.h"

#include "shared/UniqueFd.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

QImage ToRgb32(const QImage& image)
{
    // A null image passes through unchanged, so a failed read still shows up in IsValid().
    if (image.isNull() || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

// Reads one picture from the device, which stands at its start. With a hint,
// that format is tried first; then the content decides.
QImage ReadFrom(QIODevice& device, const char* formatHint, int fitWidth, int fitHeight)
{
    auto readWith = [&](const char* format) {
        QImageReader reader(&device, format ? QByteArray(format) : QByteArray());
        // With a format named, both kinds of detection are off and only that format is tried;
        // without one, the content alone decides and a misleading file name has no say.
        reader.setDecideFormatFromContent(format == nullptr);
        reader.setAutoDetectImageFormat(format == nullptr);
        if (fitWidth > 0 && fitHeight > 0) {
            // The size comes from the reader before any pixels are decoded. When the format cannot
            // tell it, the picture is decoded at full size.
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > fitWidth || size.height() > fitHeight)) {
                // The tighter side sets the scale: 4000 × 3000 into 200 × 200 gives min(0.05,
                // 0.067) = 0.05, so 200 × 150.
                const double scale = std::min(static_cast<double>(fitWidth) / size.width(),
                                              static_cast<double>(fitHeight) / size.height());
                // A very thin picture would round to zero on one side: 4000 × 2 at 0.05 gives a
                // height of 0.1, raised here to 1.
                const int w = std::max(1, static_cast<int>(std::lround(size.width() * scale)));
                const int h = std::max(1, static_cast<int>(std::lround(size.height() * scale)));
                reader.setScaledSize(QSize(w, h));
            }
        }
        return reader.read();
    };
    QImage image;
    if (formatHint)
        image = readWith(formatHint);
    // A failed attempt with the hint may have moved the device, so it is rewound before the
    // content is examined. Without a hint this is the first and only attempt.
    if (image.isNull() && device.seek(0))
        image = readWith(nullptr);
    return image;
}

// Opens a regular file for reading; anything else (a folder, a FIFO, a
// device) is refused at once so that nothing blocks on it.
UniqueFd OpenRegularFile(const std::string& path)
{
    // c_str() would end at an embedded zero byte and a different file would be opened.
    if (path.empty() || path.find('\0') != std::string::npos)
        return UniqueFd();
    // O_NONBLOCK lets the open itself return on a FIFO that has no writer. The type is then
    // checked on the open descriptor, so it describes the very file that will be read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

QImage ReadFile(const std::string& path, const char* formatHint, int fitWidth, int fitHeight)
{
    // The file is opened by its bytes, so names that are not valid UTF-8 load too.
    UniqueFd fd = OpenRegularFile(path);
    if (!fd)
        return QImage();
    QFile file;
    // The descriptor stays with fd, which is declared first and therefore outlives the QFile that
    // borrows it.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return QImage();
    return ReadFrom(file, formatHint, fitWidth, fitHeight);
}

uchar Clamp255(long value)
{
    return static_cast<uchar>(std::clamp<long>(value, 0, 255));
}

}  // namespace

QzImage::QzImage(const QImage& image) : m_image(ToRgb32(image)) {}

QzImage QzImage::Black(int width, int height)
{
    QzImage result;
    if (width <= 0 || height <= 0)
        return result;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return result;
    // A new QImage starts with uninitialised pixels, so it has to be filled. The top byte is the
    // opaque alpha that Format_RGB32 expects.
    image.fill(0xff000000u);
    result.m_image = std::move(image);
    return result;
}

bool QzImage::Load(const std::string& path, const char* formatHint)
{
    m_image = ToRgb32(ReadFile(path, formatHint, 0, 0));
    return IsValid();
}

bool QzImage::LoadFitted(const std::string& path, int width, int height)
{
    m_image = ToRgb32(ReadFile(path, nullptr, width, height));
    return IsValid();
}

bool QzImage::LoadFromBytes(const std::string& bytes, const char* formatHint)
{
    // fromRawData does not copy, so bytes must stay unchanged until decoding ends, which happens
    // before this method returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        m_image = QImage();
        return false;
    }
    m_image = ToRgb32(ReadFrom(buffer, formatHint, 0, 0));
    return IsValid();
}

QzImage QzImage::Crop(int left, int top, int right, int bottom) const
{
    // Limits the edges first, so a rectangle reaching outside shrinks: (-5, 0, 10, 10) on an 8 × 8
    // picture copies all 8 × 8 pixels. One lying wholly outside ends with right <= left or bottom
    // <= top.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, GetWidth());
    bottom = std::min(bottom, GetHeight());
    if (!IsValid() || right <= left || bottom <= top)
        return QzImage();
    QzImage result;
    result.m_image = m_image.copy(left, top, right - left, bottom - top);
    return result;
}

void QzImage::Light(int brightness, int contrast)
{
    if (!IsValid())
        return;
    // The result depends only on the channel value, so 256 entries replace the arithmetic per
    // pixel. With brightness 10 and contrast 50, v = 100 gives -28 * 1.5 + 128 + 10 = 96. Contrast
    // -100 makes every entry 128 + brightness, limited to 0-255.
    std::array<uchar, 256> table{};
    const double factor = 1.0 + contrast / 100.0;
    for (int v = 0; v < 256; ++v)
        table[static_cast<size_t>(v)] = Clamp255(std::lround((v - 128) * factor + 128 + brightness));
    for (int y = 0; y < m_image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < m_image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(table[static_cast<size_t>(qRed(p))], table[static_cast<size_t>(qGreen(p))],
                           table[static_cast<size_t>(qBlue(p))]);
        }
    }
}

bool QzImage::Resample(int width, int height)
{
    if (!IsValid() || width <= 0 || height <= 0)
        return false;
    if (width == GetWidth() && height == GetHeight())
        return true;
    // The result needs its own picture because source rows are still read while target rows are
    // written.
    QzImage target = Black(width, height);
    if (!target.IsValid())
        return false;

    // Each target pixel's centre is mapped into the source and the four source
    // pixels around it are weighted by distance.
    struct Tap {
        // The two neighbouring source indexes and the weight of the second; the first weighs 1 -
        // w1.
        int i0, i1;
        double w1;
    };
    auto taps = [](int from, int to) {
        std::vector<Tap> result(static_cast<size_t>(to));
        const double scale = static_cast<double>(from) / to;
        for (int d = 0; d < to; ++d) {
            // Shrinking 4 pixels to 2 puts the centres at 0.5 and 2.5, which blends pixels 0 and
            // 1, then 2 and 3. When enlarging, the outer centres fall beyond the edge (2 to 4
            // starts at -0.25) and are held at the border pixel.
            const double s = std::clamp((d + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
            const int i0 = static_cast<int>(s);
            // At the last source pixel i1 equals i0, which keeps the row access in range.
            result[static_cast<size_t>(d)] = {i0, std::min(i0 + 1, from - 1), s - i0};
        }
        return result;
    };
    const std::vector<Tap> xs = taps(GetWidth(), width);
    const std::vector<Tap> ys = taps(GetHeight(), height);
    auto mix = [](QRgb a, QRgb b, double w) {
        auto ch = [w](int ca, int cb) { return static_cast<int>(std::lround(ca + (cb - ca) * w)); };
        return qRgb(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)));
    };
    for (int y = 0; y < height; ++y) {
        const Tap& ty = ys[static_cast<size_t>(y)];
        // Unlike scanLine, constScanLine does not make a private copy when the pixels are shared
        // with another QImage.
        const auto* row0 = reinterpret_cast<const QRgb*>(m_image.constScanLine(ty.i0));
        const auto* row1 = reinterpret_cast<const QRgb*>(m_image.constScanLine(ty.i1));
        auto* out = reinterpret_cast<QRgb*>(target.m_image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const Tap& tx = xs[static_cast<size_t>(x)];
            const QRgb top = mix(row0[tx.i0], row0[tx.i1], tx.w1);
            const QRgb bottom = mix(row1[tx.i0], row1[tx.i1], tx.w1);
            out[x] = mix(top, bottom, ty.w1);
        }
    }
    m_image = std::move(target.m_image);
    return true;
}

bool QzImage::Thumbnail(int width, int height)
{
    if (!IsValid() || width <= 0 || height <= 0)
        return false;
    const double scale = std::min(static_cast<double>(width) / GetWidth(),
                                  static_cast<double>(height) / GetHeight());
    // Smaller pictures are enlarged as well. The limits keep at least one pixel and stop rounding
    // from passing the cell: 4000 × 3000 in 160 × 160 becomes 160 × 120 and is drawn 20 rows down.
    const int w = std::clamp(static_cast<int>(std::lround(GetWidth() * scale)), 1, width);
    const int h = std::clamp(static_cast<int>(std::lround(GetHeight() * scale)), 1, height);
    QzImage canvas = Black(width, height);
    if (!canvas.IsValid())
        return false;
    // The constructor brings the scaled image back to Format_RGB32, since scaling may return
    // another format.
    QzImage fitted(m_image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!fitted.IsValid())
        return false;
    fitted.DrawInto(canvas, (width - w) / 2, (height - h) / 2);
    m_image = std::move(canvas.m_image);
    return true;
}

bool QzImage::IsGrayScale() const
{
    return IsValid() && m_image.isGrayscale();
}

void QzImage::DrawInto(QzImage& target, int x, int y) const
{
    if (!IsValid() || !target.IsValid())
        return;
    // The visible part in target coordinates. Subtracting x and y gives the source position: with
    // x = -3, left is 0 and copying starts at source column 3.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + GetWidth(), target.GetWidth());
    const int bottom = std::min(y + GetHeight(), target.GetHeight());
    if (right <= left || bottom <= top)
        return;
    const auto bytes = static_cast<size_t>(right - left) * sizeof(QRgb);
    for (int ty = top; ty < bottom; ++ty) {
        const auto* from = reinterpret_cast<const QRgb*>(m_image.constScanLine(ty - y)) + (left - x);
        auto* to = reinterpret_cast<QRgb*>(target.m_image.scanLine(ty)) + left;
        std::memcpy(to, from, bytes);
    }
}

bool QzImage::EncodeJpeg(int quality, std::string& out) const
{
    if (!IsValid())
        return false;
    // The pixel format handed to the writer decides how many channels the JPEG gets.
    const QImage image = IsGrayScale() ? m_image.convertToFormat(QImage::Format_Grayscale8)
                                       : m_image.convertToFormat(QImage::Format_RGB888);
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&buffer, "jpeg");
    // Qt takes -1 as a request for its default quality; the clamp turns it into 0.
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image))
        return false;
    // Reached only after a complete write, so out keeps its old content on failure.
    out.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}
