// Stop requests: SIGINT, SIGTERM and SIGHUP close the main window as the
// operator's close does, so the program's exit steps run; a second signal ends the loop.
// And --snapshot, which writes the windows once the start-up has settled.
// Not for use outside platform/.
#pragma once

#include <string>

namespace hv::win {

void WatchStopSignals(); // from the window system's start
// True from a stop request until the main window's close has begun, and
// after a second stop request: a dialog opened then is cancelled at once.
bool StopCancelsDialogs();
void ResetStopRequests(); // the harness: the next signal is a first one again

// The display has gone: the program's display-lost steps, once
// (SetDisplayLostSteps); the window system ends the program after them.
void DisplayLost();

// --snapshot=FILE.png (empty: none).
void SetSnapshotPath(std::string path);

} // namespace hv::win
