// The window form of DISCFEED: the area picker, the file dialog and the
// status bar over the same import loop as the batch form (Import.h).
#pragma once

namespace hv {

// Runs the window form; returns the exit code.
int RunDiscFeedWindow(int argc, char** argv);

} // namespace hv
