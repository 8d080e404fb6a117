#!/usr/bin/env bash
# Makes the fixtures of the encoder table test: the files that today's ffmpeg,
# lame and the like write in each format whose values once came out wrong.
# Usage: make-encoder-fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# The program-stream muxer warns of buffer underflows with a short preload.
ffq() { ffmpeg -nostdin -hide_banner -loglevel fatal -y "$@"; }
video=(-f lavfi -i "testsrc2=size=320x240:rate=25:duration=4")
audio=(-f lavfi -i "sine=frequency=440:duration=4")

# AAC as ffmpeg's encoder writes it: a sync extension that says no SBR.
ff "${audio[@]}" -c:a aac aac.m4a
ff "${video[@]}" "${audio[@]}" -c:v libx264 -c:a aac aac.mp4
ff "${video[@]}" "${audio[@]}" -s 176x144 -c:v h263 -ar 22050 -c:a aac aac.3gp
ff "${video[@]}" "${audio[@]}" -c:v libx264 -c:a aac aac.mkv
# QuickTime and MP4 sound descriptions.
ff "${video[@]}" "${audio[@]}" -c:v libx264 -c:a ac3 -ac 6 ac3-5.1.mp4
ff "${audio[@]}" -ar 96000 -c:a alac -sample_fmt s32p alac-96k.m4a
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a pcm_s24be pcm-s24be.mov
# MP3 without a VBR header, and VBR MP3 in AVI.
ff -f lavfi -i "sine=frequency=440:duration=8" -ac 2 -c:a pcm_s16le lame-input.wav
lame --quiet -V 2 -t lame-input.wav lame-v2-noheader.mp3
rm lame-input.wav
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=8" -f lavfi -i "sine=frequency=440:duration=8" \
    -c:v libxvid -c:a libmp3lame -q:a 4 xvid-mp3-vbr.avi
# Transport streams, and a file cut off before its analyser finds what it needs.
ff "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -f mpegts ts.ts
ff "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -f mpegts -mpegts_m2ts_mode 1 ts.m2ts
head -c 4096 aac.mp4 > cut-before-moov.mp4
# WAVE_FORMAT_EXTENSIBLE.
ff "${audio[@]}" -c:a pcm_f32le float.wav
ff "${audio[@]}" -ac 6 -c:a pcm_s24le s24-5.1.wav
ff "${video[@]}" "${audio[@]}" -c:v libxvid -ac 6 -c:a ac3 ac3-5.1.avi
# MPEG-2 at 1080p, 29.97 frames per second.
ffq -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001:duration=2" "${audio[@]}" -c:v mpeg2video -c:a mp2 -shortest \
    -f vob mpeg2-1080p.mpg
touch .complete
