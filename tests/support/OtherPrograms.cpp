#include "OtherPrograms.h"

#include <cstdio>
#include <memory>

namespace OtherPrograms {

std::string Output(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    char buffer[4096];
    size_t read = 0;
    while (pipe && (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        text.append(buffer, read);
    }
    return text;
}

bool Have(const std::string& program)
{
    return !Output("command -v " + program + " 2>/dev/null").empty();
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace OtherPrograms
