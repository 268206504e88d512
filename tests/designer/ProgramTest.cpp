// HV_ICON as a whole program: one copy at a time, and a whole run from the
// start-up to its exit steps.
#include "platform/Testing.h"
#include "tests/designer/DesignerFixture.h"
#include "tests/manager/ProgramRun.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kRuntimeEnv =
    ::testing::AddGlobalTestEnvironment(new hvtest::OwnRuntimeDir);

// A home with the demo's menu file in HVICONDIR.
class DesignerHome : public hvtest::ConfigHome {
public:
    DesignerHome() : ConfigHome("HVICONDIR=@HOME@DESIGN/\r\nBITMAPSDIR=@HOME@BITMAPS/\r\n", "") {
        write("DESIGN/HVI_MENU.DAT", hvtest::ReadSource("demo/home/DESIGN/HVI_MENU.DAT"));
    }
};
using hv::RGB;

TEST(DesignerProgram, ASecondCopyIsRefusedAndTheFirstGoesOn) {
    DesignerHome home;
    hvtest::Program first("HV_ICON", {"CFG=" + home.dir()});
    ASSERT_TRUE(hvtest::WaitUntil([&] { return hvtest::LockHolder("HV_ICON") == std::to_string(first.pid()); }))
        << first.Stderr();

    hvtest::Program second("HV_ICON", {"CFG=" + home.dir()});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(second.Stderr().find(
                  "MessageBox \"Harborvue Icon\": Only one copy of this program can be loaded at a time. ->"),
              std::string::npos)
        << second.Stderr();
    EXPECT_TRUE(first.Running());
    first.Terminate();
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
}

TEST(DesignerProgram, StartsShowsItsWindowsAndEnds) {
    DesignerHome home;
    {
        hv::IconLibrary lib; // one icon to show in the strip
        ASSERT_TRUE(lib.Open(home.dir(), "ICONBASE"));
        hv::T_IconDat d;
        d.Idata4.fill(12);
        d.Idata8.fill(9);
        ASSERT_TRUE(lib.Append(0x2F000100, d));
    }
    const std::string shot = home.path("designer.png");
    hvtest::Program icon("HV_ICON", {"CFG=" + home.dir(), "--snapshot=" + shot});
    EXPECT_EQ(icon.Wait(), 0) << icon.Stderr();
    const hv::harness::Image main = hv::harness::LoadPng(shot);
    ASSERT_EQ(main.width, 487) << icon.Stderr();
    EXPECT_EQ(main.At(20 + 1 + 11 * 3 + 1, 20 + 1 + 11 * 3 + 5), RGB(255, 255, 255)); // a transparent cell
    EXPECT_EQ(main.At(417 + 5, 152 + 5), RGB(192, 192, 192));                         // the grey preview
    // The two popups: "Color" and "Icon Selection" with the icon in both forms.
    const hv::harness::Image colours = hv::harness::LoadPng(home.path("designer-2.png"));
    const hv::harness::Image icons = hv::harness::LoadPng(home.path("designer-3.png"));
    EXPECT_EQ(colours.width, 99);
    ASSERT_EQ(icons.width, 311);
    EXPECT_EQ(icons.At(50 + 1 + 22 + 10, 3 + 1 + 2 + 2 + 10), RGB(255, 0, 0));
    EXPECT_EQ(icons.At(50 + 1 + 22 + 10, 3 + 1 + 2 + 48 + 10), RGB(0, 0, 255));
}

} // namespace
