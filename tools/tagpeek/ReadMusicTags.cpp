#include "tools/tagpeek/ReadMusicTags.h"

#include "shared/FileStatus.h"
#include "shared/TextConvert.h"
#include "shared/UniqueFd.h"

#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/tfilestream.h>

#include <id3tag.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};

struct Id3FileCloser {
    void operator()(id3_file* f) const { id3_file_close(f); }
};
using Id3File = std::unique_ptr<id3_file, Id3FileCloser>;

// Both libraries read through stdio and would block on a FIFO or read from a
// device, so the input is checked before it is opened, opened without blocking,
// and checked again on the descriptor that the libraries then get copies of.
UniqueFd OpenRegularFile(const std::string& path)
{
    if (!PathIsFile(path))
        return UniqueFd();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return UniqueFd();
    return fd;
}

// A copy of `fd` positioned at the start, for a library that takes ownership of
// the descriptor it is given (the copy shares the file offset with `fd`).
int CopyAtStart(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return -1;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// Values were C strings for the readers this tool was first written against;
// a NUL inside an item still ends its text.
std::string UpToNul(std::string text)
{
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Frames marked ISO-8859-1 often hold UTF-8 or Shift-JIS written by tools that
// ignored the marking, so the bytes are kept when they are valid UTF-8, read as
// code page 932 when every byte decodes there, and only then taken as Latin-1.
std::string DecodeLatin1Frame(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string japanese = DecodeLegacyText(bytes);
    // Code page 932 maps nothing to U+FFFD: its presence marks undecodable bytes.
    if (japanese.find("\xEF\xBF\xBD") == std::string::npos)
        return japanese;
    return Latin1ToUtf8(bytes);
}

std::string Id3TextToUtf8(const id3_ucs4_t* text, int encoding)
{
    if (!text)
        return {};
    switch (encoding) {
    case ID3_FIELD_TEXTENCODING_ISO_8859_1: {
        std::unique_ptr<id3_latin1_t, MallocFree> bytes(id3_ucs4_latin1duplicate(text));
        return bytes ? DecodeLatin1Frame(reinterpret_cast<const char*>(bytes.get())) : std::string();
    }
    case ID3_FIELD_TEXTENCODING_UTF_16:
    case ID3_FIELD_TEXTENCODING_UTF_16BE:
    case ID3_FIELD_TEXTENCODING_UTF_8: {
        std::unique_ptr<id3_utf8_t, MallocFree> utf8(id3_ucs4_utf8duplicate(text));
        if (!utf8)
            return {};
        std::string out(reinterpret_cast<const char*>(utf8.get()));
        // libid3tag passes lone surrogates and code points past U+10FFFF through
        // as it decoded them; they become U+FFFD so that the block stays UTF-8.
        return IsValidUtf8(out) ? out : WideToUtf8(Utf8ToWide(out));
    }
    default:
        return {};
    }
}

// The first string of the first frame with this identifier: field 0 holds the
// text encoding, field 1 the string list.
std::string ReadId3TextFrame(const id3_tag* tag, const char* id)
{
    const id3_frame* frame = id3_tag_findframe(tag, id, 0);
    if (!frame)
        return {};
    const id3_field* encoding = id3_frame_field(frame, 0);
    const id3_field* strings = id3_frame_field(frame, 1);
    if (!encoding || !strings)
        return {};
    return Id3TextToUtf8(id3_field_getstrings(strings, 0), id3_field_gettextencoding(encoding));
}

// The first comment, whatever its language and description: field 3 holds the
// full text that follows them.
std::string ReadId3Comment(const id3_tag* tag)
{
    const id3_frame* frame = id3_tag_findframe(tag, "COMM", 0);
    if (!frame)
        return {};
    const id3_field* encoding = id3_frame_field(frame, 0);
    const id3_field* text = id3_frame_field(frame, 3);
    if (!encoding || !text)
        return {};
    return Id3TextToUtf8(id3_field_getfullstring(text), id3_field_gettextencoding(encoding));
}

// The picture data (field 4) of the first attached picture.
std::string ReadId3Picture(const id3_tag* tag)
{
    const id3_frame* frame = id3_tag_findframe(tag, "APIC", 0);
    if (!frame)
        return {};
    const id3_field* data = id3_frame_field(frame, 4);
    if (!data)
        return {};
    id3_length_t length = 0;
    const id3_byte_t* bytes = id3_field_getbinarydata(data, &length);
    if (!bytes || length == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::optional<MusicTags> ReadId3(int fd, bool wantCover)
{
    int copy = CopyAtStart(fd);
    if (copy < 0)
        return std::nullopt;
    // On success the id3 file owns the copy; on failure it leaves it open.
    Id3File file(id3_file_fdopen(copy, ID3_FILE_MODE_READONLY));
    if (!file) {
        ::close(copy);
        return std::nullopt;
    }
    // A file without any tag still gets an empty tag from the library.
    const id3_tag* tag = id3_file_tag(file.get());
    if (!tag)
        return std::nullopt;

    MusicTags tags;
    tags.title = ReadId3TextFrame(tag, "TIT2");
    tags.artist = ReadId3TextFrame(tag, "TPE1");
    tags.album = ReadId3TextFrame(tag, "TALB");
    tags.grouping = ReadId3TextFrame(tag, "TIT1");
    tags.createTime = ReadId3TextFrame(tag, "TDRC");
    tags.writer = ReadId3TextFrame(tag, "TCOM");
    tags.genre = ReadId3TextFrame(tag, "TCON");
    tags.track = ReadId3TextFrame(tag, "TRCK");
    tags.comment = ReadId3Comment(tag);
    if (wantCover)
        tags.cover = ReadId3Picture(tag);
    return tags;
}

uint32_t Be32(std::string_view bytes, std::size_t at)
{
    if (at > bytes.size() || bytes.size() - at < 4)
        return 0;
    auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Item atoms are small; a genre never needs more than this of one.
constexpr long kItemAtomCap = 64 * 1024;

// The bytes of an item atom, header included, at most kItemAtomCap of them.
std::string ReadAtomBytes(TagLib::MP4::File& file, const TagLib::MP4::Atom& atom)
{
    if (atom.offset < 0 || atom.length < 8)
        return {};
    file.seek(atom.offset);
    TagLib::ByteVector bytes = file.readBlock(static_cast<unsigned long>(std::min(atom.length, kItemAtomCap)));
    return std::string(bytes.data(), bytes.size());
}

// The payload of the first "data" atom inside an item atom (after its size,
// name, type and locale).
std::string_view FirstDataPayload(std::string_view item)
{
    std::size_t pos = 8;
    while (item.size() >= pos + 8) {
        std::size_t size = Be32(item, pos);
        std::size_t left = item.size() - pos;
        if (size == 0 || size > left)
            size = left;  // to the end of what was read
        if (size < 8)
            return {};
        if (item.substr(pos + 4, 4) == "data")
            return size >= 16 ? item.substr(pos + 16, size - 16) : std::string_view();
        pos += size;
    }
    return {};
}

// TagLib turns a numeric "gnre" item into a genre name under "\251gen". The
// genre is taken as stored instead: the text of "\251gen" when the file has
// one, else the number in "gnre".
std::string ReadMp4Genre(TagLib::MP4::File& file)
{
    TagLib::MP4::Atoms atoms(&file);
    TagLib::MP4::Atom* list = atoms.find("moov", "udta", "meta", "ilst");
    if (!list)
        return {};
    if (TagLib::MP4::Atom* text = list->find("\251gen")) {
        std::string bytes = ReadAtomBytes(file, *text);
        std::string genre = UpToNul(std::string(FirstDataPayload(bytes)));
        return IsValidUtf8(genre) ? genre : WideToUtf8(Utf8ToWide(genre));
    }
    if (TagLib::MP4::Atom* number = list->find("gnre")) {
        std::string bytes = ReadAtomBytes(file, *number);
        std::string_view payload = FirstDataPayload(bytes);
        if (payload.size() >= 2) {
            unsigned value = static_cast<unsigned char>(payload[0]) << 8 | static_cast<unsigned char>(payload[1]);
            return std::to_string(value);
        }
    }
    return {};
}

std::string Mp4Text(const TagLib::MP4::Tag& tag, const char* key)
{
    const TagLib::String name(key, TagLib::String::Latin1);
    if (!tag.contains(name))
        return {};
    const TagLib::StringList values = tag.item(name).toStringList();
    if (values.isEmpty())
        return {};
    return UpToNul(values.front().to8Bit(true));
}

std::optional<MusicTags> ReadMp4(int fd, bool wantCover)
{
    int copy = CopyAtStart(fd);
    if (copy < 0)
        return std::nullopt;
    // Once open, the stream owns the copy.
    TagLib::FileStream stream(copy, true);
    if (!stream.isOpen()) {
        ::close(copy);
        return std::nullopt;
    }
    TagLib::MP4::File file(&stream, false);
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag)
        return std::nullopt;

    MusicTags tags;
    tags.title = Mp4Text(*tag, "\251nam");
    tags.artist = Mp4Text(*tag, "\251ART");
    tags.album = Mp4Text(*tag, "\251alb");
    tags.grouping = Mp4Text(*tag, "\251grp");
    tags.createTime = Mp4Text(*tag, "\251day");
    tags.writer = Mp4Text(*tag, "\251wrt");
    tags.comment = Mp4Text(*tag, "\251cmt");

    // Track number and count are 16-bit values; a file without them reads "0/0".
    uint16_t number = 0;
    uint16_t count = 0;
    if (tag->contains("trkn")) {
        const TagLib::MP4::Item::IntPair pair = tag->item("trkn").toIntPair();
        number = static_cast<uint16_t>(pair.first);
        count = static_cast<uint16_t>(pair.second);
    }
    tags.track = std::to_string(number) + "/" + std::to_string(count);

    if (wantCover && tag->contains("covr")) {
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        if (!covers.isEmpty()) {
            const TagLib::ByteVector data = covers.front().data();
            tags.cover.assign(data.data(), data.size());
        }
    }
    // Last: it walks the atoms again through the same file.
    tags.genre = ReadMp4Genre(file);
    return tags;
}

}  // namespace

std::optional<MusicTags> ReadMusicTags(const std::string& path, bool wantCover)
{
    UniqueFd fd = OpenRegularFile(path);
    if (!fd)
        return std::nullopt;
    if (auto tags = ReadMp4(fd.get(), wantCover))
        return tags;
    return ReadId3(fd.get(), wantCover);
}
