// The window system's start: the host, the loop's pump behind WinSlice and
// the stop signals, once. Every entry point that can come first calls it
// (the first window, dialog or font, the application object, the harness).
// Not for use outside platform/.
#pragma once

namespace hv::win {

void StartWindowSystem();

} // namespace hv::win
