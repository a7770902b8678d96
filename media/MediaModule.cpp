// The entry of the audio module: the program loads it only when a job converts songs, so that
// other runs never load the codec libraries.

#include "Mp3Converter.h"

extern "C" __attribute__((visibility("default"))) const media::SongConverter* ZobrelMediaConverter()
{
    static const media::Mp3Converter converter;
    return &converter;
}
