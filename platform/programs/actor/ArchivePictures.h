// The picture entries of an archive for actor: listing them in natural name
// order, choosing which go into which cell, and copying the chosen ones out
// byte for byte. Entry names are only ever compared, never used as paths.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct ArchivePicture {
    std::string name;  // as stored in the archive
    long ordinal = 0;  // position among all entries of the archive
};

// Largest entry copied out; bigger ones are skipped.
constexpr int64_t kMaxPictureBytes = 64 * 1024 * 1024;

// True when the first name sorts before the second, digit runs compared by
// their value ("p2" before "p10").
bool NaturalLess(const std::string& a, const std::string& b);

// The regular entries named .jpg, .jpeg, .png, .bmp or .gif (case ignored) that
// are not links, not encrypted and not known to exceed the size limit, in
// natural name order. False when the archive cannot be read to its end.
bool ListPictures(const std::string& archivePath, std::vector<ArchivePicture>& out);

// For `cells` cells out of the listed pictures: with at least as many pictures
// as cells, cell i gets picture i × count / cells, or with `random` distinct
// pictures at random kept in order; with fewer, every picture in order. The
// result holds indexes into the list, one per filled cell.
std::vector<size_t> ChoosePictures(size_t count, int cells, bool random, std::mt19937& generator);

// Copies the entry at each chosen ordinal to its target path; each target is
// written beside itself and renamed into place. Returns how many were written.
int ExtractPictures(const std::string& archivePath, const std::vector<long>& ordinals,
                    const std::vector<std::string>& targets);
