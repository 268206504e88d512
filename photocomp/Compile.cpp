#include "photocomp/Compile.h"

#include "common/core/Console.h"
#include "common/core/Paths.h"
#include "common/core/Pump.h"
#include "common/core/RamFile.h"
#include "common/core/Records.h"
#include "common/core/TarnTool.h"
#include "common/core/WorkDir.h"
#include "common/core/WriterLock.h"
#include "common/gui/Lead.h"
#include "platform/Image.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hv {

void CompileObserver::LetMessagesRun() { WinSlice(); }

int DefaultWorkerCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 1;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    else
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 32);
}

namespace {

// Qualities tried, in turn, for a preview too large to store.
constexpr int kQualities[] = {kPreviewQuality, 35, 25, 15, 8, 3};

// The pixels of the pictures being worked on at once, shared by the
// workers: a picture's decoded bitmap and the copies made from it grow with
// its pixels, whatever the size of its file (a GIF of 20 KB may be 5000 x
// 5000). A worker takes a picture's pixels before it decodes it and gives
// them back when the bitmap is freed, waiting while the others hold too
// many; a picture larger than the whole budget is not decoded at all.
class PixelBudget {
public:
    explicit PixelBudget(int64_t pixels) : total_(pixels), free_(pixels) {}
    int64_t Total() const { return total_; }
    // False when the compile is stopping.
    bool Take(int64_t n) {
        std::unique_lock<std::mutex> g(lock_);
        freed_.wait(g, [&] { return stop_ || free_ >= n; });
        if (stop_)
            return false;
        free_ -= n;
        return true;
    }
    void Give(int64_t n) {
        {
            std::lock_guard<std::mutex> g(lock_);
            free_ += n;
        }
        freed_.notify_all();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        freed_.notify_all();
    }

private:
    const int64_t total_;
    int64_t free_;
    bool stop_ = false;
    std::mutex lock_;
    std::condition_variable freed_;
};

// Bytes a picture's pixel costs at most while it is worked on: the decoded
// bitmap (4), the decoder's palette indices (1) and the scaled and
// converted copies, with room to spare.
constexpr int64_t kBytesPerPixelInFlight = 8;

// True when the program runs under a limit of its address space or data
// (prlimit --as, --data).
bool MemoryLimited() {
    for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit lim;
        if (::getrlimit(which, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            return true;
    }
    return false;
}

// The budget: a quarter of the machine's memory, and no more than half of
// what the program's memory limits (address space, data) leave it.
int64_t DefaultPixelBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    int64_t bytes = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize / 4 : int64_t(1) << 30;
    // The address space in use now (VmSize), from /proc/self/statm.
    int64_t used = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        long long vm = 0;
        if (std::fscanf(f, "%lld", &vm) == 1)
            used = vm * pageSize;
        std::fclose(f);
    }
    for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit lim;
        if (::getrlimit(which, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            bytes = std::min<int64_t>(bytes, std::max<int64_t>(0, (int64_t(lim.rlim_cur) - used) / 2));
    }
    return std::max<int64_t>(bytes / kBytesPerPixelInFlight, 1);
}

// The worker the calling thread is: 0 to n-1 in a pool of n, 0 outside one
// (the calling thread works alone when there is no pool).
thread_local int t_worker = 0;

// Fixed threads that run the pictures' decoding, scaling and compression:
// threads of the imaging library's own pool (PictureThreads), so that its
// scaling runs inline on them instead of being handed on once more. Under a
// memory limit they are threads of its own: a thread that cannot be started
// for want of address space is then an error the thread library throws
// here, not a task of the imaging library's pool that never runs (and the
// compile waiting for it for ever).
class WorkerPool {
public:
    WorkerPool(int n, bool ownThreads) : n_(n) {
        auto body = [this](int i) {
            t_worker = i;
            Run();
        };
        if (!ownThreads) {
            threads_.emplace(n, body);
            return;
        }
        try {
            for (int i = 0; i < n; ++i)
                own_.emplace_back(body, i);
        } catch (...) {
            Stop(); // the threads already started end before the error goes on
            throw;
        }
    }
    ~WorkerPool() { Stop(); }
    // Every worker runs once and allocates, so that its stack and its
    // share of the heap are there before the memory left is measured.
    void WarmUp() {
        std::latch all{std::ptrdiff_t(n_)};
        std::vector<std::future<void>> done;
        for (int i = 0; i < n_; ++i)
            done.push_back(Submit([&all] {
                std::vector<uint8_t> touch(4096, 1);
                all.arrive_and_wait();
            }));
        for (auto& f : done)
            f.get();
    }
    std::future<void> Submit(std::function<void()> work) {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> f = task.get_future();
        {
            std::lock_guard<std::mutex> g(lock_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return f;
    }

private:
    void Stop() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
            queue_.clear(); // work not started is dropped (the compile is unwinding)
        }
        wake_.notify_all();
        threads_.reset(); // waits for every worker
        for (auto& t : own_)
            t.join();
        own_.clear();
    }
    void Run() {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock<std::mutex> g(lock_);
                wake_.wait(g, [this] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }
    const int n_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    bool stop_ = false;
    // Last: the workers start once everything they use is there.
    std::optional<PictureThreads> threads_;
    std::vector<std::thread> own_;
};

// One picture on its way. The worker that takes it makes the copy
// ("TEMP.GIF"), the preview and the compressed file (the ".CMP" file) in its
// own folder of the work directory, reads that back into memory and removes
// it, so the calling thread only stores the bytes. For the window form the
// display bitmap "TEMPDRAW.BMP" goes into the job's own folder, where it
// stays until the calling thread has shown it.
struct Job {
    PictureReport report;
    std::string source; // the picture in the area's file directory
    std::string dir;    // the job's folder, for "TEMPDRAW.BMP"
    int slot = 0;
    // The compressed preview read back ("CMP.TEMP"); the calling thread
    // stores it. Kept out of the program's RAM-file registry, which belongs
    // to the calling thread: several are in flight at once.
    std::unique_ptr<RamFileObj> cmp;
    bool bitmapMade = false; // "TEMPDRAW.BMP" written for the display
    std::optional<std::future<void>> done;
};

// What the workers need of the compile; fixed for the whole run.
struct WorkSettings {
    int32_t maxBytes = kMaxPreviewBytes;
    bool display = false;
    int screenBits = 24;
    std::string fileDir; // the area's file directory, for the messages
    PixelBudget* budget = nullptr;
    std::vector<std::string> workerDirs; // each worker's folder (t_worker)
};

bool WriteAll(int fd, const uint8_t* data, size_t size, int& err) {
    for (size_t done = 0; done < size;) {
        const ssize_t w = ::pwrite(fd, data + done, size - done, off_t(done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            err = w < 0 ? errno : ENOSPC;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

// The picture copied to its work file, its bytes kept in `bytes` for the
// imaging library to load from (they are the work file's). The work file is
// written over in place and cut to the picture's length, so its pages are
// reused from one picture to the next. A copy that fails leaves no work file
// behind, so the bytes of the picture before can never be taken for it.
bool CopyPicture(const std::string& from, const std::string& to, const std::string& fileDir,
                 std::vector<uint8_t>& bytes, std::string& why) {
    const std::string src = ResolvePath(from);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = errno == ENOENT ? "missing from " + fileDir : src + ": " + std::strerror(errno);
        ::unlink(to.c_str());
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = src + ": not a plain file";
        ::close(in);
        ::unlink(to.c_str());
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t have = 0;
    int err = 0;
    for (;;) {
        if (have == bytes.size())
            bytes.resize(bytes.size() + 65536); // the picture grew meanwhile
        const ssize_t n = ::read(in, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                err = errno;
            break;
        }
        have += size_t(n);
    }
    ::close(in);
    bytes.resize(have);
    if (err != 0) {
        why = src + ": " + std::strerror(err);
        ::unlink(to.c_str());
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    if (!ok)
        err = errno;
    ok = ok && WriteAll(out, bytes.data(), bytes.size(), err);
    // Cut to the picture's length where the picture before was longer.
    struct stat written;
    if (ok && (::fstat(out, &written) != 0 || written.st_size != off_t(bytes.size())) &&
        ::ftruncate(out, off_t(bytes.size())) != 0)
        ok = false, err = errno;
    if (out >= 0 && ::close(out) != 0 && ok)
        ok = false, err = errno;
    if (!ok) {
        why = "could not be copied to " + to + ": " + std::strerror(err);
        ::unlink(to.c_str());
    }
    return ok;
}

// The name of the file in each job's folder that every ".CMP" file of the
// folder is another name of (see WriteCmp); no ".CMP" name can be it.
constexpr const char* kCmpInode = "CMP.DATA";

// The compressed preview written to its ".CMP" file in the job's own folder
// (no other spelling of its name can be there); its size once written, or
// -1. The file is a new name of the folder's kCmpInode, written over in
// place: a new file for every picture would cost the file system an inode
// allocated, journalled and released again each time (and rewriting a
// file cut to nothing first makes ext4 flush it on close).
int64_t WriteCmp(const std::string& dir, const std::string& path, const std::string& bytes) {
    const std::string inode = dir + kCmpInode;
    // The name is there already when a preview too large is written again
    // at a lower quality: it is written over all the same.
    if (::link(inode.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        if (errno != ENOENT) // ENOENT: the first picture of this folder
            return -1;
        const int made = ::open(inode.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made < 0 || ::close(made) != 0 || ::link(inode.c_str(), path.c_str()) != 0)
            return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int err = 0;
    bool ok = WriteAll(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), err);
    // Cut to this preview's length where the one before was longer.
    struct stat st;
    ok = ok && ::fstat(fd, &st) == 0 &&
         (st.st_size == off_t(bytes.size()) || (::ftruncate(fd, off_t(bytes.size())) == 0 && ::fstat(fd, &st) == 0));
    if (::close(fd) != 0)
        ok = false;
    return ok ? int64_t(st.st_size) : -1;
}

// The compressed file read back into memory and removed. False, with the
// reason in the report, when it could not be read whole.
bool ReadBack(Job& job, const std::string& cmp, int64_t size) {
    // "CMP.TEMP" is sized to the preview, so none is ever cut.
    const int32_t room = int32_t(std::max<int64_t>(size, 0));
    auto ram = std::make_unique<RamFileObj>("CMP.TEMP", std::max(10000, room), 1, std::max(32000, room));
    const bool ok = ram->RF_LoadFile(cmp) && ram->ActiveSize == size;
    ::unlink(cmp.c_str());
    if (!ok) {
        job.report.why = cmp + " could not be read back";
        return false;
    }
    job.cmp = std::move(ram);
    return true;
}

// The imaging library's steps for one picture, in their order, from the copy
// of the picture to the compressed preview in memory. Runs on a worker;
// touches only the job's folder.
void MakePreview(Job& job, const WorkSettings& s) {
    PictureReport& r = job.report;
    const std::string& dir = s.workerDirs[size_t(t_worker)];
    const std::string temp = dir + "TEMP.GIF";
    // Each worker keeps its buffer for the copy from picture to picture.
    thread_local std::vector<uint8_t> bytes;
    if (!CopyPicture(job.source, temp, s.fileDir, bytes, r.why))
        return;
    const int32_t maxBytes = s.maxBytes;
    FILEINFO info;
    // The work file's information and picture come from its bytes, which
    // the copy has just written: reading the file again would only read
    // them back from the page cache.
    int code = L_FILEINFOMEMORY(bytes, &info);
    if (code != SUCCESS) {
        r.infoError = code;
        r.why = "ERROR = " + std::to_string(code) + " (the file information could not be read)";
        return;
    }
    r.fullWidth = info.Width;
    r.fullHeight = info.Height;
    const int64_t pixels = std::max<int64_t>(info.Width, 1) * std::max<int64_t>(info.Height, 1);
    if (pixels > s.budget->Total()) {
        r.why = "it is " + std::to_string(info.Width) + " x " + std::to_string(info.Height) +
                " pixels, more than the " + std::to_string(s.budget->Total()) +
                " pixels the compile may hold in memory at once";
        return;
    }
    if (!s.budget->Take(pixels)) {
        r.why = "the compile was stopped";
        return;
    }
    struct GiveBack {
        PixelBudget* b;
        int64_t n;
        ~GiveBack() { b->Give(n); }
    } giveBack{s.budget, pixels};
    BITMAPHANDLE bmp;
    L_INITBITMAP(&bmp, info.Width, info.Height, info.BitsPerPixel);
    r.preview = PreviewSizeFor(info.Width, info.Height);
    std::string why;
    code = L_LOADBITMAPMEMORY(bytes, &bmp, info.BitsPerPixel, ORDER_BGR, &why);
    if (code != SUCCESS) {
        r.why = "the picture cannot be loaded: " + why;
        return;
    }
    if (info.BitsPerPixel <= 8)
        L_COLORRESOLUTION(&bmp, 24);
    code = L_SIZEBITMAP(&bmp, r.preview.width, r.preview.height);
    if (code != SUCCESS) {
        r.why = "the picture could not be scaled (" + std::to_string(code) + ")";
        L_FREEBITMAP(&bmp);
        return;
    }
    const std::string cmp = dir + CmpFileName(r.name);
    int64_t size = -1;
    std::string compressed;
    for (int q : kQualities) {
        r.quality = q;
        code = L_COMPRESSBITMAPMEMORY(&bmp, compressed, q);
        if (code == SUCCESS && (size = WriteCmp(dir, cmp, compressed)) < 0)
            code = ERROR_FILE_WRITE;
        if (code != SUCCESS)
            break;
        if (size <= maxBytes)
            break;
    }
    if (code != SUCCESS || size < 0) {
        r.why = "the preview could not be written (" + std::to_string(code) + ")";
        ::unlink(cmp.c_str());
    } else if (size > maxBytes) {
        r.why = "the preview takes " + std::to_string(size) + " bytes even at quality " + std::to_string(r.quality) +
                ", more than " + std::to_string(maxBytes) + "; none is stored";
        ::unlink(cmp.c_str());
    } else {
        ReadBack(job, cmp, size);
    }
    if (s.display) {
        L_FLIPBITMAP(&bmp);
        if (s.screenBits <= 8)
            L_DITHERBITMAP(&bmp, BURKES_DITHERING, s.screenBits);
        job.bitmapMade = L_SAVEBMPBITMAP(job.dir + "TEMPDRAW.BMP", &bmp, s.screenBits) == SUCCESS;
    }
    L_FREEBITMAP(&bmp);
}

void RunGuarded(Job& job, const WorkSettings& s) {
    try {
        MakePreview(job, s);
    } catch (const std::exception& e) {
        job.report.why = std::string("the preview could not be made: ") + e.what();
        job.cmp.reset();
        job.bitmapMade = false;
    }
}

// The preview fields of every index record, cleared where they are set: the
// preview file they pointed into has just been emptied. Only those six bytes
// of a record are written, so fields that node programs change meanwhile
// are left alone.
int32_t ClearPreviewFields(GoFObj& area) {
    const AreaFile& f = area.IDX_File;
    if (!f.IsOpen())
        RunError(103, area.BaseFile(".IDX") + ": file not open");
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        RunError(errno, f.Path + ": " + std::strerror(errno));
    const int64_t records = int64_t(st.st_size) / int64_t(FBASEIDX::Size);
    std::vector<uint8_t> raw(size_t(records) * FBASEIDX::Size);
    size_t have = 0;
    while (have < raw.size()) {
        ssize_t n = ::pread(f.fd, raw.data() + have, raw.size() - have, off_t(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RunError(errno, f.Path + ": " + std::strerror(errno));
        if (n == 0)
            break;
        have += size_t(n);
    }
    // PREV_LOC and PREV_LEN stand side by side: one write sets both.
    constexpr record::Span loc = record::FieldOf(kFBASEIDXLayout, &FBASEIDX::PREV_LOC);
    constexpr record::Span len = record::FieldOf(kFBASEIDXLayout, &FBASEIDX::PREV_LEN);
    static_assert(len.offset == loc.offset + loc.width);
    int32_t cleared = 0;
    for (int64_t i = 0; i < int64_t(have / FBASEIDX::Size); ++i) {
        uint8_t* rec = raw.data() + size_t(i) * FBASEIDX::Size;
        if (le::i32(rec + loc.offset) == kNoPreview && le::u16(rec + len.offset) == 0)
            continue;
        uint8_t fields[loc.width + len.width];
        le::puti32(fields, kNoPreview);
        le::put16(fields + loc.width, 0);
        const off_t at = off_t(i * int64_t(FBASEIDX::Size) + int64_t(loc.offset));
        ssize_t n;
        do
            n = ::pwrite(f.fd, fields, sizeof fields, at);
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(sizeof fields))
            RunError(n < 0 ? errno : EIO, f.Path + ": " + std::strerror(n < 0 ? errno : EIO));
        ++cleared;
    }
    for (int k = 0; k < area.IDX_Size; ++k) {
        FBASEIDX& rec = (*area.IDX_Buff)[size_t(k)];
        rec.PREV_LOC = kNoPreview;
        rec.PREV_LEN = 0;
    }
    return cleared;
}

class Compiler {
public:
    Compiler(GoFObj& area, CompileObserver& observer, CompileResult& result, const CompileOptions& options)
        : area_(area), observer_(observer), result_(result), options_(options) {}
    ~Compiler() {
        // Workers waiting for pixels are let go before the pool waits for them.
        if (budget_)
            budget_->Stop();
        pool_.reset();
        if (hooked_)
            SetFatalErrorHook(std::move(handOn_));
    }
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    bool Run(std::string& why) {
        // One writer of the area at a time (DISCFEED rebuilding it, another
        // HV_PREV), held until the last preview is stored.
        if (const Status taken = lock_.Take(WriterLock::PathBeside(area_.BaseFile(".IDX")), "The area " + area_.BaseFile(""),
                                            kWriterLockWaitMs, [this] { observer_.LetMessagesRun(); });
            !taken) {
            why = taken.why() + "; no preview was changed";
            return false;
        }
        Result<std::string> made = RunWorkDir();
        if (!made) {
            why = made.why();
            return false;
        }
        const std::string work = std::move(made).value();
        int workers = options_.workers > 0 ? options_.workers : DefaultWorkerCount();
        settings_.display = observer_.WantsDisplay();
        auto makeDir = [&](const std::string& dir) {
            if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST)
                return true;
            why = "cannot make " + dir + ": " + std::strerror(errno);
            return false;
        };
        for (int i = 0; i < workers; ++i) {
            settings_.workerDirs.push_back(work + "w" + std::to_string(i + 1) + "/");
            if (!makeDir(settings_.workerDirs.back()))
                return false;
        }
        // Two pictures a worker in flight keep every worker busy while the
        // calling thread stores the one before.
        const int slots = workers == 1 ? 1 : workers * 2;
        for (int i = 0; i < slots; ++i) {
            std::string dir;
            if (settings_.display) {
                dir = work + "p" + std::to_string(i + 1) + "/";
                if (!makeDir(dir))
                    return false;
            }
            slotDirs_.push_back(dir);
            slotFree_.push_back(true);
        }
        // A single worker is a thread of the pool too: the toolkit's scaling
        // then runs inline instead of waking its own threads for every
        // picture. Under a memory limit the calling thread works alone, as
        // it always has, and spends no address space on a thread.
        if (workers > 1 || !MemoryLimited()) {
#ifdef __GLIBC__
            // Under a memory limit, every thread's own heap (an arena of 64
            // MB of address space each) would take what the pictures need;
            // and a thread the imaging library cannot start for want of
            // address space stops its scaling for good. The pictures'
            // bitmaps are large blocks, mapped one by one, so sharing a few
            // heaps costs nothing.
            if (MemoryLimited())
                ::mallopt(M_ARENA_MAX, 2);
#endif
            pool_ = std::make_unique<WorkerPool>(workers, MemoryLimited());
            // An I/O failure on the area's files ends the program from this
            // thread (RunError). The workers stop first: the program's exit
            // steps (the work directory removed, the libraries' statics
            // destroyed) must not run under a picture being worked on.
            handOn_ = SetFatalErrorHook([this](std::string_view text) {
                budget_->Stop();
                pool_.reset();
                if (handOn_)
                    handOn_(text);
            });
            hooked_ = true;
        }
        // Measured once the workers run: their stacks and heaps count
        // against a memory limit as well.
        if (pool_)
            pool_->WarmUp();
        budget_ = std::make_unique<PixelBudget>(options_.pixelBudget > 0 ? options_.pixelBudget
                                                                          : DefaultPixelBudget());
        settings_.budget = budget_.get();
        settings_.maxBytes = options_.maxPreviewBytes;
        settings_.screenBits = observer_.ScreenBits();

        // The preview file starts empty. Every record that points into it
        // is cleared first and the file removed only then, so that a reader
        // (or the next run, after a kill) never meets a pointer past its end.
        std::string name, dir;
        SplitFileName(area_.Base_Path + area_.Base_Name, name, dir);
        std::string files = area_.Base_Files;
        area_.SetBase(name, dir, files);
        if (!area_.OpenBase()) {
            why = area_.LastError.empty() ? "the area's files could not be opened" : area_.LastError;
            return false;
        }
        area_.LoadIDX();
        result_.resetRecords = ClearPreviewFields(area_);
        area_.ClosePreview();
        // Exactly the area's own preview file, whatever its base name holds.
        const std::string prv = ResolvePath(dir + name + ".PRV");
        struct stat st;
        if (::lstat(prv.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(prv.c_str());
        area_.OpenPreview();

        settings_.fileDir = area_.Base_Files;
        if (!settings_.fileDir.empty() && settings_.fileDir.back() != '/')
            settings_.fileDir += '/';
        // Index record i as a picture to compile: false when it is none.
        auto picture = [this](int i, FBASEIDX& idx, FBASEHDR& hdr) {
            area_.IDX_GetRecord(i, idx);
            // A header that cannot be read, or is not there (a HEAD_LOC past
            // the end or below 0), leaves this empty: no picture.
            area_.HDR_GetRecord(idx.HEAD_LOC, hdr);
            return hdr.FIL_NAME.find(".GIF") != std::string::npos;
        };
        if (observer_.WantsPictureCount()) {
            int32_t ahead = 0;
            FBASEIDX idx;
            FBASEHDR hdr;
            for (int i = area_.IDX_FindFirst(); i != -1; i = area_.IDX_FindNext())
                ahead += picture(i, idx, hdr);
            observer_.PicturesAhead(ahead);
        }
        for (int i = area_.IDX_FindFirst(); i != -1; i = area_.IDX_FindNext()) {
            FBASEIDX idx;
            FBASEHDR hdr;
            if (!picture(i, idx, hdr))
                continue;
            for (int k = 0; k < 5; ++k)
                observer_.LetMessagesRun();
            Start(hdr.FIL_NAME, idx.FIL_ID);
        }
        while (!pending_.empty())
            Finish();
        RemoveWorkFiles();
        return true;
    }

private:
    // The work copies go at the end of the run, every worker's at once:
    // releasing a file's pages and blocks is the file system's slowest step
    // of all, and with many workers there are many of them.
    void RemoveWorkFiles() {
        auto remove = [](const std::string& dir) {
            ::unlink((dir + "TEMP.GIF").c_str());
            ::unlink((dir + kCmpInode).c_str());
        };
        std::vector<std::future<void>> done;
        for (const std::string& d : settings_.workerDirs) {
            if (pool_)
                done.push_back(pool_->Submit([&remove, &d] { remove(d); }));
            else
                remove(d);
        }
        for (auto& f : done)
            f.get();
    }

    int FreeSlot() {
        for (;;) {
            for (size_t i = 0; i < slotFree_.size(); ++i)
                if (slotFree_[i])
                    return int(i);
            Finish();
        }
    }

    void Start(const std::string& name, int32_t id) {
        ++result_.pictures;
        const int slot = FreeSlot();
        pending_.push_back(std::make_unique<Job>());
        Job& job = *pending_.back();
        job.report.name = name;
        job.report.id = id;
        job.slot = slot;
        slotFree_[size_t(slot)] = false;
        job.dir = slotDirs_[size_t(slot)];
        job.source = settings_.fileDir + name;

        if (!IsBareFileName(name)) {
            job.report.why = "\"" + name + "\" is not a plain file name";
        } else if (pool_) {
            Job* j = &job;
            const WorkSettings* s = &settings_;
            job.done = pool_->Submit([j, s] { RunGuarded(*j, *s); });
        } else {
            RunGuarded(job, settings_);
        }
        if (!pool_)
            Finish();
    }

    // Stores the oldest picture's preview: the records are written in
    // index order whatever order the workers finish in.
    void Finish() {
        // The job stays queued while its worker may still use it: a quit
        // request met here unwinds with the job still owned by the queue,
        // and the pool is stopped before the queue goes.
        if (pending_.front()->done) {
            // The window stays responsive while a worker finishes.
            std::future<void>& done = *pending_.front()->done;
            while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                observer_.LetMessagesRun();
            done.get();
        }
        std::unique_ptr<Job> job = std::move(pending_.front());
        pending_.pop_front();
        PictureReport& r = job->report;
        if (job->cmp)
            Store(*job);
        // Named with its reason, "ERROR = <code> ..." for a file whose
        // information cannot be read among them.
        if (!r.stored)
            ConsoleLine(r.name + " skipped: " + r.why);
        if (job->bitmapMade && settings_.display)
            observer_.ShowPreview(job->dir + "TEMPDRAW.BMP", r);
        if (r.stored) {
            ++result_.stored;
            result_.bytes += r.bytes;
        } else {
            ++result_.skipped;
        }
        observer_.PictureDone(r);
        slotFree_[size_t(job->slot)] = true;
    }

    // The one step on the area's files: the bytes appended to the preview
    // file and recorded in the picture's index record.
    void Store(Job& job) {
        PictureReport& r = job.report;
        const uint16_t cursor = area_.IDX_Loc;
        if (area_.Prev_AddImage(job.cmp.get(), r.id)) {
            r.stored = true;
            r.bytes = job.cmp->ActiveSize;
        } else {
            r.why = area_.LastError.empty() ? "its record is no longer in the index window" : area_.LastError;
        }
        area_.IDX_Loc = cursor;
        job.cmp.reset();
    }

    GoFObj& area_;
    CompileObserver& observer_;
    CompileResult& result_;
    const CompileOptions& options_;
    std::vector<std::string> slotDirs_;
    std::vector<bool> slotFree_;
    std::deque<std::unique_ptr<Job>> pending_;
    WorkSettings settings_;
    // The fatal-error hook this compile's own goes in front of.
    std::function<void(std::string_view)> handOn_;
    bool hooked_ = false;
    WriterLock lock_;
    std::unique_ptr<PixelBudget> budget_;
    // Declared last: destroyed first, so a compile that unwinds (a quit
    // request) stops its workers before the jobs they hold go.
    std::unique_ptr<WorkerPool> pool_;
};

} // namespace

bool Compile(GoFObj& area, CompileObserver& observer, CompileResult& result, std::string& why,
             const CompileOptions& options) {
    Compiler c(area, observer, result, options);
    return c.Run(why);
}

} // namespace hv
