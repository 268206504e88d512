// The message queue and the loop. Our queue is the source of truth: the
// host's input events are turned into queued input, and handlers run only
// from here, never from inside a host callback (so an exception such as the
// quit request can unwind through our frames). Sent messages run at
// once; posted ones queue; a paint is made when the queue is empty and a
// window has something to paint; timers come last and coalesce.
#include "platform/win/Loop.h"

#include "common/core/Pump.h"
#include "platform/win/Host.h"
#include "platform/win/Menus.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <utility>

namespace hv::win {

namespace {

// Keeps one queue of messages, descriptor callbacks, internal calls and input, and does one unit
// of work per Step. Step lets the host add its events and runs the front item; only with an empty
// queue does it go on to a pending quit, then a paint, then a due timer, then the idle work and
// the wait. RunModal repeats Step inside a handler, so handlers can nest and may change the queue,
// timers and windows under the code that called them. PumpOneMessage runs a single step without
// waiting and turns a quit into an exception.
struct Item {
    enum Kind : uint8_t { Msg, Fd, Fn, Input } kind = Msg;
    HWND hwnd = 0; // a message's window; the top-level window of input
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    int fd = -1;
    std::function<void()> fn;
    const void* inputKind = nullptr;
    std::function<void(HWND)> deliver;
};

std::deque<Item>& Queue() {
    static std::deque<Item> q;
    return q;
}

bool g_quit = false;
int g_quitCode = 0;
int g_modalDepth = 0;   // dialogs' wait loops running, one inside the other
uint64_t g_modalCancel = 0; // counts CancelModalLoops
std::vector<std::function<void()>> g_whenNoModal;
std::function<void(bool)> g_idleWatch;
// True while the host processes events or waits; a Step reached from one of its callbacks then
// does not enter ProcessEvents a second time.
bool g_inHost = false;
// Far in the past, so the 5 ms limit does not hold back the first look at the host.
double g_lastHost = -1e9;
SpyFn g_spy;
RemoteRouter g_router;

bool g_testClock = false;
double g_testNow = 0;

std::vector<HWND>& PaintList() {
    static std::vector<HWND> v;
    return v;
}

// A timer with hwnd 0 belongs to no window and is identified by its id alone; SetTimer accepts one
// only with a proc, as no window could take its WM_TIMER.
struct Timer {
    HWND hwnd = 0;
    UINT id = 0;
    double period = kTimerTickMs;
    double due = 0;
    TIMERPROC proc;
};
std::vector<Timer>& Timers() {
    static std::vector<Timer> t;
    return t;
}

struct Watch {
    std::function<void()> cb;
    // Set while an item for this descriptor waits in the queue, so that repeated reports add no
    // second one.
    bool queued = false;
};
std::map<int, Watch>& Watches() {
    static std::map<int, Watch> w;
    return w;
}

std::thread::id g_loopThread;
bool g_bound = false;

class Pump final : public MessagePump {
public:
    bool DispatchOne() override { return PumpOneMessage(); }
};

double WallMs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

// The host's events, at most every 5 ms while our queue has work.
void ProcessHost(bool force) {
    if (g_inHost)
        return;
    // Wall time, not NowMs: under the test clock time stands still, and the 5 ms limit would then
    // hold for as long as the queue had work.
    double now = WallMs();
    if (!force && !Queue().empty() && now - g_lastHost < 5.0)
        return;
    g_inHost = true;
    TheHost().ProcessEvents();
    g_inHost = false;
    g_lastHost = WallMs();
}

bool PaintOne() {
    auto& list = PaintList();
    for (size_t i = 0; i < list.size(); ++i) {
        HWND h = list[i];
        WindowRec* r = FindRec(h);
        if (!r || r->update.IsEmpty()) {
            if (r)
                r->inPaintList = false;
            list.erase(list.begin() + ptrdiff_t(i));
            // Stepping back keeps the loop on the entry that moved into this place; at index 0 the
            // unsigned value wraps and the loop's increment brings it back to 0.
            --i;
            continue;
        }
        if (!IsShowing(r))
            continue; // painted once it is shown
        // Taken off the list before the handler runs, so that an AddToPaintList during the paint
        // queues the window again instead of being lost.
        list.erase(list.begin() + ptrdiff_t(i));
        r->inPaintList = false;
        r->beganPaint = false;
        Dispatch(r, WM_PAINT, 0, 0, false);
        // A handler that did not paint leaves nothing to paint, as the
        // default handling would.
        if (FindRec(h) == r && !r->beganPaint) {
            r->update.Clear();
            r->updateErase = false;
        }
        return true;
    }
    return false;
}

bool TimerOne() {
    auto& timers = Timers();
    if (timers.empty())
        return false;
    double now = NowMs();
    // The timer longest overdue wins, and on a tie the one set first; timers.size() stands for
    // none found.
    size_t best = timers.size();
    for (size_t i = 0; i < timers.size(); ++i)
        if (timers[i].due <= now && (best == timers.size() || timers[i].due < timers[best].due))
            best = i;
    if (best == timers.size())
        return false;
    Timer& t = timers[best];
    // Ticks missed meanwhile coalesce into this one; the next falls on the grid.
    t.due += t.period * (std::floor((now - t.due) / t.period) + 1.0);
    // Copied out because the callback may set or kill timers, which can move or destroy the entry
    // t refers to.
    HWND hwnd = t.hwnd;
    UINT id = t.id;
    TIMERPROC proc = t.proc;
    if (proc) {
        proc(hwnd, WM_TIMER, id, GetTickCount());
    } else if (WindowRec* r = FindRec(hwnd)) {
        Dispatch(r, WM_TIMER, WPARAM(id), 0, false);
    }
    return true;
}

void RunFd(int fd) {
    auto it = Watches().find(fd);
    // The watch may have been removed after its item was queued.
    if (it == Watches().end())
        return;
    // Cleared before the callback, so data that arrives while it runs can queue a new item.
    it->second.queued = false;
    // A copy, since the callback may unwatch its own descriptor and so destroy the stored function
    // while it runs.
    std::function<void()> cb = it->second.cb;
    // Asks the host to watch the descriptor again once the callback is over, also when it ends by
    // an exception, but not if the callback removed the watch.
    struct Rearm {
        int fd;
        ~Rearm() {
            if (Watches().count(fd))
                TheHost().WatchFd(fd);
        }
    } rearm{fd};
    cb();
}

// Returns -1 when no timer is set, which Step tells apart from a real due time by its sign.
double NextTimerDue() {
    double due = -1;
    for (const Timer& t : Timers())
        if (due < 0 || t.due < due)
            due = t.due;
    return due;
}

} // namespace

std::vector<std::string> ProgramArgs() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    // Each argument ends with a zero byte, so "app\0-x\0" gives "app" and "-x", and an empty
    // argument is kept as an empty string.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
            args.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    // Nothing could be read; callers still get a program name at index 0.
    if (args.empty())
        args.push_back("harborvue");
    return args;
}

double NowMs() { return g_testClock ? g_testNow : WallMs(); }

void SetTestClock(bool on) {
    // The test clock starts from the current wall time, so due times already set keep their
    // meaning; switching it on twice does not move it.
    if (on && !g_testClock)
        g_testNow = WallMs();
    g_testClock = on;
}
void AdvanceTestClock(double ms) { g_testNow += ms; }

void BindLoopToThisThread() {
    g_loopThread = std::this_thread::get_id();
    g_bound = true;
}

MessagePump& LoopPump() {
    static Pump pump;
    return pump;
}

void PostRaw(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Item it;
    it.hwnd = hwnd;
    it.msg = msg;
    it.wp = wParam;
    it.lp = lParam;
    Queue().push_back(std::move(it));
}

void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& q = Queue();
    if (msg == WM_MOUSEMOVE && !q.empty()) {
        Item& last = q.back();
        // Only the very last item is folded, and only with the same window and the same wParam: a
        // click queued between two moves keeps its place, and the later move stays behind it.
        if (last.kind == Item::Msg && last.msg == WM_MOUSEMOVE && last.hwnd == hwnd && last.wp == wParam) {
            last.lp = lParam;
            return;
        }
    }
    PostRaw(hwnd, msg, wParam, lParam);
}

void QueueInputCall(HWND top, const void* kind, std::function<void(HWND top)> deliver) {
    Item it;
    it.kind = Item::Input;
    it.hwnd = top;
    it.inputKind = kind;
    it.deliver = std::move(deliver);
    Queue().push_back(std::move(it));
}

bool LastQueuedInput(const void* kind, HWND top) {
    const auto& q = Queue();
    // The kind is compared by address and never read, so each sort of input needs its own object
    // with a stable address.
    return !q.empty() && q.back().kind == Item::Input && q.back().inputKind == kind && q.back().hwnd == top;
}

void PostInternal(std::function<void()> fn) {
    Item it;
    // The item carries no window, so RemoveFromQueue leaves it in place when a window goes; fn
    // must look up the windows it needs when it runs.
    it.kind = Item::Fn;
    it.fn = std::move(fn);
    Queue().push_back(std::move(it));
}

LRESULT Dispatch(WindowRec* r, UINT msg, WPARAM wParam, LPARAM lParam, bool sent) {
    TWindow* obj = r->obj;
    if (!obj)
        return 0;
    if (g_spy)
        g_spy(r->hwnd, msg, wParam, lParam, sent);
    TMessage m{r->hwnd, msg, wParam, lParam, 0};
    // The depth counts the WndProc calls running on this object. The guard lowers it even when a
    // handler throws, and runs the pending deletes only afterwards, so the object may be gone once
    // the guard has finished.
    ++WindowInternals::Depth(obj);
    struct Guard {
        TWindow* o;
        ~Guard() {
            --WindowInternals::Depth(o);
            RunPendingDeletes();
        }
    } guard{obj};
    obj->WndProc(m);
    return m.Result;
}

// The flag saves searching the list for duplicates; PaintOne clears it when it takes the window
// off.
void AddToPaintList(WindowRec* r) {
    if (r->inPaintList)
        return;
    r->inPaintList = true;
    PaintList().push_back(r->hwnd);
}

void RemoveFromQueue(HWND hwnd) {
    auto& q = Queue();
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const Item& i) {
                               // Descriptor callbacks and internal calls stay, since they belong
                               // to no window.
                               return (i.kind == Item::Msg || i.kind == Item::Input) && i.hwnd == hwnd;
                           }),
            q.end());
    auto& p = PaintList();
    p.erase(std::remove(p.begin(), p.end(), hwnd), p.end());
}

// Items keep their place in the queue, so the order of messages survives a change of handle.
void RekeyQueue(HWND from, HWND to) {
    for (Item& i : Queue()) {
        if ((i.kind == Item::Msg || i.kind == Item::Input) && i.hwnd == from)
            i.hwnd = to;
    }
    for (HWND& h : PaintList())
        if (h == from)
            h = to;
}

void KillTimersOf(HWND hwnd) {
    auto& t = Timers();
    // The test for 0 protects the timers without a window, which all share that handle.
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && hwnd != 0; }), t.end());
}

void RekeyTimers(HWND from, HWND to) {
    for (Timer& t : Timers())
        if (t.hwnd == from)
            t.hwnd = to;
}

// Only sets a flag, which Step looks at once the queue is empty, so messages posted before the
// quit are still handled. A WM_QUIT posted as a message instead takes effect at its place in the
// queue.
void RequestQuit(int code) {
    g_quit = true;
    g_quitCode = code;
}
int QuitCode() { return g_quitCode; }

void SetSpy(SpyFn fn) { g_spy = std::move(fn); }

void SetIdleWatch(std::function<void(bool idle)> watch) { g_idleWatch = std::move(watch); }

namespace {
void CallIdleWatch(bool idle) {
    if (std::function<void(bool)> w = g_idleWatch) // it may clear itself
        w(idle);
}
} // namespace

StepResult Step(bool wait) {
    CallIdleWatch(false);
    // An empty queue forces a look at the host, as there is nothing else to run first.
    ProcessHost(Queue().empty());
    if (!Queue().empty()) {
        // Moved out and popped before it runs: the handler may post, clear the queue or run a
        // nested loop, which would otherwise meet the same item again.
        Item it = std::move(Queue().front());
        Queue().pop_front();
        switch (it.kind) {
        case Item::Msg:
            if (it.msg == WM_QUIT) {
                g_quitCode = it.wp;
                return StepResult::Quit;
            }
            if (WindowRec* r = FindRec(it.hwnd))
                Dispatch(r, it.msg, it.wp, it.lp, false);
            break;
        case Item::Fd:
            RunFd(it.fd);
            break;
        case Item::Fn:
            if (it.fn)
                it.fn();
            break;
        case Item::Input:
            if (it.deliver)
                it.deliver(it.hwnd);
            break;
        }
        return StepResult::Did;
    }
    if (g_quit) {
        // The quit is reported once; RunModal has to queue it anew for the loop outside.
        g_quit = false;
        return StepResult::Quit;
    }
    if (PaintOne())
        return StepResult::Did;
    if (TimerOne())
        return StepResult::Did;
    RebuildMenuBars();
    FlushShown();
    CallIdleWatch(true);
    // The idle work above may itself have queued something; without this test the loop would go to
    // sleep with work pending.
    if (!Queue().empty() || g_quit)
        return StepResult::Did;
    if (!wait)
        return StepResult::Nothing;
    double due = NextTimerDue();
    int timeout = -1;
    // Rounded up, so that 12.3 ms becomes 13 and the loop does not wake just before the timer is
    // due and spin. The test clock is left out because waiting does not move it.
    if (due >= 0 && !g_testClock)
        timeout = std::max(0, int(std::ceil(due - NowMs())));
    else if (g_idleWatch)
        timeout = 50;
    g_inHost = true;
    TheHost().WaitForEvents(timeout);
    g_inHost = false;
    g_lastHost = WallMs();
    // Events that came in during the wait are only queued by now; the next step runs them.
    return StepResult::Did;
}

ModalEnd RunModal(const std::function<bool()>& done) {
    ++g_modalDepth;
    // Every running wait compares the counter with its own starting value. If two waits began at
    // 3, one CancelModalLoops makes it 4 and ends both, while a dialog opened later starts from 4
    // and is not affected.
    const uint64_t cancelAtStart = g_modalCancel;
    struct Depth {
        ~Depth() {
            // What waited for no dialog's loop to run is queued now.
            if (--g_modalDepth == 0)
                for (auto& fn : std::exchange(g_whenNoModal, {}))
                    PostInternal(std::move(fn));
        }
    } depth;
    while (!done()) {
        if (g_modalCancel != cancelAtStart)
            return ModalEnd::Cancelled;
        if (Step(true) == StepResult::Quit) {
            // The loop outside the dialog sees the quit next.
            Item it;
            it.msg = WM_QUIT;
            it.wp = WPARAM(g_quitCode);
            // Step has already consumed the quit, so it goes back as a message, at the front so
            // that the outer loop takes it before other work.
            Queue().push_front(std::move(it));
            return ModalEnd::Quit;
        }
    }
    // A cancel wins even if done() became true in the same step.
    return g_modalCancel != cancelAtStart ? ModalEnd::Cancelled : ModalEnd::Done;
}

int ModalDepth() { return g_modalDepth; }

void CancelModalLoops() { ++g_modalCancel; }

void WhenNoModalLoop(std::function<void()> fn) {
    if (g_modalDepth == 0)
        PostInternal(std::move(fn));
    else
        g_whenNoModal.push_back(std::move(fn));
}

void ResetLoop() {
    g_whenNoModal.clear();
    Queue().clear();
    PaintList().clear();
    Timers().clear();
    g_quit = false;
    g_quitCode = 0;
    // The items these flags spoke of went with the queue; left set, they would make FdReadable
    // ignore the descriptors from then on.
    for (auto& w : Watches())
        w.second.queued = false;
}

void FdReadable(int fd) {
    auto it = Watches().find(fd);
    if (it == Watches().end() || it->second.queued)
        return;
    it->second.queued = true;
    Item item;
    item.kind = Item::Fd;
    item.fd = fd;
    Queue().push_back(std::move(item));
}

} // namespace hv::win

namespace hv {

using namespace hv::win;

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // Posting runs no handler, so the list of windows cannot change under this loop, unlike in
        // SendMessage.
        for (WindowRec* r : TopLevels())
            PostRaw(r->hwnd, msg, wParam, lParam);
        return TRUE;
    }
    if (hwnd == 0) {
        PostRaw(0, msg, wParam, lParam); // for the loop itself (WM_QUIT ends it)
        return TRUE;
    }
    if (FindRec(hwnd)) {
        PostRaw(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    if (g_router) {
        LRESULT ignored = 0;
        // The fifth argument tells the router that the message is posted and no result is awaited;
        // SendMessage passes false.
        return g_router(hwnd, msg, wParam, lParam, true, &ignored) ? TRUE : FALSE;
    }
    return FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // Handles are collected first and looked up one by one, because a handler may destroy
        // windows that are still to come.
        std::vector<HWND> tops;
        for (WindowRec* r : TopLevels())
            tops.push_back(r->hwnd);
        for (HWND h : tops)
            if (WindowRec* r = FindRec(h))
                Dispatch(r, msg, wParam, lParam, true);
        return 0;
    }
    if (WindowRec* r = FindRec(hwnd))
        return Dispatch(r, msg, wParam, lParam, true);
    if (hwnd && g_router) {
        LRESULT result = 0;
        if (g_router(hwnd, msg, wParam, lParam, false, &result))
            return result;
    }
    return 0;
}

void PostQuitMessage(int exitCode) { RequestQuit(exitCode); }

UINT SetTimer(HWND hwnd, UINT idEvent, UINT ms, TIMERPROC proc) {
    if (hwnd && !FindRec(hwnd))
        return 0;
    auto& timers = Timers();
    if (hwnd == 0) {
        if (!proc)
            return 0;
        UINT id = 1;
        // Takes the lowest free id and ignores the caller's: with 1 and 2 in use the new timer
        // gets 3.
        while (std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == 0 && t.id == id; }))
            ++id;
        idEvent = id;
    }
    // The period is rounded up to whole ticks and is at least one, even for 0 ms. The small
    // subtraction keeps an exact multiple, such as two ticks, from becoming three through a
    // rounding error.
    double ticks = std::max(1.0, std::ceil(double(ms) / kTimerTickMs - 1e-9));
    Timer t;
    t.hwnd = hwnd;
    t.id = idEvent;
    t.period = ticks * kTimerTickMs;
    t.due = NowMs() + t.period;
    t.proc = std::move(proc);
    for (Timer& old : timers)
        if (old.hwnd == hwnd && old.id == idEvent) {
            // Setting a window's timer again replaces its period and proc and starts it afresh.
            old = std::move(t);
            return hwnd ? (idEvent ? idEvent : 1) : idEvent;
        }
    timers.push_back(std::move(t));
    return hwnd ? (idEvent ? idEvent : 1) : idEvent;
}

BOOL KillTimer(HWND hwnd, UINT idEvent) {
    auto& timers = Timers();
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->hwnd == hwnd && it->id == idEvent) {
            timers.erase(it);
            return TRUE;
        }
    return FALSE;
}

DWORD GetTickCount() { return DWORD(uint64_t(NowMs())); }

void SetRemoteRouter(RemoteRouter router) { g_router = std::move(router); }

void WatchFd(int fd, std::function<void()> onReadable) {
    // Drops an earlier watch of the same descriptor first, in the host as well, so that the new
    // one starts with nothing queued against it.
    UnwatchFd(fd);
    Watch& w = Watches()[fd];
    w.cb = std::move(onReadable);
    TheHost().WatchFd(fd);
}

void UnwatchFd(int fd) {
    auto it = Watches().find(fd);
    if (it == Watches().end())
        return;
    TheHost().UnwatchFd(fd);
    Watches().erase(it);
}

bool PumpOneMessage() {
    // The loop belongs to the program's main thread; elsewhere there is no
    // message to take.
    if (g_bound && std::this_thread::get_id() != g_loopThread)
        return false;
    StepResult r = Step(false);
    if (r == StepResult::Quit) {
        // Set before the throw, so that code run while the stack unwinds already sees the
        // shutdown.
        ProgShutDown = true;
        throw QuitRequested{};
    }
    return r == StepResult::Did;
}

} // namespace hv
