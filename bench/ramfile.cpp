// RAM file throughput: reading a large text file line by line (beside
// std::getline over the same file) and appending many short lines.
#include "common/core/RamFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A 10 MB text file made once for the run and removed when the run ends.
class TextFileForRun {
public:
    // The file is closed again at once, since mkstemp is needed only for creating it under a fresh
    // name; the text is then written through a stream opened by path.
    TextFileForRun() {
        char tmpl[] = "/tmp/hvbench-XXXXXX";
        int fd = ::mkstemp(tmpl);
        ::close(fd);
        path_ = tmpl;
        std::ofstream out(path_, std::ios::binary);
        std::string line;
        size_t written = 0;
        // The loop ends on bytes written, not on a line count, so the file passes 10,485,760 bytes
        // by less than one line.
        for (int i = 0; written < 10u * 1024 * 1024; ++i) {
            line = "PICTURE" + std::to_string(i) + ".GIF   [03] A picture of the harbour at dusk, number " +
                   std::to_string(i) + "\r\n";
            out << line;
            written += line.size();
        }
    }
    ~TextFileForRun() { ::unlink(path_.c_str()); }
    // A copy's destructor would unlink the file while the original still names it.
    TextFileForRun(const TextFileForRun&) = delete;
    TextFileForRun& operator=(const TextFileForRun&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A function-local static: the file is made at the first call, before that benchmark's timed loop,
// and the later benchmark reads the same one.
const std::string& TextFile() {
    static const TextFileForRun file;
    return file.path();
}

void BM_RamFileLoadAndReadLn(benchmark::State& state) {
    const std::string& path = TextFile();
    for (auto _ : state) {
        // The last argument is the size the RAM file may grow to; 11 MB leaves room for the 10 MB
        // text and the line that overshoots it.
        hv::FileObj f = hv::RamOpenFile("BENCH.TXT", 11 * 1024 * 1024, 1, 11 * 1024 * 1024);
        f->RF_LoadFile(path);
        std::string line;
        size_t n = 0;
        while (!f->RF_EOF()) {
            f->RF_ReadLn(line);
            n += line.size();
        }
        benchmark::DoNotOptimize(n);
        hv::RamCloseObject(f);
    }
}
BENCHMARK(BM_RamFileLoadAndReadLn)->Unit(benchmark::kMillisecond);

void BM_StdGetline(benchmark::State& state) {
    const std::string& path = TextFile();
    for (auto _ : state) {
        // Opened anew for every pass, as the RAM file is, so that opening counts in both timings.
        // In binary mode getline leaves the CR at the end of each line.
        std::ifstream in(path, std::ios::binary);
        std::string line;
        size_t n = 0;
        while (std::getline(in, line))
            n += line.size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond);

void BM_WriteLnAppends(benchmark::State& state) {
    const std::string line(38, 'x'); // 40 bytes with CR LF
    for (auto _ : state) {
        // It starts at 16,000 bytes, while 100,000 lines of 40 bytes need 4,000,000, so the cost
        // of growing is part of what is measured.
        hv::FileObj f = hv::RamOpenFile("BENCH.LOG", 16000, 1, 500000000);
        for (int64_t i = 0; i < state.range(0); ++i)
            f->RF_WriteLn(line);
        benchmark::DoNotOptimize(f->ActiveSize);
        hv::RamCloseObject(f);
    }
    // Items are lines, so the two sizes can be compared by lines per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteLnAppends)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
