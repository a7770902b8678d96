#include "Interruption.h"

#include <atomic>
#include <csignal>

namespace platform::Interruption {

namespace {

std::atomic<bool> g_requested {false};
std::atomic<bool> g_signalled {false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnSignal(int)
{
    g_requested.store(true, std::memory_order_relaxed);
    g_signalled.store(true, std::memory_order_relaxed);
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
