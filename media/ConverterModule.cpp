/*
 * Resolves the audio module's entry point once and gives each caller the same converter from then
 * on.
 */
#include "ConverterModule.h"

#include <mutex>

#include "platform/Module.h"

namespace media::ConverterModule {

const SongConverter* Get(std::string& why)
{
    static std::once_flag loaded;
    static const SongConverter* converter = nullptr;
    static std::string failure;
    std::call_once(loaded, [] {
        using EntryPoint = const SongConverter* (*)();
        if (const auto entry = reinterpret_cast<EntryPoint>(
                platform::Module::Entry("zobrel-media.so", "ZobrelMediaConverter", failure))) {
            converter = entry();
        }
    });
    // Copied on each call, so later callers also learn why the first load failed.
    why = failure;
    return converter;
}

} // namespace media::ConverterModule
