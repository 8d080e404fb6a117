/*
 * Reads an archive in two separate passes over its entry headers. ListPictures numbers every entry
 * from 0, keeps the ones that pass IsCandidate and sorts them by name; ChoosePictures then picks
 * indexes into that sorted list, and ExtractPictures opens the archive afresh and finds the
 * entries by their numbers. The caller turns indexes into ordinals in between. Both passes must
 * count the entries they skip too, or the wrong picture is copied. Each open archive is freed by
 * its ArchivePtr on every return.
 */
#include "platform/programs/actor/ArchivePictures.h"

#include "shared/FileStatus.h"
#include "shared/FileWrite.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

namespace {

struct ArchiveFreer {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFreer>;

// Unlike std::isdigit, this takes negative char values, which the bytes of UTF-8 names can have.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char AsciiLowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasPictureExtension(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.jpg/readme" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLowerChar);
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "bmp" || ext == "gif";
}

// Opens a regular file as an archive of any kind libarchive knows.
ArchivePtr OpenArchive(const std::string& path)
{
    if (!PathIsFile(path))
        return nullptr;
    ArchivePtr a(archive_read_new());
    if (!a)
        return nullptr;
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    return a;
}

// Only plain files, no links of either kind, nothing encrypted.
bool IsCandidate(archive_entry* entry)
{
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr || archive_entry_is_encrypted(entry))
        return false;
    // An entry may not state its size; CopyEntry then enforces the limit on the bytes it reads.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxPictureBytes)
        return false;
    const char* name = archive_entry_pathname(entry);
    return name != nullptr && HasPictureExtension(name);
}

// Copies the current entry's data to `target` through a temporary file beside
// it; nothing is left behind when the data cannot be read whole.
bool CopyEntry(archive* a, const std::string& target)
{
    return WriteFileAtomically(target, [a](int fd) {
        int64_t total = 0;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
            // An entry without data counts as a failure, so no empty picture file is made.
            if (n == 0)
                return total > 0;
            total += n;
            // The check on n comes before its cast to size_t, where a negative error code would
            // become a huge length.
            if (n < 0 || total > kMaxPictureBytes || !WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n))))
                return false;
        }
    });
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Compared as numbers of any length: without leading zeros, the
            // shorter run is smaller, runs of one length compare digit by digit.
            size_t si = i, sj = j;
            // The last digit stays, so "000" counts as 0 and not as an empty run.
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            const int order = a.compare(si, ei - si, b, sj, ej - sj);
            if (order != 0)
                return order < 0;
            i = ei;
            j = ej;
            continue;
        }
        // Compared unsigned, bytes of 0x80 and above sort after ASCII whether or not char is
        // signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // A name that is the start of the other sorts first; "p07" and "p7" both end here with nothing
    // left and count as equal.
    return a.size() - i < b.size() - j;
}

bool ListPictures(const std::string& archivePath, std::vector<ArchivePicture>& out)
{
    out.clear();
    ArchivePtr a = OpenArchive(archivePath);
    if (!a)
        return false;
    archive_entry* entry = nullptr;
    for (long ordinal = 0;; ++ordinal) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            return false;  // a damaged archive gives no pictures at all
        if (IsCandidate(entry))
            out.push_back({archive_entry_pathname(entry), ordinal});
    }
    // Stable, so names that compare equal stay in archive order.
    std::stable_sort(out.begin(), out.end(),
                     [](const ArchivePicture& x, const ArchivePicture& y) { return NaturalLess(x.name, y.name); });
    return true;
}

std::vector<size_t> ChoosePictures(size_t count, int cells, bool random, std::mt19937& generator)
{
    std::vector<size_t> chosen;
    const auto n = static_cast<size_t>(std::max(cells, 0));
    if (count < n) {
        chosen.resize(count);
        std::iota(chosen.begin(), chosen.end(), size_t{0});
    } else if (random) {
        std::vector<size_t> all(count);
        std::iota(all.begin(), all.end(), size_t{0});
        // Selection sampling keeps the chosen pictures in their order.
        std::sample(all.begin(), all.end(), std::back_inserter(chosen), n, generator);
    } else {
        // With 10 pictures and 4 cells this gives 0, 2, 5 and 7; as count is at least n here, no
        // index comes twice.
        for (size_t i = 0; i < n; ++i)
            chosen.push_back(i * count / n);
    }
    return chosen;
}

int ExtractPictures(const std::string& archivePath, const std::vector<long>& ordinals,
                    const std::vector<std::string>& targets)
{
    // Keyed by ordinal because the archive is read front to back, whatever order the cells are in.
    std::map<long, const std::string*> wanted;
    for (size_t i = 0; i < ordinals.size() && i < targets.size(); ++i)
        wanted[ordinals[i]] = &targets[i];
    ArchivePtr a = OpenArchive(archivePath);
    if (!a)
        return 0;
    int written = 0;
    archive_entry* entry = nullptr;
    // Ends once every wanted entry has been met, so the rest of the archive is not read.
    for (long ordinal = 0; !wanted.empty(); ++ordinal) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF || r < ARCHIVE_WARN)
            break;
        const auto it = wanted.find(ordinal);
        if (it == wanted.end())
            continue;
        // The entry is checked again: the archive may have changed between the passes.
        if (IsCandidate(entry) && CopyEntry(a.get(), *it->second))
            ++written;
        // Dropped even when the copy failed: each entry is tried once.
        wanted.erase(it);
    }
    return written;
}
