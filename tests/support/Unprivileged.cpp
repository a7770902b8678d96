#include "Unprivileged.h"

#include <cstdio>
#include <grp.h>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

} // namespace

::testing::AssertionResult AsUnprivileged(const std::function<bool()>& body)
{
    if (::geteuid() != 0) {
        return body() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "see standard error";
    }
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return ::testing::AssertionFailure() << "fork failed";
    }
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        const bool ok = dropped && body();
        std::cerr.flush();
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the unprivileged run failed; see its standard error";
}

bool Same(const char* what, const std::string& got, const std::string& expected)
{
    if (got != expected) {
        std::cerr << what << ":\n  got      " << got << "\n  expected " << expected << '\n';
        return false;
    }
    return true;
}
