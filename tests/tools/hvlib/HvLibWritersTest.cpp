// hvlib as a real program beside other writers of one library: two adds at
// once, and a library another writer holds.
#include "../../common/core/TempDir.h"
#include "../../manager/ProgramRun.h"

#include "common/core/Console.h"
#include "common/core/Palette.h"
#include "common/core/WriterLock.h"
#include "platform/PngImage.h"
#include "tools/hvlib/HvLib.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <unistd.h>

using namespace hv;
using hvtest::Program;
using hvtest::TempDir;

namespace {

class HvLibWriters : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        oldCwd_ = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(tmp.dir().c_str()), 0); // the programs read Pal.dat here
        tmp.write("Pal.dat", FormatPalette(DefaultPalette()));
        PixelImage img = PixelImage::Blank(32, 32);
        std::string why;
        ASSERT_TRUE(WritePngRgba(img, tmp / "a.png", why)) << why;
    }
    void TearDown() override { (void)chdir(oldCwd_.c_str()); }
    TempDir tmp;
    std::string oldCwd_;
};

// Without one writer at a time, adds that ran together read the same free
// id (the clock's second), and the first icon of them hid the others for
// ever; or wrote their records over each other.
TEST_F(HvLibWriters, AddsAtOnceGiveAnIconEach) {
    constexpr int kAtOnce = 8;
    for (int round = 1; round <= 3; ++round) {
        std::vector<std::unique_ptr<Program>> adds;
        for (int i = 0; i < kAtOnce; ++i)
            adds.push_back(std::make_unique<Program>("hvlib", std::vector<std::string>{"add", tmp / "LIB", tmp / "a.png"}));
        for (auto& p : adds)
            ASSERT_EQ(p->Wait(), 0) << p->Stderr();
        const std::string ndx = tmp.read("LIB.NDX"), dat = tmp.read("LIB.DAT");
        ASSERT_EQ(ndx.size(), size_t(round) * kAtOnce * 8);
        EXPECT_EQ(hvlib::CheckLibrary(ndx, dat, "LIB"), std::vector<std::string>{}) << "round " << round;
    }
}

TEST_F(HvLibWriters, ALibraryAnotherWriterHoldsIsLeftAlone) {
    std::ostringstream out, err;
    ASSERT_EQ(hvlib::Run({"add", tmp / "LIB", tmp / "a.png", "--id", "5"}, out, err), 0) << err.str();
    const std::string ndx = tmp.read("LIB.NDX"), dat = tmp.read("LIB.DAT");
    const std::string name = ProgramName();
    SetProgramName("HV_ICON");
    WriterLock held;
    const Status taken = held.Take(WriterLock::PathBeside(tmp / "LIB.NDX"), "LIB", 0);
    ASSERT_TRUE(taken) << taken.why();
    SetProgramName(name);

    Program add("hvlib", {"add", tmp / "LIB", tmp / "a.png"});
    Program del("hvlib", {"delete", tmp / "LIB", "0"});
    const std::string holder = "HV_ICON (process " + std::to_string(::getpid()) + ")";
    for (Program* p : {&add, &del}) {
        EXPECT_EQ(p->Wait(), 1) << p->Stderr();
        EXPECT_NE(p->Stderr().find("LIB is being changed by " + holder), std::string::npos) << p->Stderr();
        EXPECT_NE(p->Stderr().find("nothing changed"), std::string::npos) << p->Stderr();
    }
    EXPECT_EQ(tmp.read("LIB.NDX"), ndx);
    EXPECT_EQ(tmp.read("LIB.DAT"), dat);
    // Reading needs no lock.
    Program list("hvlib", {"list", tmp / "LIB"});
    EXPECT_EQ(list.Wait(), 0) << list.Stderr();
}

} // namespace
