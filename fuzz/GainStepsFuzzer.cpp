// libFuzzer target: the lossless change of an MP3's level on bytes of any kind, given in pieces
// of any size. It reads and writes only inside what it is given (the sanitizers watch that); it
// never changes the length; what it returns as done is at most what it was given, and all of it at
// the end; fed the same bytes whole or in pieces, it changes them alike.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/Mp3GainSteps.h"

namespace {

// The bytes changed in pieces whose sizes the first byte of the input sets.
std::string Changed(std::string bytes, int steps, size_t piece, size_t* clamped)
{
    media::Mp3GainSteps stepper(steps);
    std::string out;
    size_t at = 0;
    std::string held;
    while (at < bytes.size() || !held.empty()) {
        const size_t take = std::min(piece, bytes.size() - at);
        held += bytes.substr(at, take);
        at += take;
        const bool more = at < bytes.size();
        const size_t done = stepper.Change(held.data(), held.size(), more);
        if (done > held.size() || (!more && done != held.size())) {
            std::abort();
        }
        out += held.substr(0, done);
        held.erase(0, done);
        if (!more && !held.empty()) {
            std::abort();
        }
        if (take == 0 && done == 0 && more) {
            std::abort(); // no progress
        }
    }
    *clamped = stepper.Clamped();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int steps = static_cast<int8_t>(data[0]) % 16;
    const size_t piece = 1 + data[1] % 64 * 64;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t clamped = 0;
    const std::string whole = Changed(bytes, steps, bytes.size() + 1, &clamped);
    if (whole.size() != bytes.size() || Changed(bytes, steps, piece, &clamped) != whole) {
        std::abort();
    }
    return 0;
}
