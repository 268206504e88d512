// Opening the area picker over a long "FILELIST.DAT": 10,000 and 40,000
// areas, the picker made and its rows filled, as DISCFEED and HV_PREV open
// it. Goals: the rows are filled in one pass, so 40,000 areas take at most
// 5 times as long as 10,000 (four times the work; a picker that looked each
// row's line up from the top of the list took sixteen times), and 40,000
// open in under a second. The two sizes take turns, five runs each; the
// medians count. Exits 1 when a goal is missed.
#include "common/core/GoFile.h"
#include "common/gui/ManBox.h"
#include "platform/Testing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace hv;

namespace {

std::string MakeList(const std::string& dir, int n) {
    const std::string path = dir + "/FILELIST" + std::to_string(n) + ".DAT";
    std::ofstream out(path, std::ios::binary);
    char handle[9];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(handle, sizeof handle, "%08X", 0x10000 + i);
        out << handle << ",/srv/files/area" << i << "/,/srv/db/AREA" << i << ",Area number " << i
            << " of the harbour's files\r\n";
    }
    return path;
}

// Milliseconds to open the picker over the list.
double OpenPicker(const std::string& list) {
    const auto start = std::chrono::steady_clock::now();
    FileObj areas = OpenMoveAreas(list);
    auto* picker = new MoveScrollAreaObj(nullptr, areas, "", "Select File Folder:");
    picker->Create();
    const auto end = std::chrono::steady_clock::now();
    picker->Destroy();
    harness::RunUntilIdle();
    RamCloseObject(areas);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    harness::Start();
    char tmpl[] = "/tmp/hvbench-picker-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string small = MakeList(dir, 10000), large = MakeList(dir, 40000);
    std::vector<double> a, b;
    OpenPicker(small); // warm-up
    for (int run = 0; run < 5; ++run) {
        a.push_back(OpenPicker(small));
        b.push_back(OpenPicker(large));
    }
    std::filesystem::remove_all(dir);
    const double ms10 = Median(a), ms40 = Median(b), ratio = ms40 / ms10;
    std::printf("area picker: 10,000 areas %.1f ms, 40,000 areas %.1f ms (%.2f times)\n", ms10, ms40, ratio);
    bool ok = true;
    if (ratio > 5.0) {
        std::printf("goal missed: 40,000 areas take more than 5 times as long as 10,000\n");
        ok = false;
    }
    if (ms40 > 1000) {
        std::printf("goal missed: 40,000 areas take more than a second\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
