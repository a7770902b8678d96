#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// One run of the real program with the fault library preloaded (ZOBREL_FAULT and
// ZOBREL_FAULT_COUNT as the environment gives them), its settings in the folder given.
struct ProgramRun
{
    int exitStatus = -1; // -1 when killed by a signal
    std::string out;
    std::string err;

    // extraEnvironment: NAME=VALUE lines added to this process's environment. A kill after the
    // given microseconds when not negative.
    static ProgramRun Of(const std::vector<std::string>& arguments, const std::string& configFolder,
        const std::vector<std::string>& extraEnvironment = {}, int killAfterMicroseconds = -1);

    // The same, and when the program stops itself (a fault "NAME:N:stop"), whileStopped runs before
    // it is continued.
    static ProgramRun Of(const std::vector<std::string>& arguments, const std::string& configFolder,
        const std::vector<std::string>& extraEnvironment, const std::function<void()>& whileStopped);
};

// What a run with ZOBREL_FAULT_COUNT=countFile called: each function's name and how often.
std::map<std::string, long> CallCounts(const std::string& countFile);
