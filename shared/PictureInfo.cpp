/*
 * Reads a picture's EXIF details and its pixel size, each as an optional that is empty when
 * nothing usable is found. Both readers turn away paths that PathIsFile refuses before a library
 * gets them. For EXIF, libexif's loader extracts the raw block, a separate ExifData parses it, and
 * small helpers copy single entries into plain strings and numbers. The size comes from Qt instead
 * and does not depend on EXIF.
 */
#include "shared/PictureInfo.h"

#include "shared/FileStatus.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <QImageReader>
#include <QString>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace {

// These deleters drop the reference held, so every early return below releases its libexif
// objects.
struct ExifLoaderDeleter {
    void operator()(ExifLoader* loader) const { exif_loader_unref(loader); }
};
struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifLoaderPtr = std::unique_ptr<ExifLoader, ExifLoaderDeleter>;
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// An ASCII entry's bytes up to its first zero byte; empty when absent.
std::string AsciiEntry(ExifContent* content, ExifTag tag)
{
    ExifEntry* entry = content != nullptr ? exif_content_get_entry(content, tag) : nullptr;
    if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_ASCII)
        return {};
    // The entry's size bounds the view, since the data may lack a zero byte; find then gives npos
    // and the whole entry is taken.
    const std::string_view bytes(reinterpret_cast<const char*>(entry->data), entry->size);
    return std::string(bytes.substr(0, bytes.find('\0')));
}

// A SHORT or LONG entry's first value; 0 when absent or of another kind.
int NumberEntry(ExifContent* content, ExifTag tag, ExifByteOrder order)
{
    ExifEntry* entry = content != nullptr ? exif_content_get_entry(content, tag) : nullptr;
    if (entry == nullptr || entry->data == nullptr || entry->components < 1)
        return 0;
    // The size is checked besides the component count, so that no value is read past the entry's
    // data. The byte order decides its meaning: bytes 01 00 are 256 in big-endian and 1 in
    // little-endian.
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
        return exif_get_short(entry->data, order);
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
        const ExifLong value = exif_get_long(entry->data, order);
        // A LONG is unsigned; one above the int range counts as absent rather than turning
        // negative.
        return value <= 0x7FFFFFFF ? static_cast<int>(value) : 0;
    }
    return 0;
}

// Tells a block that yielded no entries from one that merely lacks the wanted ones, which still
// gives a result with empty fields.
bool HasEntries(const ExifData* data)
{
    for (ExifContent* content : data->ifd) {
        if (content != nullptr && content->count > 0)
            return true;
    }
    return false;
}

}  // namespace

std::optional<PictureExif> ReadPictureExif(const std::string& path)
{
    if (!PathIsFile(path))
        return std::nullopt;
    ExifLoaderPtr loader(exif_loader_new());
    if (!loader)
        return std::nullopt;
    exif_loader_write_file(loader.get(), path.c_str());
    const unsigned char* buffer = nullptr;
    unsigned int size = 0;
    // The buffer stays the loader's, so the loader must live until the data is parsed.
    exif_loader_get_buf(loader.get(), &buffer, &size);
    if (buffer == nullptr || size == 0)
        return std::nullopt;
    // Created empty, because the option has to be changed before loading applies it.
    ExifDataPtr data(exif_data_new());
    if (!data)
        return std::nullopt;
    // libexif's option to follow the EXIF standard would add the mandatory
    // entries a file lacks, with made-up values (the current time as its date).
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), buffer, size);
    if (!HasEntries(data.get()))
        return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
    ExifContent* exif = data->ifd[EXIF_IFD_EXIF];
    PictureExif values;
    values.make = AsciiEntry(ifd0, EXIF_TAG_MAKE);
    values.model = AsciiEntry(ifd0, EXIF_TAG_MODEL);
    values.dateTime = AsciiEntry(exif, EXIF_TAG_DATE_TIME_ORIGINAL);
    // The time the picture was taken is preferred; the general date stands in when it is missing.
    if (values.dateTime.empty())
        values.dateTime = AsciiEntry(ifd0, EXIF_TAG_DATE_TIME);
    values.width = NumberEntry(exif, EXIF_TAG_PIXEL_X_DIMENSION, order);
    values.height = NumberEntry(exif, EXIF_TAG_PIXEL_Y_DIMENSION, order);
    return values;
}

std::optional<std::pair<int, int>> ReadPictureSize(const std::string& path)
{
    if (!PathIsFile(path))
        return std::nullopt;
    QImageReader reader(QString::fromStdString(path));
    // Qt gets the size without decoding the pixels; a format that cannot tell it gives an invalid
    // size.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return std::make_pair(size.width(), size.height());
}
