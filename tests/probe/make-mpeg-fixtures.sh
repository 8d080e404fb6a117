#!/usr/bin/env bash
# Makes the real media fixtures of the MPEG audio, AAC, AC-3, DTS, RIFF, AIFF
# and MPEG system stream tests with ffmpeg, lame and sox.
# Usage: make-mpeg-fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# The program-stream muxers warn of buffer underflows with a short preload.
ffq() { ffmpeg -nostdin -hide_banner -loglevel fatal -y "$@"; }
tone() { echo "sine=frequency=${3:-440}:sample_rate=$1:duration=$2"; }
mono=(-f lavfi -i "$(tone 44100 6)")
stereo=(-f lavfi -i "aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=44100:d=6")
video=(-f lavfi -i "testsrc=size=176x144:rate=25:duration=6")
layout() { echo "aformat=channel_layouts=$1"; }

# MPEG audio: lame's own files and ffmpeg's.
ff "${stereo[@]}" -c:a pcm_s16le stereo.wav
ff -f lavfi -i "aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=44100:d=10.5" -c:a pcm_s16le long.wav
lame --quiet -b 128 stereo.wav lame-cbr.mp3
lame --quiet -V4 long.wav lame-v4.mp3
lame --quiet --abr 96 stereo.wav lame-abr.mp3
lame --quiet -m m -b 64 stereo.wav lame-mono.mp3
lame --quiet --resample 22.05 -b 64 stereo.wav lame-22k.mp3
lame --quiet --resample 8 -b 16 stereo.wav lame-8k.mp3
ff "${stereo[@]}" -c:a libmp3lame -b:a 128k -metadata title=Probe -id3v2_version 3 -write_id3v1 1 ffmpeg-id3.mp3
ff "${stereo[@]}" -c:a libtwolame -mode joint_stereo -b:a 192k -f mp2 joint.mp2
ff "${stereo[@]}" -ar 48000 -c:a mp2 -b:a 256k -f mp2 layer2-48k.mp2

# AAC in ADTS.
ff -f lavfi -i "$(tone 96000 6)" -c:a aac -b:a 128k -f adts adts-96k.aac
ff "${stereo[@]}" -c:a aac -b:a 128k -f adts adts-stereo.aac
ff -f lavfi -i "$(tone 8000 6)" -c:a aac -b:a 24k -f adts adts-8k.aac
for l in mono 3.0 4.0 5.0 5.1 7.1; do
    ff "${mono[@]}" -af "$(layout "$l")" -c:a aac -f adts "adts-$l.aac"
done
ff "${mono[@]}" -c:a aac -profile:a aac_main -f adts adts-main.aac
ff "${mono[@]}" -c:a aac -profile:a aac_ltp -strict -2 -f adts adts-ltp.aac

# AC-3, E-AC-3 and DTS.
for l in mono stereo 3.0 3.0\(back\) 4.0 quad 5.0 5.1 2.1; do
    ff "${mono[@]}" -af "$(layout "$l")" -ar 48000 -c:a ac3 "ac3-$l.ac3"
done
ff "${stereo[@]}" -c:a ac3 -dsur_mode on ac3-dsur.ac3
ff "${stereo[@]}" -c:a ac3 -audio_service_type ka ac3-karaoke.ac3
ff "${stereo[@]}" -ar 32000 -c:a ac3 ac3-32k.ac3
ff "${stereo[@]}" -c:a eac3 eac3.eac3
ff "${stereo[@]}" -ar 48000 -c:a dca -strict -2 -f dts dts-stereo.dts
ff "${mono[@]}" -af "$(layout "5.1(side)")" -ar 48000 -c:a dca -strict -2 -f dts dts-5.1.dts
ff "${stereo[@]}" -c:a dca -strict -2 -f dts dts-44k.dts

# AVI.
ff "${video[@]}" "${stereo[@]}" -c:v mpeg4 -c:a libmp3lame -b:a 128k -shortest avi-mpeg4-mp3.avi
ff "${video[@]}" "${stereo[@]}" -c:v msmpeg4v3 -c:a pcm_s16le -shortest avi-msmpeg4-pcm.avi
ff "${video[@]}" "${stereo[@]}" -ar 48000 -c:v mjpeg -c:a ac3 -shortest avi-mjpeg-ac3.avi
ff -f lavfi -i "testsrc=size=64x48:rate=10:duration=6" "${mono[@]}" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -shortest avi-raw-pcm.avi
ff "${video[@]}" "${stereo[@]}" -map 1:a -map 0:v -ar 48000 -c:a dca -strict -2 -c:v libxvid -vtag XVID -shortest avi-xvid-dts.avi
ff -f lavfi -i "testsrc=size=720x480:rate=30000/1001:duration=3" "${stereo[@]}" -ar 48000 -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -shortest avi-dv.avi
ff "${stereo[@]}" -c:a libmp3lame -b:a 128k avi-audio-mp3.avi
ff "${video[@]}" "${stereo[@]}" -map 0:v -map 1:a -map 1:a -c:v mpeg4 -c:a:0 libmp3lame -b:a:0 128k -c:a:1 pcm_s16le \
    -shortest avi-two-audio.avi

# WAVE, AIFF and AIFC.
ff "${stereo[@]}" -c:a pcm_s16le wav-s16.wav
ff "${stereo[@]}" -c:a pcm_s24le wav-s24.wav
ff "${stereo[@]}" -c:a pcm_f32le wav-f32.wav
ff "${stereo[@]}" -c:a adpcm_ms wav-adpcm.wav
ff "${stereo[@]}" -c:a libmp3lame -b:a 128k wav-mp3.wav
ff "${stereo[@]}" -ar 48000 -c:a ac3 wav-ac3.wav
ff "${stereo[@]}" -ar 48000 -c:a dca -strict -2 wav-dts.wav
ff "${stereo[@]}" -c:a pcm_s16le -write_bext 1 wav-bext.wav
ff "${stereo[@]}" -c:a pcm_s16le -metadata title=Probe -metadata artist=Quazel wav-info.wav
ff "${stereo[@]}" -c:a pcm_s16be aiff.aiff
ff "${stereo[@]}" -c:a pcm_f32be -f aiff aifc.aifc
sox -n -r 22050 -c 2 -b 16 sox.aiff synth 6 sine 440
sox -n -r 22050 -c 1 -b 16 sox.wav synth 6 sine 440

# MPEG program streams, long enough that the pack clocks' span is within 1 %
# of the streams' length.
stereo=(-f lavfi -i "aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=44100:d=15")
video=(-f lavfi -i "testsrc=size=176x144:rate=25:duration=15")
ffq "${video[@]}" "${stereo[@]}" -c:v mpeg1video -b:v 800k -maxrate 800k -bufsize 320k -c:a mp2 -b:a 192k -shortest -muxpreload 0.05 -f mpeg ps-mpeg1.mpg
ffq "${video[@]}" "${stereo[@]}" -map 0:v -map 1:a -map 1:a -c:v mpeg1video -b:v 800k -c:a mp2 -b:a 128k -shortest -muxpreload 0.05 -f mpeg ps-two-audio.mpg
ffq "${video[@]}" "${stereo[@]}" -c:v mpeg1video -q:v 4 -c:a mp2 -shortest -muxpreload 0.05 -f mpeg ps-vbr.mpg
ffq -f lavfi -i "testsrc=size=352x240:rate=30000/1001:duration=15" "${stereo[@]}" -c:v mpeg1video -b:v 1150k -maxrate 1150k -minrate 1150k -bufsize 320k -c:a mp2 -b:a 224k -shortest -muxpreload 0.05 -f vcd ps-vcd.mpg
dvd() { ffq -f lavfi -i "testsrc=size=352x240:rate=30000/1001:duration=15" "${stereo[@]}" -map 0:v -muxpreload 0.05 "$@"; }
dvd -map 1:a -c:v mpeg2video -b:v 500k -aspect 4:3 -ar 48000 -c:a mp2 -shortest -f dvd dvd-mp2.vob
dvd -map 1:a -c:v mpeg2video -b:v 500k -ar 48000 -c:a ac3 -shortest -f dvd dvd-ac3.vob
dvd -map 1:a -c:v mpeg2video -b:v 500k -ar 48000 -c:a dca -strict -2 -shortest -f dvd dvd-dts.vob
dvd -map 1:a -c:v mpeg2video -b:v 500k -ar 48000 -c:a pcm_dvd -shortest -f dvd dvd-lpcm.vob
dvd -map 1:a -map 1:a -c:v mpeg2video -b:v 500k -ar 48000 -c:a:0 ac3 -c:a:1 dca -strict -2 -shortest -f dvd dvd-ac3-dts.vob
dvd -map 1:a -map 1:a -map 1:a -map 1:a -c:v mpeg2video -b:v 500k -ar 48000 -c:a:0 mp2 -c:a:1 ac3 -c:a:2 dca -c:a:3 pcm_dvd \
    -strict -2 -shortest -f dvd dvd-all.vob

# MPEG transport streams.
stereo=(-f lavfi -i "aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=44100:d=6")
video=(-f lavfi -i "testsrc=size=176x144:rate=25:duration=6")
ff "${video[@]}" "${stereo[@]}" -c:v mpeg2video -aspect 16:9 -c:a mp2 -b:a 192k -shortest -f mpegts ts-mp2.ts
ff "${video[@]}" "${stereo[@]}" -c:v mpeg2video -c:a aac -b:a 128k -shortest -f mpegts ts-aac.ts
ff "${video[@]}" "${stereo[@]}" -c:v mpeg2video -c:a mp2 -b:a 192k -shortest -f mpegts -mpegts_m2ts_mode 1 ts-m2ts.m2ts
eleven=()
for i in $(seq 11); do eleven+=(-map 1:a); done
ff "${video[@]}" "${stereo[@]}" -map 0:v "${eleven[@]}" -c:v mpeg2video -c:a mp2 -b:a 64k -shortest -f mpegts ts-eleven.ts

rm -f stereo.wav long.wav
touch .complete
