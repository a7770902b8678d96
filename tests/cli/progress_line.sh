#!/bin/sh
# On a terminal (a pseudo-terminal made by script(1)), the live line of a copy tells the song's
# number of the total, the share done and the bytes on the disk of the total, fitted to the
# terminal's width; without a terminal, one line per copy as before. Times and rates are not checked: they depend on the machine.
set -eu
zobrel=$1
if ! command -v script > /dev/null; then
    echo "no script(1) to make a pseudo-terminal; skipped"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/music"
for song in 1 2 3; do
    head -c 2097152 /dev/zero > "$work/music/0$song - Song.mp3"
done
printf 'music/01 - Song.mp3\nmusic/02 - Song.mp3\nmusic/03 - Song.mp3\n' > "$work/list.m3u"

script -qfec "'$zobrel' --headless --yes --no-split --renumber none --target '$work/out' '$work/list.m3u'" /dev/null \
    < /dev/null > "$work/terminal.txt"
tr '\r' '\n' < "$work/terminal.txt" > "$work/lines.txt"
grep -q '^.\[KCopying files\.\.\. 3 of 3 (100%, 6\.3 MB of 6\.3 MB' "$work/lines.txt" \
    || { cat -v "$work/terminal.txt"; exit 1; }

# A narrow terminal: the rate and the bytes go, the count, the share and the time left stay, and no
# line is wider than the terminal.
rm -rf "$work/out"
script -qfec "stty cols 44; '$zobrel' --headless --yes --no-split --renumber none --target '$work/out' '$work/list.m3u'" \
    /dev/null < /dev/null > "$work/narrow.txt"
tr '\r' '\n' < "$work/narrow.txt" | sed 's/^.\[K//' > "$work/narrow-lines.txt"
grep -q '^Copying files\.\.\. 3 of 3 (100%' "$work/narrow-lines.txt" || { cat -v "$work/narrow.txt"; exit 1; }
if awk 'length($0) > 43' "$work/narrow-lines.txt" | grep -q 'Copying files'; then
    cat -v "$work/narrow.txt"
    exit 1
fi
test "$(cat "$work/out/03 - Song.mp3" | wc -c)" -eq 2097152

"$zobrel" --headless --yes --no-split --renumber none --target "$work/out" "$work/list.m3u" > /dev/null 2> "$work/log.txt"
grep -q '^Copying files\.\.\. 3$' "$work/log.txt" || { cat "$work/log.txt"; exit 1; }
if grep -q 'songs,' "$work/log.txt"; then
    echo "the counts belong to the terminal's live line only" >&2
    exit 1
fi
echo "progress line: passed"
