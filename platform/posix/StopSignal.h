// "The program has been asked to stop": noted by the program's handler of
// SIGINT, SIGTERM and SIGHUP, read by waits that must not outlast such a request
// (the endpoint lock), so that a program stuck behind another one still
// ends when it is told to.
#pragma once

namespace hv {

// Safe to call from a signal handler.
void NoteStopSignal();
bool StopSignalled();

// The stop signals go to `handler` (with the sigaction flags `flags`):
// SIGINT, SIGTERM, and SIGHUP (the terminal the program was started from has
// gone) unless the program was started under nohup. SIGPIPE is ignored: a
// console line written to a pipe whose reader has gone (a tee ended by the
// same Ctrl+C) fails instead of ending the program before its exit steps.
// The programs it starts get every signal at its default (WinExec).
void CatchStopSignals(void (*handler)(int), int flags);

} // namespace hv
