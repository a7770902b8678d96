#!/bin/sh
# A user's day with playlists that other programs wrote, each run from a working folder that is not
# the playlist's: every song that the playlist's own player would find is copied.
set -eu
zobrel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
music="$work/home/Music"
mkdir -p "$music/Björk/Post" "$music/Café del Mar" "$music/Httpster" "$work/elsewhere"
for song in "Björk/Post/01 Army of Me.mp3" "Café del Mar/02 Señor.mp3" "Httpster/01 Intro.mp3" "Track 3.mp3"; do
    printf '%s' "$song" > "$music/$song"
done
cd "$work/elsewhere"

# Runs the binary on a playlist into a fresh output folder; every song must come through.
run() {
    rm -rf "$work/out"
    if ! "$zobrel" --headless --no-split --renumber none --target "$work/out" "$@" \
        > "$work/stdout.txt" 2> "$work/stderr.txt"; then
        cat "$work/stdout.txt" "$work/stderr.txt" >&2
        echo "run failed: $*" >&2
        exit 1
    fi
}
expect() {
    test "$(cat "$work/out/$1")" = "$2" || { echo "missing copy: $1" >&2; ls "$work/out" >&2; exit 1; }
}

# An old Mac export: carriage returns only, absolute paths.
printf '#EXTM3U\r#EXTINF:200,Army of Me\r%s\r%s\r' "$music/Björk/Post/01 Army of Me.mp3" \
    "$music/Track 3.mp3" > "$work/home/Mac.m3u"
run "$work/home/Mac.m3u"
expect "01 Army of Me.mp3" "Björk/Post/01 Army of Me.mp3"
expect "Track 3.mp3" "Track 3.mp3"

# A Windows .m3u: Windows-1252 names, backslashes, CRLF, letter case that Windows never minded, a
# drive path mapped to this system, a stream and blank lines.
printf '#EXTM3U\r\n\r\n#EXTINF:1,x\r\nmusic\\CAF\351 DEL MAR\\02 se\361or.MP3\r\n  \r\nhttp://radio.example/live\r\n' \
    > "$work/home/Windows.m3u"
printf 'E:\\Musik\\bj\366rk\\post\\01 army of me.mp3\r\n' >> "$work/home/Windows.m3u"
run --map "E:\\Musik=$music" "$work/home/Windows.m3u"
expect "02 Señor.mp3" "Café del Mar/02 Señor.mp3"
expect "01 Army of Me.mp3" "Björk/Post/01 Army of Me.mp3"

# A percent-escaped relative export, with a band whose name begins like a web address.
printf 'Music/Caf%%C3%%A9%%20del%%20Mar/02%%20Se%%C3%%B1or.mp3\nMusic/Httpster/01%%20Intro.mp3\n' \
    > "$work/home/Escaped.m3u8"
run "$work/home/Escaped.m3u8"
expect "02 Señor.mp3" "Café del Mar/02 Señor.mp3"
expect "01 Intro.mp3" "Httpster/01 Intro.mp3"

# A desktop player's PLS: file addresses, a relative path, a stream, blanks around "=".
cat > "$work/home/Player.pls" <<PLS
[playlist]
File1=file://$(printf '%s' "$music" | sed 's/ /%20/g')/Caf%C3%A9%20del%20Mar/02%20Se%C3%B1or.mp3
Title1=Señor
File2 = Music/Track 3.mp3
File3=http://radio.example/stream
NumberOfEntries=3
Version=2
PLS
run "$work/home/Player.pls"
expect "02 Señor.mp3" "Café del Mar/02 Señor.mp3"
expect "Track 3.mp3" "Track 3.mp3"
test "$(ls "$work/out" | wc -l)" -eq 2

echo "other programs' playlists: passed"
