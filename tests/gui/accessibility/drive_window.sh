#!/bin/bash
# The real window under a real X server (Xvfb) with a window manager, driven through its
# accessibility tree as a screen reader or a user does: a job that converts songs is started from
# the command line, Stop is pressed by its name while the job runs, the status text is read back,
# the song that failed before the Stop is read in the Details list, and the window is left by its
# buttons; then a job is stopped by SIGTERM, which closes the window. Exit 77 (skipped) where no X server, window manager or
# accessibility bus can be had.
set -u
zobrel=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb openbox dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" > /dev/null || { echo "no $tool: skipped"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2> /dev/null || { echo "no python3-pyatspi: skipped"; exit 77; }

if [ -z "${ZOBREL_IN_SESSION:-}" ]; then
    ZOBREL_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display it picks itself, a window manager, the accessibility bus.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "no X server started: skipped"; exit 77; }
export DISPLAY=:$(cat "$work/display")
openbox > /dev/null 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
pids+=($!)

# Sixteen songs of 20 s of noise as WAV, converted to MP3 on the way: a job that lasts a few seconds.
mkdir "$work/music"
/usr/bin/python3 - "$work/music" << 'PYTHON'
import os, random, struct, sys, wave
random.seed(7)
frames = b"".join(struct.pack("<hh", random.randint(-8000, 8000), random.randint(-8000, 8000)) for _ in range(44100))
for i in range(16):
    with wave.open(os.path.join(sys.argv[1], "%02d Song.wav" % (i + 1)), "wb") as song:
        song.setnchannels(2)
        song.setsampwidth(2)
        song.setframerate(44100)
        for _ in range(20):
            song.writeframes(frames)
PYTHON
# A song that claims to be audio and is not: it fails, with its reason, before the Stop.
printf 'RIFF\x24\x00\x00\x00WAVEjunk' > "$work/music/00 Broken.wav"
ls "$work/music" | sed 's#^#music/#' > "$work/Road.m3u"
mkdir -p "$work/config/Ostrowane"
printf '[General]\nconvert%%20to%%20mp3=1\nsplit%%20into%%20subdirs=0\nrenumber%%20method=0\n' \
    > "$work/config/Ostrowane/zobrel.conf"

# Each copy is held up for a moment as it is named (strace delays the rename), so that the job
# still runs when Stop is pressed however fast the machine converts.
slowly=()
command -v strace > /dev/null && slowly=(strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2,linkat
    -e inject=rename,renameat,renameat2,linkat:delay_enter=400000)
XDG_CONFIG_HOME="$work/config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${slowly[@]}" "$zobrel" "$work/Road.m3u" \
    > "$work/window.log" 2>&1 &
window=$!
pids+=($window)

driver=("/usr/bin/python3" "$here/window_driver.py")
# Once the broken song has had its turn (a later number shows), Stop.
"${driver[@]}" wait-match "Copying files\.\.\. (0[3-9]|1[0-7])$" || { cat "$work/window.log"; exit 1; }
"${driver[@]}" press "Stop" || { cat "$work/window.log"; exit 1; }
"${driver[@]}" wait-text "Stopped by an interruption." || exit 1
"${driver[@]}" wait-text "1 song could not be copied: $work/music/00 Broken.wav" || exit 1
"${driver[@]}" press "Details..." || exit 1
"${driver[@]}" wait-text "music/00 Broken.wav
    It could not be converted to MP3" || exit 1
"${driver[@]}" press "Ah, umm, OK" || exit 1
copied=$(ls "$work/Road" | wc -l)
echo "songs copied before the stop: $copied of 16"
[ "$copied" -lt 16 ] || { echo "Stop did not stop the job" >&2; exit 1; }
ls -A "$work/Road" | grep -q '^\.zobrel-converting' && { echo "conversions were left behind" >&2; exit 1; }
"${driver[@]}" press "Read & Understood." || exit 1
"${driver[@]}" wait-text "Drop your playlist file here." || exit 1
"${driver[@]}" press "Leave. Now." || exit 1
for _ in $(seq 100); do kill -0 "$window" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$window" 2> /dev/null; then
    echo "the window did not end" >&2
    exit 1
fi
wait "$window"

# SIGTERM to the window stops its job as Stop does, and then the window closes.
rm -rf "$work/Road"
XDG_CONFIG_HOME="$work/config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$zobrel" "$work/Road.m3u" > "$work/window.log" 2>&1 &
window=$!
pids+=($window)
"${driver[@]}" wait-button "Stop" || exit 1
kill -TERM "$window"
for _ in $(seq 100); do kill -0 "$window" 2> /dev/null || break; sleep 0.1; done
kill -0 "$window" 2> /dev/null && { echo "the window did not close on SIGTERM" >&2; exit 1; }
wait "$window" || { echo "the window ended with $? on SIGTERM" >&2; exit 1; }
ls -A "$work/Road" | grep -q '^\.zobrel-converting' && { echo "conversions were left behind" >&2; exit 1; }
echo "window driven through its accessibility tree: passed"
