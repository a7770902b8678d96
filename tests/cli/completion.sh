#!/bin/bash
# The bash completion, in plain bash (no extglob, no bash-completion package): options, renumber
# methods, and playlists by their extension; names with blanks, quotes and "&" stay whole.
set -eu
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch a.m3u b.PLS c.m3u8 d.B4s e.xspf f.WPL g.asx h.cue notes.txt
mkdir music "Simon & Garfunkel" "O'Brien Songs"
touch "My Road.M3U" "Tom & Jerry.pls"

# The completions of a command line whose last word is being completed, sorted, on one line.
completions()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zobrel
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
}
expect()
{
    local got
    got=$(completions "${@:2}")
    [ "$got" = "$1" ] || { echo "completing '${*:2}': got '$got', expected '$1'" >&2; exit 1; }
}
expect "smart " zobrel --headless --renumber s
expect "--dry-run " zobrel --headless --dry
expect "--no-audio-cd --no-clean --no-convert --no-disc --no-image --no-map --no-split --no-update --no-verify --no-write-playlist " zobrel --headless --no-
expect "192 " zobrel --headless --bitrate 19
expect "stick " zobrel --headless --player st
expect "--remove-playlist --renumber --repair " zobrel --headless --re
expect "O'Brien Songs Simon & Garfunkel music " zobrel --check ''

expect "My Road.M3U O'Brien Songs Simon & Garfunkel Tom & Jerry.pls a.m3u b.PLS c.m3u8 d.B4s e.xspf f.WPL g.asx h.cue music " zobrel --headless ''
expect "O'Brien Songs Simon & Garfunkel music " zobrel --headless --target ''
expect "Simon & Garfunkel " zobrel --headless --target 'Simon\ \&'
expect "Simon & Garfunkel " zobrel --headless --target "'Simon &"
expect "O'Brien Songs " zobrel --headless --target "\"O'B"
expect "Tom & Jerry.pls " zobrel --headless --dry-run 'Tom\ '
expect "My Road.M3U " zobrel --headless --yes My
echo "completion: passed"
