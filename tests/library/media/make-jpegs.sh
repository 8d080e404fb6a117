#!/bin/sh
# Makes the committed JPEG fixtures of the media-field tests (run once by hand;
# the files are committed so that the tests do not depend on these tools' versions).
set -eu
cd "$(dirname "$0")"
ffmpeg -v error -y -f lavfi -i "testsrc=size=64x48:rate=1" -frames:v 1 plain.jpg
cp plain.jpg exif.jpg
exiftool -q -overwrite_original -Make=QZCam -Model=" Model 7" "-DateTimeOriginal=2009:10:11 12:13:14" exif.jpg
cp plain.jpg exif-size.jpg
exiftool -q -overwrite_original "-ModifyDate=2001:02:03 04:05:06" -ExifImageWidth=1600 -ExifImageHeight=1200 exif-size.jpg
