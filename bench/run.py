#!/usr/bin/env python3
"""Zobrel's benchmarks, each against the tool a user would otherwise take, side by side.

Makes its own data in a temporary folder, runs every command once to warm up and then --runs
times, and prints a table of medians with each figure as a ratio to its reference, measured in the
same run on the same file system:

  1. the whole copy job, headless, without and with splitting into 12 subfolders (renumber method
     smart), against `cp -r` of the same files into a fresh folder: 10,000 songs of 4 KiB, 200 of
     5 MiB, 3 of 300 MiB; with a warm cache, and once more with a flush to disk at the end on both
     sides (`sync`);
  1b. the copy job with --verify (every copy read back from the disk) against the same job without,
     10,000 songs of 4 KiB and 200 of 5 MiB;
  2. clearing an output folder of 10,000 files in 100 subfolders, against `rm -rf`;
  3. reading a 200,000-line M3U playlist, against reading it in 100 KiB blocks cut with memchr;
     and the peak memory of a 1,000,000-line playlist's song list;
  4. the 10,000-song job through the window (offscreen) against headless;
  5. updating an output folder in place (--update): 1,000 songs of 1 MiB over 12 subfolders, after
     1% of the playlist changed (six songs replaced, three inserted near the start, three removed)
     and with nothing changed, against the full run that makes the same folder afresh; the
     updated folder is compared with the full run's, file by file; songs a day old. `update-fat`
     does the same onto a FAT32 image mounted with fusefat (needs root: it mounts in a private
     mount namespace of its own), and the 1% update there also against `rsync -r --delete
     --modify-window=2` + `sync` making the same stick hold what the full run made (needs rsync);
     beside them, the least any update that finds nothing changed does on the same folder
     (bench/UpdateFloor.cpp: it starts on Qt Core, looks at every song and every copy, reads the
     manifest and flushes, planning and writing nothing);
  6. converting 24 FLAC songs of 40 s (tags, a 1000 x 1000 PNG cover) to MP3 (--convert), against
     the `ffmpeg` program run once per song on every core (`xargs -P`, `-c:a libmp3lame -q:a 2
     -id3v2_version 3`), both followed by `sync`. Needs the `ffmpeg` program, which also makes the
     songs.

  7. hostile files, once each: songs with a 10000 x 10000 16-bit PNG cover (under 1 MB in the
     file, 800 MB decoded), two for each core, converted (time and peak memory of the job); eight
     ASX files of a few hundred bytes, each naming the next ten times, in a dry run.

  8. the stick player profile: 1,000 MP3s of 1 MiB tagged ID3v2.4, copied with their tags rewritten
     (ID3v2.3 and ID3v1, audio frames byte for byte), against the same job copying them as they
     are, both followed by `sync`; and `--check` of a stick of 4,000 MP3s in 16 folders (every
     tag read), against `find` reading the first 4 KiB of each file.

  9. a disc image of 200 songs of 5 MiB (--image), against `xorriso -as mkisofs -J -R` on a folder
     of the same songs followed by `sync`, and against the same job writing the folder.

  10. an update for the stick profile (--update --player stick --convert --loudness even) of 96 FLAC
     songs of 40 s into an empty folder, killed at half the time it takes whole, and the update that
     then resumes it, against the same update uninterrupted; both followed by `sync`.

Usage: bench/run.py [--runs N] [--dir FOLDER] [--only copy,verify,clear,m3u,lookup,window,update,update-fat,convert,resume,set,hostile,player,image] [--quick]
"""

import argparse
import ctypes
import os
import platform
import shlex
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
ZOBREL = os.path.join(BUILD, "zobrel")
BENCH = os.path.join(BUILD, "zobrel_bench")
FLOOR = os.path.join(BUILD, "zobrel_update_floor")


def build():
    subprocess.run([os.path.join(ROOT, "scripts", "build")], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "zobrel_bench", "zobrel_update_floor"], check=True,
                   stdout=subprocess.DEVNULL)


def make_songs(folder, count, size):
    """count files of size bytes, each different from the others."""
    os.makedirs(folder, exist_ok=True)
    block = os.urandom(min(size, 1 << 20))
    paths = []
    for i in range(count):
        path = os.path.join(folder, "%05d - Song %d.mp3" % (i + 1, i + 1))
        with open(path, "wb") as song:
            header = b"song %d " % i
            song.write(header)
            left = size - len(header)
            while left > 0:
                chunk = block[: min(left, len(block))]
                song.write(chunk)
                left -= len(chunk)
        paths.append(path)
    return paths


def write_playlist(path, songs):
    with open(path, "wb") as playlist:
        playlist.write(b"#EXTM3U\r\n")
        for song in songs:
            playlist.write(song.encode() + b"\r\n")


def timed(commands, env=None):
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def remove(path):
    if os.path.lexists(path):
        subprocess.run(["rm", "-rf", path], check=True)


def shown_ratio(ratio):
    """Two decimals; three below 0.1, where the goals are 0.02 or 0.05 and rounding would hide a miss."""
    return "%.3f" % ratio if ratio < 0.1 else "%.2f" % ratio


class Table:
    def __init__(self):
        self.rows = []

    def add(self, name, ours, reference, reference_name, goal):
        ours, reference = statistics.median(ours), statistics.median(reference)
        self.rows.append((name, ours, reference, reference_name, ours / reference, goal))
        print("  %-56s %8.3f s  %8.3f s (%s)  ratio %s (goal %s)" % (name, ours, reference, reference_name,
                                                                       shown_ratio(ours / reference), goal), flush=True)

    def print(self):
        print()
        print("| benchmark | Zobrel (median) | reference (median) | ratio | goal |")
        print("| --- | ---: | ---: | ---: | ---: |")
        for name, ours, reference, reference_name, ratio, goal in self.rows:
            print("| %s | %.3f s | %.3f s (%s) | %s | %s |" % (name, ours, reference, reference_name,
                                                                shown_ratio(ratio), goal))


def run_times(variants, runs, prepare):
    """variants: name -> list of commands. Runs each once to warm up, then runs times,
    interleaved, with prepare() before every timed command. Returns name -> list of seconds."""
    times = {name: [] for name in variants}
    for run in range(runs + 1):
        for name, (commands, env) in variants.items():
            prepare()
            seconds = timed(commands, env)
            if run > 0:
                times[name].append(seconds)
    return times


def bench_copy(work, runs, table, quick, env):
    # The goals hold for the rows with sync, the peer with the same promise that "done" is on the disk.
    sets = [("10,000 songs of 4 KiB", 10000, 4096, "1.05"), ("200 songs of 5 MiB", 200, 5 << 20, "0.85"),
            ("3 songs of 300 MiB", 3, 300 << 20, "0.85")]
    if quick:
        sets = [("1,000 songs of 4 KiB", 1000, 4096, "1.05"), ("20 songs of 5 MiB", 20, 5 << 20, "0.85")]
    for label, count, size, goal in sets:
        source = os.path.join(work, "songs-%d-%d" % (count, size))
        songs = make_songs(os.path.join(source, "music"), count, size)
        playlist = os.path.join(source, "list.m3u")
        write_playlist(playlist, songs)
        out = os.path.join(work, "out")
        for flush in (True, False):
            tail = [["sync"]] if flush else []
            zobrel = [ZOBREL, "--headless", "--yes", "--all-files", "--renumber", "smart", "--target", out]
            variants = {
                "cp": ([["cp", "-r", os.path.join(source, "music"), out]] + tail, None),
                "no split": ([zobrel + ["--no-split", playlist]] + tail, env),
                "split 12": ([zobrel + ["--split", "12", playlist]] + tail, env),
            }
            times = run_times(variants, runs, lambda: remove(out))
            suffix = ", then sync" if flush else ""
            for variant in ("no split", "split 12"):
                table.add("copy job, %s, %s%s" % (label, variant, suffix), times[variant], times["cp"],
                          "cp -r" + (" + sync" if flush else ""), goal if flush else "-")
            remove(out)
        remove(source)


def bench_verify(work, runs, table, quick, env):
    # What reading every copy back from the disk costs, against the same job that trusts the disk.
    sets = [("10,000 songs of 4 KiB", 10000, 4096), ("200 songs of 5 MiB", 200, 5 << 20)]
    if quick:
        sets = [("1,000 songs of 4 KiB", 1000, 4096), ("20 songs of 5 MiB", 20, 5 << 20)]
    for label, count, size in sets:
        source = os.path.join(work, "songs-%d-%d" % (count, size))
        songs = make_songs(os.path.join(source, "music"), count, size)
        playlist = os.path.join(source, "list.m3u")
        write_playlist(playlist, songs)
        out = os.path.join(work, "out")
        zobrel = [ZOBREL, "--headless", "--yes", "--all-files", "--no-split", "--target", out]
        variants = {
            "trust": ([zobrel + ["--no-verify", playlist]], env),
            "verify": ([zobrel + ["--verify", playlist]], env),
        }
        times = run_times(variants, runs, lambda: remove(out))
        table.add("copy job with --verify, %s" % label, times["verify"], times["trust"], "the same job without", "-")
        remove(out)
        remove(source)


def make_tree(root, folders, files):
    for f in range(folders):
        folder = os.path.join(root, "%03d" % f)
        os.makedirs(folder)
        for i in range(files):
            with open(os.path.join(folder, "%03d - Song.mp3" % i), "wb") as song:
                song.write(b"x" * 1024)


def bench_clear(work, runs, table, quick):
    folders, files = (20, 50) if quick else (100, 100)
    ours, reference = [], []
    for run in range(runs + 1):
        a, b = os.path.join(work, "clear-a"), os.path.join(work, "clear-b")
        make_tree(a, folders, files)
        make_tree(b, folders, files)
        subprocess.run(["sync"], check=True)
        first = timed([[BENCH, "clear", a]])
        second = timed([["rm", "-rf", b]])
        if run > 0:
            ours.append(first)
            reference.append(second)
    table.add("clearing %d files in %d subfolders" % (folders * files, folders), ours, reference, "rm -rf", "1.10")


def write_big_playlist(path, lines):
    with open(path, "wb") as playlist:
        playlist.write(b"#EXTM3U\r\n")
        for i in range(lines):
            if i % 2:
                line = "/srv/music/Artist %04d/Album %03d/%03d - A Song With A Title Of Some Length.mp3" % (
                    i % 5000, i % 300, i % 1000)
            else:
                line = "Artist %04d\\Album %03d\\%03d - Another Song, Relative To The List.mp3" % (
                    i % 5000, i % 300, i % 1000)
            playlist.write(line.encode() + b"\r\n")


def bench_m3u(work, runs, table, quick, env):
    lines = 20000 if quick else 200000
    playlist = os.path.join(work, "big.m3u")
    write_big_playlist(playlist, lines)
    variants = {"reader": ([[BENCH, "read-m3u", playlist]], env), "blocks": ([[BENCH, "read-blocks", playlist]], env)}
    times = run_times(variants, runs, lambda: None)
    table.add("reading a %d-line M3U (%d MB)" % (lines, os.path.getsize(playlist) // 1000000), times["reader"],
              times["blocks"], "100 KiB blocks + memchr", "3")

    million = 100000 if quick else 1000000
    write_big_playlist(playlist, million)
    result = subprocess.run([BENCH, "m3u-memory", playlist], check=True, env=env, capture_output=True, text=True)
    fields = result.stdout.split()
    songs, path_bytes, growth = int(fields[1]), int(fields[3]), int(fields[5])
    limit = 1.15 * path_bytes + 16e6
    print("  peak memory of a %d-song list: %.1f MB for %.1f MB of paths; limit %.1f MB (%s)" % (
        songs, growth / 1e6, path_bytes / 1e6, limit / 1e6, "met" if growth <= limit else "MISSED"))
    table.memory = (songs, growth, path_bytes, limit)
    os.remove(playlist)


def bench_lookup(work, runs, table, quick, env):
    """The search for songs named in other letter case: a playlist written on Windows (backslashes,
    every folder name in other letter case) against the same playlist with the names as on disk,
    both through the dry run, which reads, finds and names every song but copies nothing."""
    count = 1000 if quick else 10000
    source = os.path.join(work, "lookup")
    exact, windows = [], []
    for i in range(count):
        folder = "Artist %02d/Album %02d" % (i % 100 // 10, i % 10)
        name = "%05d - Song %d.mp3" % (i + 1, i + 1)
        os.makedirs(os.path.join(source, "Music", folder), exist_ok=True)
        open(os.path.join(source, "Music", folder, name), "wb").close()
        exact.append("Music/%s/%s" % (folder, name))
        windows.append(("MUSIC\\%s\\%s" % (folder.upper().replace("/", "\\"), name)))
    for playlist_name, lines in (("exact.m3u", exact), ("windows.m3u", windows)):
        with open(os.path.join(source, playlist_name), "wb") as playlist:
            playlist.write(b"".join(line.encode() + b"\r\n" for line in lines))
    dry_run = [ZOBREL, "--headless", "--dry-run", "--all-files", "--target", os.path.join(work, "out")]
    variants = {"windows": ([dry_run + [os.path.join(source, "windows.m3u")]], env),
                "exact": ([dry_run + [os.path.join(source, "exact.m3u")]], env)}
    times = run_times(variants, runs, lambda: None)
    table.add("finding %d songs of a Windows playlist (other letter case)" % count, times["windows"],
              times["exact"], "same names as on disk", "-")
    remove(source)


def bench_window(work, runs, table, quick, env):
    count = 1000 if quick else 10000
    source = os.path.join(work, "window-songs")
    songs = make_songs(os.path.join(source, "music"), count, 4096)
    playlist = os.path.join(source, "list.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    # Both read the same stored settings: this output folder, 12 subfolders, smart renumbering.
    subprocess.run([ZOBREL, "--headless", "--save", "--target", out, "--split", "12", "--renumber", "smart",
                    "--clean", "--ignore-missing", "--all-files"], check=True, env=env, stdout=subprocess.DEVNULL)
    window_env = dict(env, QT_QPA_PLATFORM="offscreen")
    variants = {"window": ([[BENCH, "window", playlist]], window_env),
                "headless": ([[ZOBREL, "--headless", playlist]], env)}
    times = run_times(variants, runs, lambda: remove(out))
    table.add("copy job of %d songs through the window" % count, times["window"], times["headless"], "headless", "1.3")
    remove(out)
    remove(source)


def same_tree(a, b):
    """True when both folders hold the same files under the same names with the same bytes."""
    listing = []
    for root in (a, b):
        names = set()
        for folder, _, files in os.walk(root):
            names.update(os.path.relpath(os.path.join(folder, name), root) for name in files)
        names.discard(".zobrel-manifest")
        listing.append(names)
    if listing[0] != listing[1]:
        return False
    for name in listing[0]:
        with open(os.path.join(a, name), "rb") as first, open(os.path.join(b, name), "rb") as second:
            if first.read() != second.read():
                return False
    return True


def mount_fat(work, megabytes):
    """A FAT32 image mounted with fusefat in a mount namespace private to this process; its folder."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(0x00020000) != 0:  # CLONE_NEWNS
        raise OSError(ctypes.get_errno(), "unshare: mounting needs root")
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    image = os.path.join(work, "fat.img")
    stick = os.path.join(work, "stick")
    os.makedirs(stick, exist_ok=True)
    subprocess.run(["mkfs.vfat", "-F", "32", "-C", image, str(megabytes * 1024)], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["fusefat", "-o", "rw+", image, stick], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return stick


def age_songs(songs, seconds):
    """Songs of a library are older than the job: their modification times lie seconds back."""
    when = time.time() - seconds
    for song in songs:
        os.utime(song, (when, when))


def bench_update(work, runs, table, quick, env, fat=False):
    count = 200 if quick else 1000
    source = os.path.join(work, "update")
    songs = make_songs(os.path.join(source, "music"), count, 1 << 20)
    extra = make_songs(os.path.join(source, "new"), 9, 1 << 20)
    age_songs(songs + extra, 24 * 3600)
    before = os.path.join(source, "before.m3u")
    after = os.path.join(source, "after.m3u")
    write_playlist(before, songs)
    changed = list(songs)
    for i, position in enumerate(range(count // 10, count, count // 6)[:6]):
        changed[position] = extra[i]  # six songs replaced
    del changed[-3], changed[-20], changed[-40]  # three removed
    changed[1:1] = extra[6:9]  # three inserted near the start
    write_playlist(after, changed)
    out = os.path.join(mount_fat(work, 1600) if fat else work, "out")
    zobrel = [ZOBREL, "--headless", "--yes", "--all-files", "--split", "12", "--renumber", "smart", "--target", out]
    full = zobrel + ["--no-update", "--clean"]
    update = zobrel + ["--update"]

    def run(command):
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # On the FAT image, the tool a user would otherwise take: rsync making the stick hold what a
    # full run makes on the local disk, from the same earlier stick, then sync.
    fresh = os.path.join(work, "fresh")
    run([ZOBREL, "--headless", "--yes", "--all-files", "--split", "12", "--renumber", "smart", "--target", fresh,
         "--no-update", after])
    mirror = ["rsync", "-r", "--delete", "--modify-window=2", fresh + "/", out + "/"]
    times = {"full": [], "update": [], "unchanged": [], "rsync": [], "floor": []}
    for attempt in range(runs + 1):
        remove(out)
        seconds_full = timed([full + [after]], env)
        remove(out)
        run(full + [before])
        seconds_update = timed([update + [after]], env)
        seconds_unchanged = timed([update + [after]], env)
        # The least any update finding nothing changed does: start, look at every song and copy.
        seconds_floor = timed([[FLOOR, after, out]], env)
        if fat:
            remove(out)
            run(full + [before])
            subprocess.run(["sync"], check=True)
            # rsync reports the permissions that the FAT driver cannot set (23); the songs get there.
            start = time.perf_counter()
            mirrored = subprocess.run(mirror, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if mirrored.returncode not in (0, 23):
                raise subprocess.CalledProcessError(mirrored.returncode, mirror)
            subprocess.run(["sync"], check=True)
            times["rsync"].append(time.perf_counter() - start)
        if attempt > 0:
            times["full"].append(seconds_full)
            times["update"].append(seconds_update)
            times["unchanged"].append(seconds_unchanged)
            times["floor"].append(seconds_floor)
    if fat:
        del times["rsync"][0]
        remove(out)
        run(full + [before])
        run(update + [after])
    equal = same_tree(out, fresh)
    print("  updated folder equals the full run's, file by file: %s" % ("yes" if equal else "NO"), flush=True)
    label = "%d songs of 1 MiB, 12 subfolders%s" % (count, ", FAT image (fusefat)" if fat else "")
    table.add("update, 1%% of %s changed" % label, times["update"], times["full"], "full run", "0.10" if fat else "0.05")
    table.add("update, nothing of %s changed" % label, times["unchanged"], times["full"], "full run", "0.02")
    table.add("the least any such update does (bench/UpdateFloor.cpp)", times["floor"], times["full"], "full run",
              "-")
    if fat:
        table.add("update, 1%% of %s changed, against rsync" % label, times["update"], times["rsync"],
                  "rsync -r --delete --modify-window=2 + sync", "1.0")
    remove(out)
    remove(fresh)
    remove(source)
    if fat:
        subprocess.run(["umount", os.path.dirname(out)], check=False)


def bench_set(work, runs, table, quick, env):
    """A stick of five playlists kept as a set, one of them changed by 1 %: the set's sync against
    the single-playlist updates of the five (the changed one and four that find nothing changed),
    and against rsync bringing the stick to the same state."""
    count = 40 if quick else 200
    source = os.path.join(work, "set")
    playlists = []
    after = None
    for index in range(5):
        songs = make_songs(os.path.join(source, "music%d" % index), count, 256 << 10)
        age_songs(songs, 24 * 3600)
        playlist = os.path.join(source, "List %d.m3u" % (index + 1))
        write_playlist(playlist, songs)
        playlists.append(playlist)
        if index == 2:
            extra = make_songs(os.path.join(source, "new"), 2, 256 << 10)
            age_songs(extra, 24 * 3600)
            after = list(songs)
            after[count // 3] = extra[0]
            after[2 * count // 3] = extra[1]
            changed_list, before = playlist, list(songs)
    stick = os.path.join(work, "set-stick")
    options = ["--yes", "--all-files", "--split", "12", "--renumber", "smart"]

    def run(command):
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stick_of_last_week():
        remove(stick)
        write_playlist(changed_list, before)
        run([ZOBREL, "--headless", "--target", stick] + options + playlists)
        write_playlist(changed_list, after)
        subprocess.run(["sync"], check=True)

    sync = [ZOBREL, "--headless", "--sync", stick] + options
    singles = [[ZOBREL, "--headless", "--target", os.path.join(stick, os.path.splitext(os.path.basename(p))[0]),
                "--update", "--write-playlist"] + options + [p] for p in playlists]
    fresh = os.path.join(work, "set-fresh")
    stick_of_last_week()
    run(sync)
    remove(fresh)
    shutil.copytree(stick, fresh)
    mirror = ["rsync", "-r", "--delete", fresh + "/", stick + "/"]
    times = {"sync": [], "singles": [], "rsync": []}
    for attempt in range(runs + 1):
        for name, commands in (("sync", [sync]), ("singles", singles), ("rsync", [mirror, ["sync"]])):
            stick_of_last_week()
            seconds = timed(commands, env)
            if attempt > 0:
                times[name].append(seconds)
    stick_of_last_week()
    run(sync)
    equal = same_tree(stick, fresh)
    print("  synced stick equals the first sync's, file by file: %s" % ("yes" if equal else "NO"), flush=True)
    label = "5 playlists of %d songs of 256 KiB, one changed 1 %%" % count
    table.add("set sync, %s" % label, times["sync"], times["singles"], "the five single updates", "1.1")
    table.add("set sync, %s, against rsync" % label, times["sync"], times["rsync"], "rsync -r --delete + sync", "-")
    remove(stick)
    remove(fresh)
    remove(source)


def bench_resume(work, runs, table, quick, env):
    """An update for the stick profile that converts and evens out loudness, killed half-way, and
    the update that resumes it, against the same update uninterrupted."""
    if shutil.which("ffmpeg") is None:
        print("  resume: skipped, the ffmpeg program is missing (apt-get install ffmpeg)", flush=True)
        return
    # Enough songs that the update takes some seconds: a job killed within its first checkpoint's
    # second has nothing to resume.
    count, seconds = (16, 20) if quick else (96, 40)
    source = os.path.join(work, "resume")
    songs = make_flac_songs(os.path.join(source, "music"), count, seconds)
    age_songs(songs, 10 * 24 * 3600)
    playlist = os.path.join(source, "list.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    update = [ZOBREL, "--headless", "--yes", "--update", "--player", "stick", "--convert", "--loudness", "even",
              "--target", out, playlist]
    times = {"whole": [], "resumed": []}
    kept = []
    for attempt in range(runs + 1):
        remove(out)
        whole = timed([update, ["sync"]], env)
        remove(out)
        killed = subprocess.Popen(update, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(whole / 2)
        killed.kill()
        killed.wait()
        start = time.perf_counter()
        resumed = subprocess.run(update, check=True, env=env, capture_output=True, text=True)
        subprocess.run(["sync"], check=True)
        if attempt > 0:
            times["whole"].append(whole)
            times["resumed"].append(time.perf_counter() - start)
            last = resumed.stdout.strip().splitlines()[-1]
            kept.append(last[last.rfind(",") + 2:] if "kept" in last else last)
    print("  the resumed updates: %s" % "; ".join(kept), flush=True)
    table.add("update of %d FLAC songs of %d s (stick, converted, loudness even), killed half-way: the next update"
              % (count, seconds), times["resumed"], times["whole"], "the same update uninterrupted", "1.5")
    remove(out)
    remove(source)


def make_flac_songs(folder, count, seconds):
    """count FLAC songs of pink noise and a tone, each with tags and a 1000 x 1000 PNG front cover."""
    os.makedirs(folder, exist_ok=True)
    cover = os.path.join(folder, "cover.png")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1000x1000:duration=1",
                    "-frames:v", "1", cover], check=True)
    songs = []
    for i in range(count):
        song = os.path.join(folder, "%02d - Song %d.flac" % (i + 1, i + 1))
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.15:duration=%d:seed=%d" % (seconds, i),
                        "-f", "lavfi", "-i", "sine=frequency=%d:duration=%d" % (220 + 20 * i, seconds),
                        "-i", cover, "-filter_complex", "[0:a][1:a]amix=inputs=2,aformat=channel_layouts=stereo[a]",
                        "-map", "[a]", "-map", "2:v", "-c:v", "png", "-disposition:v", "attached_pic",
                        "-metadata", "title=Song %d" % (i + 1), "-metadata", "artist=The Band",
                        "-metadata", "album=Long Roads", "-metadata", "track=%d" % (i + 1),
                        "-ar", "44100", song], check=True)
        songs.append(song)
    os.remove(cover)
    return songs


def bench_convert(work, runs, table, quick, env):
    if shutil.which("ffmpeg") is None:
        print("  convert: skipped, the ffmpeg program is missing (apt-get install ffmpeg)", flush=True)
        return
    count, seconds = (8, 20) if quick else (24, 40)
    source = os.path.join(work, "convert")
    songs = make_flac_songs(os.path.join(source, "music"), count, seconds)
    playlist = os.path.join(source, "list.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    reference = ("find %s -name '*.flac' -print0 | xargs -0 -P %d -I{} sh -c "
                 "'ffmpeg -loglevel error -y -i \"$1\" -c:a libmp3lame -q:a 2 -id3v2_version 3 "
                 "\"%s/$(basename \"$1\" .flac).mp3\"' _ {}") % (os.path.join(source, "music"), os.cpu_count(), out)
    variants = {
        "ffmpeg": ([["mkdir", "-p", out], ["sh", "-c", reference], ["sync"]], None),
        "zobrel": ([[ZOBREL, "--headless", "--yes", "--convert", "--no-split", "--renumber", "none", "--target", out,
                     playlist], ["sync"]], env),
    }
    times = run_times(variants, runs, lambda: remove(out))
    table.add("convert %d FLAC songs of %d s to MP3, then sync" % (count, seconds), times["zobrel"], times["ffmpeg"],
              "ffmpeg per song, xargs -P %d, + sync" % os.cpu_count(), "0.95")
    remove(out)
    remove(source)


def bench_audiocd(work, runs, table, quick, env):
    """An Audio CD image of FLAC songs of 3 minutes: the job with --audio-cd against the ffmpeg program
    decoding each song to raw CD audio on every core, the pieces joined by cat."""
    if shutil.which("ffmpeg") is None:
        print("  audiocd: skipped, the ffmpeg program is missing (apt-get install ffmpeg)", flush=True)
        return
    count, seconds = (6, 60) if quick else (24, 180)
    source = os.path.join(work, "audiocd")
    songs = make_flac_songs(os.path.join(source, "music"), count, seconds)
    playlist = os.path.join(source, "Road.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    reference = ("ls %s/*.flac | xargs -P %d -I{} sh -c "
                 "'ffmpeg -loglevel error -y -i \"$1\" -ar 44100 -ac 2 -f s16le \"%s/$(basename \"$1\" .flac).raw\"' _ {}"
                 " && cat %s/*.raw > %s/Road.bin") % (shlex.quote(os.path.join(source, "music")), os.cpu_count(), out,
                                                      out, out)
    variants = {
        "ffmpeg": ([["mkdir", "-p", out], ["sh", "-c", reference], ["sync"]], None),
        "zobrel": ([[ZOBREL, "--headless", "--yes", "--audio-cd", "--all-files", "--target",
                     os.path.join(out, "Road"), playlist], ["sync"]], env),
        "even": ([[ZOBREL, "--headless", "--yes", "--audio-cd", "--all-files", "--loudness", "even", "--target",
                   os.path.join(out, "Road"), playlist], ["sync"]], env),
    }

    def prepare():
        remove(out)
        os.makedirs(out)

    times = run_times(variants, runs, prepare)
    table.add("Audio CD of %d FLAC songs of %d s (--audio-cd), then sync" % (count, seconds), times["zobrel"],
              times["ffmpeg"], "ffmpeg -f s16le per song, xargs -P %d, + cat + sync" % os.cpu_count(), "1.0")
    table.add("the same Audio CD with --loudness even", times["even"], times["zobrel"], "the same CD without",
              "1.15")
    remove(out)
    remove(source)


def make_real_mp3s(folder, count, seconds, distinct=20):
    """count MP3s of pink noise at levels 20 dB apart (distinct ones made by ffmpeg, the rest copies of them)."""
    os.makedirs(folder, exist_ok=True)
    made = []
    commands = []
    for i in range(min(distinct, count)):
        song = os.path.join(folder, "%05d - Song %d.mp3" % (i + 1, i + 1))
        commands.append(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "anoisesrc=color=pink:amplitude=%.3f:duration=%d:seed=%d" % (0.05 + 0.9 * (i % 5) / 4,
                                                                                  seconds, i),
                         "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-q:a", "2", song])
        made.append(song)
    for start in range(0, len(commands), os.cpu_count()):
        running = [subprocess.Popen(command) for command in commands[start:start + os.cpu_count()]]
        for process in running:
            process.wait()
    songs = list(made)
    for i in range(len(made), count):
        song = os.path.join(folder, "%05d - Song %d.mp3" % (i + 1, i + 1))
        shutil.copyfile(made[i % len(made)], song)
        songs.append(song)
    return songs


def bench_loudness(work, runs, table, quick, env):
    if shutil.which("ffmpeg") is None or shutil.which("mp3gain") is None:
        print("  loudness: skipped, the ffmpeg or mp3gain program is missing (apt-get install ffmpeg mp3gain)",
              flush=True)
        return
    count, seconds = (8, 20) if quick else (24, 40)
    source = os.path.join(work, "loudness")
    songs = make_flac_songs(os.path.join(source, "flac"), count, seconds)
    playlist = os.path.join(source, "flac.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    job = [ZOBREL, "--headless", "--yes", "--convert", "--no-split", "--renumber", "none", "--target", out, playlist]
    variants = {
        "plain": ([job + ["--loudness", "off"], ["sync"]], env),
        "even": ([job + ["--loudness", "even"], ["sync"]], env),
    }
    times = run_times(variants, runs, lambda: remove(out))
    table.add("convert %d FLAC songs of %d s, loudness evened out, then sync" % (count, seconds), times["even"],
              times["plain"], "the same job without loudness", "1.15")
    remove(out)

    count, seconds = (40, 30) if quick else (200, 60)
    mp3s = make_real_mp3s(os.path.join(source, "mp3"), count, seconds)
    playlist = os.path.join(source, "mp3.m3u")
    write_playlist(playlist, mp3s)
    variants = {
        "mp3gain": ([["cp", "-r", os.path.join(source, "mp3"), out],
                     ["sh", "-c", "mp3gain -q -c -r %s/*.mp3" % out], ["sync"]], None),
        "zobrel": ([[ZOBREL, "--headless", "--yes", "--no-split", "--renumber", "none", "--loudness", "even",
                     "--target", out, playlist], ["sync"]], env),
    }
    times = run_times(variants, runs, lambda: remove(out))
    table.add("%d MP3s of %d s copied, loudness evened out, then sync" % (count, seconds), times["zobrel"],
              times["mp3gain"], "cp -r + mp3gain -r + sync", "1.0")
    remove(out)
    remove(source)


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def huge_png(size):
    """A size x size PNG of 16-bit RGBA (800 MB once decoded at 10000 x 10000) that zlib packs into
    under a megabyte."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    packer = zlib.compressobj(9)
    row = b"\0" * (1 + size * 8)
    idat = b"".join(packer.compress(row) for _ in range(size)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 16, 6, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def flac_with_cover(path, picture, size, frames=50):
    """A FLAC of frames x 4096 samples of silence (stereo, 16 bits, 44.1 kHz) with picture as its
    front cover, written by hand: no FLAC encoder is needed."""
    total = frames * 4096
    info = struct.pack(">HH3s3sQ16s", 4096, 4096, b"\0\0\0", b"\0\0\0",
                       (44100 << 44) | (1 << 41) | (15 << 36) | total, b"\0" * 16)
    mime = b"image/png"
    block = (struct.pack(">II", 3, len(mime)) + mime + struct.pack(">IIIIII", 0, size, size, 64, 0, len(picture))
             + picture)
    with open(path, "wb") as out:
        out.write(b"fLaC" + bytes([0]) + len(info).to_bytes(3, "big") + info)
        out.write(bytes([0x86]) + len(block).to_bytes(3, "big") + block)
        for number in range(frames):
            header = bytes([0xFF, 0xF8, 0xC9, 0x18, number])
            frame = header + bytes([crc8(header)]) + b"\0\0\0" * 2  # two CONSTANT subframes of 0
            out.write(frame + struct.pack(">H", crc16(frame)))


def peak_of(command, env):
    """Seconds and peak resident memory (bytes) of one run of command."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    return seconds, int(result.stderr.strip().splitlines()[-1]) * 1024


def bench_hostile(work, table, env):
    """What hostile files cost: songs with a 10000 x 10000 cover of 16 bits, two for each core,
    converted; and eight small ASX files, each of the first seven naming the next ten times (ten
    million songs if each reference were read)."""
    source = os.path.join(work, "hostile")
    os.makedirs(source, exist_ok=True)
    picture = huge_png(10000)
    songs = []
    for i in range(2 * os.cpu_count()):
        songs.append(os.path.join(source, "%02d Cover.flac" % (i + 1)))
        flac_with_cover(songs[-1], picture, 10000)
    playlist = os.path.join(source, "covers.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    seconds, peak = peak_of([ZOBREL, "--headless", "--yes", "--convert", "--no-split", "--target", out, playlist], env)
    table.hostile.append("| %d songs of %.0f KB, each with a 10000 x 10000 16-bit PNG cover, converted on %d cores "
                         "| %.2f s | %.1f MB peak |" % (len(songs), os.path.getsize(songs[0]) / 1e3, os.cpu_count(),
                                                        seconds, peak / 1e6))
    remove(out)
    for level in range(7):
        with open(os.path.join(source, "fan%d.asx" % level), "w") as asx:
            asx.write("<asx version=\"3.0\">%s</asx>" % "".join(
                "<entryref href=\"fan%d.asx\"/>" % (level + 1) for _ in range(10)))
    with open(os.path.join(source, "fan7.asx"), "w") as asx:
        asx.write("<asx version=\"3.0\"><entry><ref href=\"01 Cover.flac\"/></entry></asx>")
    seconds, peak = peak_of([ZOBREL, "--headless", "--yes", "--all-files", "--dry-run", "--target", out,
                             os.path.join(source, "fan0.asx")], env)
    table.hostile.append("| eight ASX files of %d bytes, each naming the next ten times (dry run) | %.2f s | "
                         "%.1f MB peak |" % (os.path.getsize(os.path.join(source, "fan0.asx")), seconds, peak / 1e6))
    remove(source)


def id3v24(title):
    """An ID3v2.4 tag with a title, as taggers write it today."""
    text = b"\x03" + title.encode("utf-8")
    frame = b"TIT2" + bytes([(len(text) >> 21) & 0x7F, (len(text) >> 14) & 0x7F, (len(text) >> 7) & 0x7F,
                             len(text) & 0x7F]) + b"\0\0" + text
    size = len(frame) + 1024  # with padding, as taggers leave it
    return (b"ID3\x04\0\0" + bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
            + frame + b"\0" * 1024)


def make_mp3_songs(folder, count, size):
    """count MP3 songs of about size bytes: an ID3v2.4 tag, then frames of silence (MPEG-1 layer III,
    128 kbps, 44.1 kHz, 417 bytes each), written by hand: no encoder is needed."""
    os.makedirs(folder, exist_ok=True)
    frame = b"\xff\xfb\x90\x64" + b"\0" * 413
    audio = frame * (size // len(frame))
    songs = []
    for i in range(count):
        song = os.path.join(folder, "%04d Song %d.mp3" % (i + 1, i + 1))
        with open(song, "wb") as out:
            out.write(id3v24("Song %d" % (i + 1)) + audio)
        songs.append(song)
    return songs


def bench_player(work, runs, table, quick, env):
    """The stick profile: a job whose MP3 copies get their tags rewritten (ID3v2.4 to ID3v2.3 and
    ID3v1) against the same job copying them as they are; and the check of a stick."""
    count = 200 if quick else 1000
    source = os.path.join(work, "player")
    songs = make_mp3_songs(os.path.join(source, "music"), count, 1 << 20)
    playlist = os.path.join(source, "list.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    zobrel = [ZOBREL, "--headless", "--yes", "--no-split", "--renumber", "none", "--target", out]
    variants = {
        "plain": ([zobrel + ["--player", "any", playlist], ["sync"]], env),
        "stick": ([zobrel + ["--player", "stick", playlist], ["sync"]], env),
    }
    times = run_times(variants, runs, lambda: remove(out))
    table.add("%d MP3s of 1 MiB for the stick profile (tags rewritten), then sync" % count, times["stick"],
              times["plain"], "the same job copying them as they are", "1.2")
    remove(out)
    remove(source)
    stick_count = 800 if quick else 4000
    stick = os.path.join(work, "stick")
    make_mp3_songs(os.path.join(stick, "Road"), stick_count, 64 << 10)
    for folder in range(stick_count // 250):
        os.makedirs(os.path.join(stick, "%02d" % folder), exist_ok=True)
    moved = sorted(os.listdir(os.path.join(stick, "Road")))
    for i, name in enumerate(moved):
        os.rename(os.path.join(stick, "Road", name), os.path.join(stick, "%02d" % (i // 250), name))
    # Its exit status is 3: the songs are tagged ID3v2.4, which the check finds.
    check = {"check": ([["sh", "-c", "%s --check %s --player stick > /dev/null; test $? -eq 3" % (ZOBREL, stick)]], env),
             "walk": ([["sh", "-c", "find %s -type f -exec head -c 4096 {} + > /dev/null" % stick]], env)}
    times = run_times(check, runs, lambda: None)
    table.add("check of a stick of %d MP3s (the stick profile: tags read)" % stick_count, times["check"],
              times["walk"], "find + the first 4 KiB of each file", "-")
    remove(stick)


def bench_image(work, runs, table, quick, env):
    """A disc image of 200 songs of 5 MiB: the job with --image against xorriso making the image of a
    folder of the same songs, and against the job writing the folder."""
    if shutil.which("xorriso") is None:
        print("  image: skipped, xorriso is missing (apt-get install xorriso)", flush=True)
        return
    count = 40 if quick else 200
    source = os.path.join(work, "image")
    songs = make_songs(os.path.join(source, "music"), count, 5 << 20)
    playlist = os.path.join(source, "Road.m3u")
    write_playlist(playlist, songs)
    out = os.path.join(work, "out")
    iso = os.path.join(work, "reference.iso")
    zobrel = [ZOBREL, "--headless", "--yes", "--all-files", "--no-split", "--renumber", "smart"]
    variants = {
        "image": ([zobrel + ["--image", "--target", os.path.join(out, "Road"), playlist]], env),
        "xorriso": ([["xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", iso, os.path.join(source, "music")],
                     ["sync"]], env),
        "folder": ([zobrel + ["--no-image", "--target", os.path.join(out, "Road"), playlist]], env),
    }

    def prepare():
        remove(out)
        remove(iso)
        os.makedirs(out)

    times = run_times(variants, runs, prepare)
    label = "image of %d songs of 5 MiB (--image)" % count
    table.add(label, times["image"], times["xorriso"], "xorriso -as mkisofs -J -R + sync", "1.0")
    table.add(label, times["image"], times["folder"], "the same job writing the folder", "1.0")
    remove(source)

    # Many small songs: what each song costs the image beside what it costs the folder job.
    small = 500 if quick else 5000
    source = os.path.join(work, "image-small")
    songs = make_songs(os.path.join(source, "music"), small, 4096)
    playlist = os.path.join(source, "Road.m3u")
    write_playlist(playlist, songs)
    variants = {name: variants[name] for name in ("image", "folder")}
    variants["image"] = ([zobrel + ["--image", "--target", os.path.join(out, "Road"), playlist]], env)
    variants["folder"] = ([zobrel + ["--no-image", "--target", os.path.join(out, "Road"), playlist]], env)
    times = run_times(variants, runs, prepare)
    table.add("image of %d songs of 4 KiB (--image)" % small, times["image"], times["folder"],
              "the same job writing the folder", "1.5")
    remove(source)

    # Planning a large playlist over DVDs: sparse songs (the plan reads no byte of them), the dry run
    # showing each disc as the image library counts it.
    source = os.path.join(work, "image-plan")
    os.makedirs(os.path.join(source, "music"))
    songs = []
    for i in range(small):
        path = os.path.join(source, "music", "%05d - Song %d.mp3" % (i + 1, i + 1))
        with open(path, "wb") as song:
            song.truncate((5 << 20) + i)
        songs.append(path)
    playlist = os.path.join(source, "Road.m3u")
    write_playlist(playlist, songs)
    variants = {
        "plan": ([zobrel + ["--image", "--disc", "dvd", "--dry-run", "--target", os.path.join(out, "Road"),
                            playlist]], env),
        "xorriso": ([["sh", "-c", "xorriso -as mkisofs -quiet -J -R -print-size %s > /dev/null"
                      % shlex.quote(os.path.join(source, "music"))]], env),
    }
    times = run_times(variants, runs, prepare)
    table.add("planning %d songs of 5 MiB over DVDs (--dry-run)" % small, times["plan"], times["xorriso"],
              "xorriso -as mkisofs -print-size, one image", "under 2 s")
    remove(out)
    remove(iso)
    remove(source)


def describe_machine(work):
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    fs = subprocess.run(["stat", "-f", "-c", "%T", work], capture_output=True, text=True).stdout.strip()
    return "%s, %d cores, %s, file system %s" % (cpu, os.cpu_count(), platform.platform(), fs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--dir", default=None, help="where the data sets go (default: the system's temp folder)")
    parser.add_argument("--only",
                        default="copy,verify,clear,m3u,lookup,window,update,convert,resume,set,loudness,hostile,player,image,audiocd",
                        help="update-fat too, where the benchmark may mount (root)")
    parser.add_argument("--quick", action="store_true", help="small data sets, for a trial")
    args = parser.parse_args()

    build()
    work = tempfile.mkdtemp(prefix="zobrel-bench-", dir=args.dir)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    print("Machine: %s" % describe_machine(work))
    print("Runs: %d after one warm-up, medians" % args.runs, flush=True)
    table = Table()
    table.memory = None
    table.hostile = []
    try:
        only = args.only.split(",")
        if "copy" in only:
            bench_copy(work, args.runs, table, args.quick, env)
        if "verify" in only:
            bench_verify(work, args.runs, table, args.quick, env)
        if "clear" in only:
            bench_clear(work, args.runs, table, args.quick)
        if "m3u" in only:
            bench_m3u(work, args.runs, table, args.quick, env)
        if "lookup" in only:
            bench_lookup(work, args.runs, table, args.quick, env)
        if "window" in only:
            bench_window(work, args.runs, table, args.quick, env)
        if "update" in only:
            bench_update(work, args.runs, table, args.quick, env)
        if "update-fat" in only:
            bench_update(work, args.runs, table, args.quick, env, fat=True)
        if "convert" in only:
            bench_convert(work, args.runs, table, args.quick, env)
        if "resume" in only:
            bench_resume(work, args.runs, table, args.quick, env)
        if "set" in only:
            bench_set(work, args.runs, table, args.quick, env)
        if "loudness" in only:
            bench_loudness(work, args.runs, table, args.quick, env)
        if "hostile" in only:
            bench_hostile(work, table, env)
        if "player" in only:
            bench_player(work, args.runs, table, args.quick, env)
        if "image" in only:
            bench_image(work, args.runs, table, args.quick, env)
        if "audiocd" in only:
            bench_audiocd(work, args.runs, table, args.quick, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    table.print()
    if table.hostile:
        print()
        print("| hostile files | time | memory |")
        print("| --- | ---: | ---: |")
        print("\n".join(table.hostile))
    if table.memory:
        songs, growth, path_bytes, limit = table.memory
        print("| peak memory, %d-song list | %.1f MB | %.1f MB of paths | %.2f x paths | limit %.1f MB |" % (
            songs, growth / 1e6, path_bytes / 1e6, growth / path_bytes, limit / 1e6))


if __name__ == "__main__":
    sys.exit(main())
