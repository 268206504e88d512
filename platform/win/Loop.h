// The message queue and the loop: posted messages, internal calls and input
// in the order they came, sent messages at once, paints when the queue is
// empty, timers last; descriptors watched through the host; the waits of
// dialogs inside the loop. Not for use outside platform/.
#pragma once

#include "platform/Windows.h"

#include <functional>
#include <string>
#include <vector>

namespace hv {
class MessagePump;
}

namespace hv::win {

struct WindowRec;

// The loop's pump behind WinSlice, and the thread the loop belongs to (it
// takes no message on another).
MessagePump& LoopPump();
void BindLoopToThisThread();
// The program's command line as the kernel has it (the host is started with it).
std::vector<std::string> ProgramArgs();

double NowMs(); // the window system's clock (the harness's clock in tests)
void SetTestClock(bool on);
void AdvanceTestClock(double ms);

// Queues for the loop; consecutive mouse moves of one window coalesce.
void PostRaw(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostInternal(std::function<void()> fn);
// The operator's input as the host handed it over, for the input routing to
// deliver when the loop takes it: `deliver` runs with the handle of the
// top-level window it came to (which follows a change of handle; the call
// goes when the window does). LastQueuedInput tells whether input of `kind`
// for that window is the last thing queued, so a mouse move may be folded
// into the one before.
void QueueInputCall(HWND top, const void* kind, std::function<void(HWND top)> deliver);
bool LastQueuedInput(const void* kind, HWND top);
LRESULT Dispatch(WindowRec* r, UINT msg, WPARAM wParam, LPARAM lParam, bool sent);
void AddToPaintList(WindowRec* r);
void RemoveFromQueue(HWND hwnd);
void RekeyQueue(HWND from, HWND to);
void KillTimersOf(HWND hwnd);
void RekeyTimers(HWND from, HWND to);

enum class StepResult { Did, Nothing, Quit };
// One unit of work: the host's events, then one message, paint, timer or
// descriptor callback. With wait, blocks until something can be done.
StepResult Step(bool wait);

// A dialog's wait: runs the loop until `done`, until CancelModalLoops, or
// until the quit request comes (then it is left pending for the outer loop).
enum class ModalEnd { Done, Cancelled, Quit };
ModalEnd RunModal(const std::function<bool()>& done);
int ModalDepth(); // how many such waits run, one inside the other
void CancelModalLoops(); // every wait that runs ends as cancelled
// Queues fn once no dialog's wait runs (at once when none does).
void WhenNoModalLoop(std::function<void()> fn);

// Called at the start of every step (false) and when the loop has nothing
// left to do (true); while one is set the loop wakes at least every 50 ms.
void SetIdleWatch(std::function<void(bool idle)> watch);

// The host: a descriptor it watches for us is readable.
void FdReadable(int fd);

void RequestQuit(int code);
int QuitCode();
void ResetLoop(); // the harness: empty queue, no paints, timers or quit pending

// The message spy of the harness.
using SpyFn = std::function<void(HWND, UINT, WPARAM, LPARAM, bool sent)>;
void SetSpy(SpyFn fn);

} // namespace hv::win
