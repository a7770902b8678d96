#include "ProgramRun.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

extern char** environ;

namespace {

ProgramRun Run(const std::vector<std::string>& arguments, const std::string& configFolder,
    const std::vector<std::string>& extraEnvironment, int killAfterMicroseconds,
    const std::function<void()>& whileStopped)
{
    std::vector<std::string> given = {"XDG_CONFIG_HOME=" + configFolder, "LD_PRELOAD=" ZOBREL_FAULT_LIBRARY,
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    given.insert(given.end(), extraEnvironment.begin(), extraEnvironment.end());
    // A variable given here takes the place of this process's: the first of a name is the one read.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view name = std::string_view(*variable).substr(0, std::string_view(*variable).find('='));
        const bool replaced = std::any_of(given.begin(), given.end(),
            [&](const std::string& other) { return other.starts_with(std::string(name) + '='); });
        if (!replaced) {
            environment.emplace_back(*variable);
        }
    }
    environment.insert(environment.end(), given.begin(), given.end());
    std::vector<std::string> all = {ZOBREL_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const TempFolder outputs;
    const std::string outPath = outputs / "stdout.txt";
    const std::string errPath = outputs / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, ZOBREL_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (spawned != 0) {
        return run;
    }
    if (killAfterMicroseconds >= 0) {
        ::usleep(static_cast<useconds_t>(killAfterMicroseconds));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, whileStopped ? WUNTRACED : 0);
    if (WIFSTOPPED(status)) {
        whileStopped();
        ::kill(child, SIGCONT);
        ::waitpid(child, &status, 0);
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    return run;
}

} // namespace

ProgramRun ProgramRun::Of(const std::vector<std::string>& arguments, const std::string& configFolder,
    const std::vector<std::string>& extraEnvironment, int killAfterMicroseconds)
{
    return Run(arguments, configFolder, extraEnvironment, killAfterMicroseconds, {});
}

ProgramRun ProgramRun::Of(const std::vector<std::string>& arguments, const std::string& configFolder,
    const std::vector<std::string>& extraEnvironment, const std::function<void()>& whileStopped)
{
    return Run(arguments, configFolder, extraEnvironment, -1, whileStopped);
}

std::map<std::string, long> CallCounts(const std::string& countFile)
{
    std::map<std::string, long> counts;
    std::istringstream lines(ReadWholeFile(countFile));
    for (std::string name; lines >> name;) {
        lines >> counts[name];
    }
    return counts;
}
