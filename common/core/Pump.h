// The message pump that long loops of the suite call between their steps, so
// that windows keep repainting and answering while an import or a compile
// runs. The pure library only knows this interface; the platform layer's
// application object installs the real pump when a program's message loop
// starts. Without one (tests, batch runs) WinSlice finds no message.
#pragma once

#include <cstdint>

namespace hv {

class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Takes at most one pending message from the program's queue, without
    // waiting, and dispatches it. Returns false when there was none. On the
    // quit request it sets ProgShutDown and throws QuitRequested, which the
    // message loop catches, so that the program's exit steps still run.
    virtual bool DispatchOne() = 0;
};

// Thrown by a pump that meets the quit request inside WinSlice or WinDelay.
struct QuitRequested {};

void SetMessagePump(MessagePump* pump);
MessagePump* GetMessagePump();

// Set once, when the pump meets the quit request; from then on WinSlice and
// WinDelay return at once.
extern bool ProgShutDown;

// Lets at most one pending window message run. Always false when it returns.
bool WinSlice();

// Waits Msecs milliseconds while letting window messages run.
void WinDelay(int16_t Msecs);

} // namespace hv
