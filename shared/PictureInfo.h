// What a picture file says about itself without decoding its pixels: the EXIF
// block (as libexif decodes it) and the size in its header. The media fields of
// JPEG pictures are made from these. Only regular files are read.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct PictureExif {
    std::string make;      // camera make, as stored (up to its first zero byte)
    std::string model;     // camera model, likewise
    std::string dateTime;  // DateTimeOriginal, else DateTime, as stored
    int width = 0;         // PixelXDimension, 0 when absent
    int height = 0;        // PixelYDimension, 0 when absent
};

// The EXIF values of a picture file; nothing when it has no EXIF block or libexif
// decodes no entry from it. Values never come from anywhere but the file: no
// entry is made up for one the file lacks.
std::optional<PictureExif> ReadPictureExif(const std::string& path);

// Width and height from the picture's header, the type taken from the content;
// nothing when no reader recognises it.
std::optional<std::pair<int, int>> ReadPictureSize(const std::string& path);
