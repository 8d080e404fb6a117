#!/usr/bin/env bash
# Rebuilds the seed corpus of the SWF fuzz target in corpus/: the hand-built
# test files (every bitmap kind, morph shapes, buttons, fonts and text,
# embedded video, sound tags, filters, blend modes, visibility, timeline
# actions), a file of JPEG and PNG pictures, small
# ffmpeg-made movies of JPEG pictures and of embedded video (their counts
# set, and compressed), and cut and bit-flipped copies of some of them. Other files there (inputs that
# once failed) are kept. Run by hand; the corpus is committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 ../make-swf-fixtures.py "$work/hand"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=48x32:r=5 -t 0.6 -c:v mjpeg -q:v 20 "$work/ffmpeg.swf"
python3 ../make-swf-fixtures.py patch "$work/ffmpeg.swf" "$work/ffmpeg-fws.swf" "$work/ffmpeg-cws.swf"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=48x32:r=5 -t 3 -c:v flv1 -g 6 "$work/flv1.swf"
python3 ../make-swf-fixtures.py patch "$work/flv1.swf" "$work/flv1-fws.swf" "$work/flv1-cws.swf"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=16x16 -frames:v 1 -pix_fmt yuvj420p "$work/p.jpg"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=16x16 -frames:v 1 -pix_fmt rgb24 "$work/p.png"
python3 ../make-swf-fixtures.py pictures "$work/p.jpg" "$work/p.png" "$work/hand/pictures.swf"
mkdir -p corpus
for f in "$work"/hand/*.swf; do
    name=$(basename "$f" .swf)
    [ "$name" = cws-100k ] && continue  # large; cut copies of it stand in
    cp "$f" "corpus/$name"
done
cp "$work/ffmpeg-fws.swf" corpus/ffmpeg-fws
cp "$work/ffmpeg-cws.swf" corpus/ffmpeg-cws
cp "$work/flv1-fws.swf" corpus/flv1-fws
cp "$work/flv1-cws.swf" corpus/flv1-cws
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(28)
sources = {"pictures": f"{work}/hand/pictures.swf", "sprite": f"{work}/hand/sprite.swf", "clip": f"{work}/hand/clip.swf",
           "bitmap": f"{work}/hand/bitmap.swf", "gradients": f"{work}/hand/gradients.swf",
           "ffmpeg-fws": f"{work}/ffmpeg-fws.swf", "ffmpeg-cws": f"{work}/ffmpeg-cws.swf",
           "cws-100k": f"{work}/hand/cws-100k.swf",
           # Each tag the renderer learnt later: cut and flipped in its own files.
           "lossless15": f"{work}/hand/lossless15.swf", "gif": f"{work}/hand/gif.swf",
           "jpeg4": f"{work}/hand/jpeg4.swf", "line-gradient": f"{work}/hand/line-gradient.swf",
           "nine-slice": f"{work}/hand/nine-slice.swf", "morph": f"{work}/hand/morph.swf",
           "buttons": f"{work}/hand/buttons.swf", "text": f"{work}/hand/text.swf",
           "edit-text": f"{work}/hand/edit-text.swf", "video": f"{work}/hand/video.swf",
           "video-damaged": f"{work}/hand/video-damaged.swf", "sound": f"{work}/hand/sound.swf",
           "flv1-fws": f"{work}/flv1-fws.swf", "flv1-cws": f"{work}/flv1-cws.swf",
           "device-text": f"{work}/hand/device-text.swf",
           # Filters, blend modes, visibility and timeline actions.
           "blend": f"{work}/hand/blend.swf", "layers": f"{work}/hand/layers.swf",
           "visible": f"{work}/hand/visible.swf", "filters": f"{work}/hand/filters.swf",
           "hostile-filters": f"{work}/hand/hostile-filters.swf", "stop": f"{work}/hand/stop.swf",
           "goto": f"{work}/hand/goto.swf", "label": f"{work}/hand/label.swf",
           "nested-goto": f"{work}/hand/nested-goto.swf", "hostile-timeline": f"{work}/hand/hostile-timeline.swf"}
for name, path in sources.items():
    data = open(path, "rb").read()
    for i, cut in enumerate(sorted(rng.sample(range(9, len(data)), 3))):
        open(f"corpus/{name}-cut{i}", "wb").write(data[:min(cut, 8192)])
    for i in range(3):
        flipped = bytearray(data[:8192])
        for _ in range(1 + i):
            at = rng.randrange(len(flipped))
            flipped[at] ^= 1 << rng.randrange(8)
        open(f"corpus/{name}-flip{i}", "wb").write(flipped)
PY
