#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Loudness.h"

namespace media {

// What a song's copy gets of its loudness: its level changed, or ReplayGain tags that tell players
// how to change it.
struct SongLevel
{
    double gainDb = 0; // a converted song's audio raised or lowered by this before it is encoded
    int gainSteps = 0; // a copied MP3's frames' global gain moved by this many steps of 1.5 dB
    double peakDb = 0; // the true peak the copy is expected to reach with its gain (dBTP)
    // Fields the MP3 copy's tag carries ("REPLAYGAIN_TRACK_GAIN", "-3.52 dB"), in their order.
    std::vector<std::pair<std::string, std::string>> tags;
    // Set where the level is decided from the song's own loudness as it is converted: the song is
    // decoded once, held, measured, and encoded with the gain that decide sets from the
    // measurement. decide returns true where it wants the true peak first (it decided on the
    // sample peak, and the copy comes near the ceiling); it is then called again with it.
    std::function<bool(const Loudness& measured, SongLevel& level)> decide;

    bool ChangesAudio() const { return gainDb != 0 || gainSteps != 0 || decide; }
    bool Any() const { return ChangesAudio() || !tags.empty(); }
};

// How copies are encoded: VBR quality 2 (about 190 kbps) unless a constant bitrate is asked for,
// which some old units want.
struct Mp3Settings
{
    // The constant bitrates that MPEG-1 layer III frames can have, in kbps.
    static constexpr int kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kVbrQuality = 2;
    static constexpr int kTypicalVbrKbps = 190; // what quality 2 averages on music

    int bitrateKbps = 0; // 0: VBR quality 2
    // What the player takes (its profile's limits; these defaults are any player's):
    bool id3v2 = true;       // an ID3v2.3 tag first; false: the ID3v1 tag alone
    int coverPixels = 500;   // the longest side of the cover, a baseline JPEG; 0: no cover
    int highestRate = 48000; // Hz
    bool retagMp3 = false;   // MP3 songs are copied with their tags written as converted songs' are
    SongLevel level {};      // the song's own, where the job evens out loudness or tags it

    // The most bytes an MP3 of this many seconds takes, for the room check before anything is
    // written: the encoder's highest bitrate (or the constant one), and room for the tags and the
    // cover.
    unsigned long long MostBytes(double seconds) const;

    // The bytes it will take, for the room of a folder that grows as it is written: the constant
    // bitrate, or the highest average of VBR, and its tags with a cover as covers come.
    unsigned long long ExpectedBytes(double seconds) const;

    // About the bytes it takes, for the progress before the copy is made.
    unsigned long long LikelyBytes(double seconds) const;

    // The most bytes an MP3 song of this size takes once its tags are rewritten.
    unsigned long long RetaggedBytes(unsigned long long songBytes) const;

    // How the manifest names the conversion, so that an update keeps only copies made alike.
    std::string Method() const;

    // The settings that a player's profile sets: its highest bitrate (a constant one where VBR
    // could go beyond it), sample rate, cover and tags.
    static Mp3Settings For(
        int bitrateKbps, int highestKbps, int highestRate, int coverPixels, bool id3v1Only, bool retagMp3);
};

} // namespace media
