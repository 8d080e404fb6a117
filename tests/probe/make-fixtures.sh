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

# Containers and lossless audio: Ogg, QuickTime and MP4, FLAC, WavPack, TTA,
# RealMedia and Matroska, made by ffmpeg and the formats' own tools.
tone=(-f lavfi -i "aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=44100:d=2")
clip=(-f lavfi -i "testsrc=size=320x180:rate=25:duration=2,format=yuv420p")
small=(-f lavfi -i "testsrc=size=176x144:rate=25:duration=2,format=yuv420p")
ff "${tone[@]}" -c:a pcm_s16le cd.wav
# Ogg.
ff "${clip[@]}" "${tone[@]}" -c:v libtheora -q:v 5 -c:a libvorbis -shortest ogg-theora.ogv
ff "${tone[@]}" -c:a libvorbis -b:a 96k ogg-ffmpeg.ogg
oggenc -Q -q 3 -o ogg-oggenc.ogg cd.wav
vorbiscomment -w -t "CHAPTER01=00:00:00.000" -t "CHAPTER01NAME=One" -t "CHAPTER02=00:00:01.000" ogg-oggenc.ogg
oggenc -Q --managed -b 128 -m 128 -M 128 -o ogg-cbr.ogg cd.wav
speexenc --quiet -w cd.wav ogg-speexenc.spx
ff "${tone[@]}" -ar 16000 -ac 1 -c:a libspeex -f ogg ogg-ffspeex.spx
ff "${small[@]}" -c:v libxvid -vtag XVID -f avi ogm-xvid.avi
ff "${tone[@]}" -c:a libmp3lame -b:a 128k ogm-audio.mp3
printf '1\r\n00:00:00,000 --> 00:00:01,000\r\nOne\r\n\r\n2\r\n00:00:01,000 --> 00:00:02,000\r\nTwo\r\n' > sub-a.srt
printf '1\r\n00:00:00,500 --> 00:00:01,500\r\nEins\r\n' > sub-b.srt
ogmmerge -q -o ogm-video.ogm ogm-xvid.avi ogm-audio.mp3 sub-a.srt sub-b.srt
# QuickTime and MP4.
ff "${clip[@]}" "${tone[@]}" -c:v libx264 -profile:v high -level 4.1 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest mp4-h264.mp4
ff "${clip[@]}" "${tone[@]}" -c:v libx264 -profile:v baseline -level 3.0 -c:a aac -shortest -movflags +faststart mp4-faststart.mp4
ff "${clip[@]}" "${tone[@]}" -c:v libx264 -c:a aac -shortest -movflags frag_keyframe+empty_moov mp4-fragmented.mp4
ff "${clip[@]}" "${tone[@]}" -c:v mpeg4 -bf 2 -c:a libmp3lame -b:a 128k -shortest mp4-mpeg4-mp3.mp4
ff "${clip[@]}" -c:v mpeg4 -bf 0 mp4-mpeg4.mp4
ff "${clip[@]}" -c:v libxvid mp4-xvid.mp4
ff "${clip[@]}" "${tone[@]}" -c:v mjpeg -c:a pcm_s16be -shortest mov-mjpeg-pcm.mov
ff "${small[@]}" "${tone[@]}" -c:v h263 -ar 22050 -ac 1 -c:a aac -shortest mp4-3gp.3gp
ff "${tone[@]}" -c:a alac m4a-alac.m4a
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -c:a libvorbis -strict -2 mp4-vorbis.mp4
printf ';FFMETADATA1\ntitle=Probe\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n' > chapters.txt
ff "${clip[@]}" "${tone[@]}" -i chapters.txt -map 0:v -map 1:a -map_metadata 2 -map_chapters 2 -c:v libx264 -c:a aac -shortest mp4-chapters.mp4
# FLAC, WavPack and TTA.
for spec in 1:8 2:16 6:24 8:16; do
    ch=${spec%:*} bits=${spec#*:}
    sox -n -r 44100 -c "$ch" -b "$bits" "flac-$ch-$bits.wav" synth 1 sine 440
    flac -s -f -o "flac-$ch-$bits.flac" "flac-$ch-$bits.wav" 2>/dev/null
    rm "flac-$ch-$bits.wav"
done
flac -s -f -o flac-extras.flac cd.wav 2>/dev/null
ff "${small[@]}" -frames:v 1 cover.png
ff "${small[@]}" -frames:v 1 back.jpg
printf 'FILE "cd.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n' > cd.cue
metaflac --import-picture-from=cover.png --import-picture-from="4||||back.jpg" --import-cuesheet-from=cd.cue \
    --set-tag=CHAPTER01=00:00:00.000 --set-tag=CHAPTER02=00:00:01.000 flac-extras.flac
wavpack -q -y cd.wav -o wv-lossless.wv
wavpack -q -y -b256 -c cd.wav -o wv-hybrid.wv
cp wv-hybrid.wv wv-lonely.wv
ff "${tone[@]}" -c:a tta tta-ffmpeg.tta
# RealMedia.
ff "${small[@]}" "${tone[@]}" -c:v rv10 -ar 48000 -c:a ac3 -shortest rm-rv10-ac3.rm
ff "${small[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" -c:v rv20 -c:a real_144 -shortest rm-rv20-144.rm
# Matroska.
ff "${clip[@]}" "${tone[@]}" -c:v libx264 -c:a aac -shortest mkv-h264-aac.mkv
ff "${clip[@]}" "${tone[@]}" -c:v mpeg2video -ar 48000 -c:a ac3 -shortest mkv-mpeg2-ac3.mkv
ff "${clip[@]}" "${tone[@]}" -c:v mpeg1video -c:a libmp3lame -b:a 128k -shortest mkv-mpeg1-mp3.mkv
ff "${clip[@]}" "${tone[@]}" -c:v libtheora -c:a libvorbis -shortest mkv-theora-vorbis.mkv
ff "${clip[@]}" "${tone[@]}" -c:v mpeg4 -ar 48000 -c:a dca -strict -2 -shortest mkv-mpeg4-dts.mkv
ff "${tone[@]}" -c:a flac mka-flac.mka
ff "${tone[@]}" -c:a pcm_s16le mka-pcm.mka
ff "${tone[@]}" -c:a tta mka-tta.mka
printf ';FFMETADATA1\n' > chapters4.txt
for i in 0 1 2 3; do printf '[CHAPTER]\nTIMEBASE=1/1000\nSTART=%d\nEND=%d\ntitle=Part %d\n' $((i * 500)) $((i * 500 + 500)) $i >> chapters4.txt; done
ff "${clip[@]}" "${tone[@]}" -i sub-a.srt -i sub-b.srt -i chapters4.txt -map 0:v -map 1:a -map 2 -map 3 -map_chapters 4 \
    -c:v libx264 -c:a aac -c:s srt -shortest mkv-subtitles.mkv
eleven=()
for i in $(seq 11); do eleven+=(-map 1:a); done
ff "${clip[@]}" "${tone[@]}" -map 0:v "${eleven[@]}" -c:v libx264 -c:a libvorbis -shortest mkv-eleven.mkv
mkvmerge -q -o mkv-xvid.mkv ogm-xvid.avi
mkvmerge -q -o mkv-real.mkv rm-rv20-144.rm
mkvmerge -q -o mka-wavpack.mka wv-lossless.wv
mkvmerge -q -o mka-wavpack-hybrid.mka wv-hybrid.wv
# Three chapters, the first hidden: mkvmerge writes the hidden flag before the display.
chapter() { printf '<ChapterAtom><ChapterTimeStart>%s</ChapterTimeStart>%s<ChapterDisplay><ChapterString>%s</ChapterString></ChapterDisplay></ChapterAtom>' "$@"; }
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<Chapters><EditionEntry>'
    chapter 00:00:00.000 '<ChapterFlagHidden>1</ChapterFlagHidden>' Hidden
    chapter 00:00:00.500 '' One
    chapter 00:00:01.000 '' Two
    printf '</EditionEntry></Chapters>\n'
} > chapters-hidden.xml
mkvmerge -q -o mka-hidden-chapter.mka --chapters chapters-hidden.xml mka-flac.mka
rm -f cd.wav cover.png back.jpg cd.cue ogm-audio.mp3 chapters.txt chapters4.txt chapters-hidden.xml
touch .complete
