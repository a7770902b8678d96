#pragma once

#include <string>

namespace media {

class SongConverter;

// The audio module (zobrel-media.so), loaded the first time a job converts, so that a run that
// converts nothing starts without the codec libraries.
namespace ConverterModule {

// The module's converter; null with the reason in why when the module cannot be loaded.
const SongConverter* Get(std::string& why);

} // namespace ConverterModule

} // namespace media
