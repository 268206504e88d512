// One writer at a time for a file area or an icon library.
//
// The suite's writers of one area (DISCFEED, HV_PREV) and of one icon
// library (hvlib, the designer) take an advisory lock on a lock file beside
// it, NAME.LCK, before they change anything. The lock is flock(2): the
// system drops it when its holder ends in any way, so a writer that was
// killed never blocks the next one. The file names the holder ("HV_PREV
// 4711"), so a writer that finds the lock taken can say who has it. Node
// programs do not lock and are never blocked: the lock only keeps the
// suite's writers from interleaving their changes.
//
// A second writer waits a few seconds for the first to finish, then gives
// up with a message naming the holder; the caller then changes nothing.
#pragma once

#include "common/core/Status.h"

#include <functional>
#include <string>
#include <string_view>

namespace hv {

// How long a writer waits for another to finish.
inline constexpr int kWriterLockWaitMs = 5000;

class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() { Release(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Takes the lock file `lockPath` for the writer of `what` (the area's or
    // library's name, for the message), waiting up to `waitMs`. While it
    // waits it calls `whileWaiting` about every 50 ms, which may throw to
    // give up (a program asked to stop). A failure saying why when another
    // writer kept it for the whole wait or the lock file cannot be used.
    Status Take(const std::string& lockPath, std::string_view what, int waitMs = kWriterLockWaitMs,
                const std::function<void()>& whileWaiting = {});
    // Gives the lock up and removes the lock file.
    void Release();
    bool Held() const { return fd_ >= 0; }

    // The lock file beside one of a library's or an area's files: that
    // file's path with ".LCK" for its extension. Writers that found the
    // file under another spelling of its name still meet at one lock file.
    static std::string PathBeside(std::string_view file);

    // The holder a lock file names ("HV_PREV (process 4711)"), or "another
    // program" when it names none.
    static std::string HolderOf(int fd);

    // Makes every Take wait `ms` at most (-1: the normal wait). For tests.
    static void SetWaitForTesting(int ms);

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace hv
