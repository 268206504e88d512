// DISCFEED beside other writers of its area: two imports of one area at
// once, and an area another writer holds.
#include "ImportFixture.h"

#include "../manager/ProgramRun.h"

#include "common/core/Console.h"
#include "common/core/WriterLock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using hvtest::AreaHome;
using hvtest::Entry;
using hvtest::Program;

namespace {

class Writers : public ::testing::Test, public AreaHome {
protected:
    // Holds the area's lock as HV_PREV of this process would.
    void HoldTheArea(hv::WriterLock& held) {
        const std::string name = hv::ProgramName();
        hv::SetProgramName("HV_PREV");
        const hv::Status taken = held.Take(t / "db/AREA1.LCK", "AREA1", 0);
        ASSERT_TRUE(taken) << taken.why();
        hv::SetProgramName(name);
    }
    // A list of `n` entries named PREFIX0.TXT ... with descriptions that
    // name the list, and their files.
    std::string List(const std::string& prefix, int n) {
        std::string list;
        for (int i = 0; i < n; ++i) {
            const std::string name = prefix + std::to_string(i) + ".TXT";
            file(name, "x");
            list += name + " from list " + prefix + " " + std::to_string(i) + "\r\n";
        }
        t.write(prefix + ".bbs", list);
        return t / (prefix + ".bbs");
    }
    std::vector<std::string> Args(const std::string& list) {
        return {"CFG=" + home(), "AREA=0000ABCD", "LIST=" + list};
    }
};

// Without one writer at a time the two emptied and filled the area at once:
// records of one list pointed at the other's descriptions.
TEST_F(Writers, TwoImportsOfOneAreaAtOnceLeaveOneListWhole) {
    const std::string a = List("A", 5000), b = List("B", 5000);
    Program first("DISCFEED", Args(a));
    Program second("DISCFEED", Args(b));
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
    EXPECT_EQ(second.Wait(), 0) << second.Stderr();
    const std::vector<Entry> e = Entries();
    ASSERT_EQ(e.size(), 5000u);
    const std::string prefix = e[0].name.substr(0, 1);
    for (size_t i = 0; i < e.size(); ++i) {
        ASSERT_EQ(e[i].name, prefix + std::to_string(i) + ".TXT") << i;
        ASSERT_EQ(e[i].text, "from list " + prefix + " " + std::to_string(i)) << i;
    }
    EXPECT_EQ(db(".HIS").size(), 10000u * hv::FBASEHIS::Size) << "the history keeps both runs";
    EXPECT_FALSE(t.exists("db/AREA1.LCK")) << "the last writer removed the lock file";
}

TEST_F(Writers, AnAreaAnotherWriterHoldsIsLeftAlone) {
    const std::string a = List("A", 3);
    Program once("DISCFEED", Args(a));
    ASSERT_EQ(once.Wait(), 0) << once.Stderr();
    const std::string idx = db(".IDX"), txt = db(".TXT"), his = db(".HIS");

    hv::WriterLock held;
    HoldTheArea(held);

    Program blocked("DISCFEED", Args(List("B", 3)));
    EXPECT_EQ(blocked.Wait(), 1) << blocked.Stderr();
    const std::string err = blocked.Stderr();
    EXPECT_NE(err.find("is being changed by HV_PREV (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("nothing was imported"), std::string::npos) << err;
    EXPECT_EQ(db(".IDX"), idx);
    EXPECT_EQ(db(".TXT"), txt);
    EXPECT_EQ(db(".HIS"), his);
}

// Whether the process catches SIGTERM (its SigCgt mask in /proc).
bool CatchesSigterm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// A stop request ends the run at once with exit code 130 and the area as it
// was, whether it comes while the program is still starting (noted by the
// window system's handler, before the batch form has its own) or while the
// import waits for another writer.
TEST_F(Writers, AStopBeforeTheImportBeginsEndsTheRunAndChangesNothing) {
    Program once("DISCFEED", Args(List("A", 3)));
    ASSERT_EQ(once.Wait(), 0) << once.Stderr();
    const std::string idx = db(".IDX"), txt = db(".TXT");
    hv::WriterLock held;
    HoldTheArea(held);

    for (int delayMs : {0, 1000}) {
        SCOPED_TRACE("stop " + std::to_string(delayMs) + " ms after the program catches it");
        Program blocked("DISCFEED", Args(List("B", 3)));
        const auto start = std::chrono::steady_clock::now();
        while (!CatchesSigterm(blocked.pid()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(CatchesSigterm(blocked.pid())) << "DISCFEED never took over SIGTERM";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const auto stop = std::chrono::steady_clock::now();
        ::kill(blocked.pid(), SIGTERM);
        EXPECT_EQ(blocked.Wait(), 130) << blocked.Stderr();
        EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(hv::kWriterLockWaitMs))
            << "the run ended before the lock wait was over";
        EXPECT_NE(blocked.Stderr().find("interrupted"), std::string::npos) << blocked.Stderr();
        EXPECT_EQ(db(".IDX"), idx);
        EXPECT_EQ(db(".TXT"), txt);
    }
}

} // namespace
