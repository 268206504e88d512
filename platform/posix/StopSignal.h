// "The program has been asked to stop": noted by the program's handler of
// SIGINT, SIGTERM and SIGHUP, read by waits that must not outlast such a request
// (the endpoint lock), so that a program stuck behind another one still
// ends when it is told to.
#pragma once

namespace hv {

// Safe to call from a signal handler.
void NoteStopSignal();
bool StopSignalled();

} // namespace hv
