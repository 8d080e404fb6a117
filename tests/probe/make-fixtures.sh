#!/usr/bin/env bash
# Makes the real media fixtures of the probe tests with ffmpeg: one short file
# per container and codec family the probe detects. Usage: make-fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
audio=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1")
video=(-f lavfi -i "testsrc=size=160x120:rate=25:duration=1")

ff "${audio[@]}" -c:a libmp3lame -b:a 64k -metadata title=Probe -id3v2_version 3 -write_id3v1 1 mp3-id3.mp3
ff "${audio[@]}" -c:a mp2 -b:a 128k -f mp2 layer2.mp2
ff "${audio[@]}" -c:a pcm_s16le wave.wav
ff "${audio[@]}" -c:a pcm_s16be aiff.aiff
ff "${audio[@]}" -c:a flac flac.flac
ff "${audio[@]}" -c:a libvorbis -q:a 2 vorbis.ogg
ff "${audio[@]}" -c:a flac -f ogg oggflac.oga
ff "${audio[@]}" -ar 16000 -c:a libspeex -f ogg speex.spx
ff "${audio[@]}" -ar 48000 -c:a libopus -b:a 32k -f ogg opus.opus
ff "${audio[@]}" -c:a aac -b:a 64k -f adts adts.aac
ff "${audio[@]}" -c:a aac -b:a 64k audio.m4a
ff "${audio[@]}" -c:a ac3 -b:a 96k ac3.ac3
ff "${audio[@]}" -ar 48000 -c:a dca -strict -2 -f dts dts.dts
ff "${audio[@]}" -c:a pcm_mulaw -f au au.au
ff "${audio[@]}" -c:a wavpack wavpack.wv
ff "${audio[@]}" -c:a tta tta.tta
ff "${audio[@]}" -c:a wmav2 -b:a 64k audio.wma
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a aac -b:a 64k -shortest video.mp4
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a aac -b:a 64k -shortest -f mov video.mov
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -c:a libvorbis -shortest video.mkv
ff "${video[@]}" "${audio[@]}" -c:v mpeg4 -vtag XVID -c:a libmp3lame -b:a 64k -shortest video.avi
ff "${video[@]}" "${audio[@]}" -c:v flv -c:a libmp3lame -b:a 64k -ar 44100 -shortest video.flv
ff "${video[@]}" "${audio[@]}" -c:v mpeg1video -c:a mp2 -shortest -f mpeg video.mpg
ff "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -shortest -f vob video.vob
ff "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2 -shortest -f mpegts video.ts
ff "${video[@]}" "${audio[@]}" -c:v wmv2 -c:a wmav2 -b:a 64k -shortest video.wmv
ff "${video[@]}" "${audio[@]}" -c:v libtheora -c:a libvorbis -shortest video.ogv
ff "${video[@]}" -frames:v 1 -c:v mjpeg -f image2 picture.jpg
ff "${video[@]}" -frames:v 1 -c:v bmp -f image2 picture.bmp
ff "${video[@]}" -frames:v 1 -c:v gif -f gif picture.gif
printf '#EXTM3U\r\n' > list.m3u
touch .complete
