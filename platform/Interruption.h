#pragma once

// A request to stop, from SIGINT (Ctrl+C) or SIGTERM, that long work checks between its steps so
// that it can end cleanly: no partial file, a clear message. A second signal ends the program at
// once, as it would have without this.
namespace platform::Interruption {

void CatchSignals();
void ReleaseSignals();

bool Requested();
// True once a caught signal asked to stop, rather than the program itself (a window's Stop).
bool Signalled();
// A descriptor that becomes readable when a signal is caught, for an event loop to wait on; made
// on the first call (before CatchSignals), -1 where no pipe can be had.
int SignalDescriptor();
void Request();
void Clear();

} // namespace platform::Interruption
