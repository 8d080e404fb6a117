// BMP (format 51), JPEG (52, JFIF or Exif) and GIF (53) pictures: one fixed
// line per picture with its size and depth, without templates. Called by the
// dispatch of GetFileInfo; the describers are open to the tests.
#pragma once

#include "probe/ProbeInfo.h"
#include "probe/ValueDecoding.h"

#include <string>

// The line of a BMP from the first 100 bytes of the file; empty when the info
// header is of a size whose fields differ.
std::string DescribeBmp(ByteView header);
// The lines of a JFIF and an Exif picture from the file's first 5,120 bytes.
std::string DescribeJfif(ByteView head);
std::string DescribeExif(ByteView head);

void ProbeBmp(ProbeInfo& info);
void ProbeJpeg(ProbeInfo& info);
void ProbeGif(ProbeInfo& info);
