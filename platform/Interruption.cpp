#include "Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform::Interruption {

namespace {

std::atomic<bool> g_requested {false};
std::atomic<bool> g_signalled {false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// The pipe whose read end becomes readable when a signal is caught: an event loop waits on it.
int g_pipe[2] = {-1, -1};

void OnSignal(int)
{
    g_requested.store(true, std::memory_order_relaxed);
    g_signalled.store(true, std::memory_order_relaxed);
    if (g_pipe[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
        errno = saved;
    }
}

void Handle(int signal, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void CatchSignals()
{
    // SA_RESETHAND: the first signal asks to stop, the next one takes its default course.
    Handle(SIGINT, &OnSignal, SA_RESETHAND);
    Handle(SIGTERM, &OnSignal, SA_RESETHAND);
}

void ReleaseSignals()
{
    Handle(SIGINT, SIG_DFL, 0);
    Handle(SIGTERM, SIG_DFL, 0);
}

int SignalDescriptor()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    }
    return g_pipe[0];
}

bool Signalled()
{
    return g_signalled.load(std::memory_order_relaxed);
}

bool Requested()
{
    return g_requested.load(std::memory_order_relaxed);
}

void Request()
{
    g_requested.store(true, std::memory_order_relaxed);
}

void Clear()
{
    g_requested.store(false, std::memory_order_relaxed);
}

} // namespace platform::Interruption
