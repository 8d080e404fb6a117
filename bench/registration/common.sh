# Shared by the registration benchmarks (sourced, not run): the build folder,
# the programs registration needs, the media folder and the page-cache drop.
# Expects the repository root as the working folder.

# The absolute path of a build folder given absolute or relative to where the
# script was started ($1: the folder, $2: the folder the script was started in).
absolute_build() {
    case "$1" in
        /*) printf '%s\n' "$1" ;;
        *) printf '%s\n' "$2/$1" ;;
    esac
}

install_tools() {
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            "${sudo_cmd[@]}" apt-get update -qq
            DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$p"
        fi
    done
}

# A Release build of the benchmark and of everything registration runs: the
# companion programs, the probe library they load and the program folder's files.
build_registration() {
    local build=$1
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    elif ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" \
        || grep -q '^QZ_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
        echo "warning: $build is not a Release build without sanitizers; its times are not the program's" >&2
    fi
    cmake --build "$build" --target bench_registration vidsonde vidsonde_lib tagpeek program_resources >/dev/null
    if [ ! -f "$build/Quazel/libvidsonde.so" ]; then
        echo "the probe library is missing from $build/Quazel" >&2
        return 1
    fi
}

# 200 real media files, made once with ffmpeg and kept: 120 clips of 10 s at
# 1280x720 in mp4, mkv and avi, 60 tagged mp3 and m4a files, 20 JPEG pictures.
make_media() {
    local media=$1
    [ -e "$media/.complete" ] && return 0
    rm -rf "$media"
    mkdir -p "$media/clips" "$media/music" "$media/pictures"
    ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
    for i in $(seq 1 120); do
        ext=(mp4 mkv avi); ext=${ext[$((i % 3))]}
        ff -f lavfi -i "testsrc2=s=1280x720:r=25" -f lavfi -i "sine=frequency=$((200 + i)):sample_rate=44100" \
            -t 10 -c:v mpeg4 -q:v 5 -c:a aac -b:a 96k "$media/clips/clip$i.$ext"
    done
    for i in $(seq 1 60); do
        if [ $((i % 2)) -eq 0 ]; then ext=mp3; codec=(-c:a libmp3lame -b:a 128k); else ext=m4a; codec=(-c:a aac -b:a 128k); fi
        ff -f lavfi -i "sine=frequency=$((300 + i)):sample_rate=44100" -t 30 "${codec[@]}" \
            -metadata title="Song $i" -metadata artist="Artist $((i % 7))" -metadata album="Album $((i % 5))" \
            "$media/music/song$i.$ext"
    done
    for i in $(seq 1 20); do
        ff -f lavfi -i "testsrc2=s=1920x1080:r=1" -frames:v 1 -vf "hue=h=$((i * 17))" -q:v 3 \
            "$media/pictures/picture$i.jpg"
    done
    # Old enough not to be taken for files still being written.
    find "$media" -type f -exec touch -d "1 minute ago" {} +
    touch "$media/.complete"
}

# Drops the files from the page cache, so that every phase reads them from disk.
drop_cache() {
    python3 - "$@" <<'PY'
import os, sys
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fdatasync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
PY
}

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
