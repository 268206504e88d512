// The designer when the disk fills during a write (an injected failure: the
// toolkit runs in this process, so the small disk of a child that
// tests/robust uses cannot be had here): a design saved or an icon added
// leaves the file on disk as it was, the operator is told which file and
// why, and with room again the write is whole.
#include "common/core/SafeWrite.h"
#include "designer/DesTool.h"
#include "designer/HvIcon.h"
#include "tests/designer/DesignerFixture.h"

#include <gtest/gtest.h>

namespace {

class DesignerFullDisk : public hvtest::DesignerTest {
protected:
    void TearDown() override {
        hv::SetWriteFaultForTesting(-1);
        DesignerTest::TearDown();
    }
};

TEST_F(DesignerFullDisk, ASavedDesignKeepsTheOldFileAndSaysWhy) {
    // Saved with Linux line ends: the designer's own save, with CR LF, is
    // longer than the file.
    const std::string old = "HVDESIGN 1\n"
                            "Frame X1=10 Y1=10 X2=200 Y2=150 FC=7 BC=7\n"
                            "TextRegion X1=20 Y1=20 X2=120 Y2=44 FC=0 BC=15 Text=\"Name:\"\n";
    home.write("DESIGN/SCREEN.HVD", old);
    hv::TWin* w = Open();
    Command(w, hv::CM_SETEDIT);
    const std::string path = home.path("DESIGN/SCREEN.HVD");
    hv::harness::SetDialogAnswers({path});
    Command(w, hv::CM_OPENDESIGN);
    ASSERT_EQ(hv::ListCount(), 2u);

    // Not a byte to spare on the disk: neither a second copy nor a longer
    // file in place can be written.
    hv::SetWriteFaultForTesting(0);
    Dialogs();
    hv::harness::SetDialogAnswers({path, "Yes", "OK"});
    Command(w, hv::CM_SAVEDESIGN);
    hv::SetWriteFaultForTesting(-1);
    EXPECT_EQ(home.read("DESIGN/SCREEN.HVD"), old);
    EXPECT_TRUE(Has(Dialogs(), "The design cannot be saved in " + path + ": No space left on device."));

    hv::harness::SetDialogAnswers({path, "Yes"});
    Command(w, hv::CM_SAVEDESIGN);
    const std::string saved = home.read("DESIGN/SCREEN.HVD");
    EXPECT_EQ(saved.substr(0, 12), "HVDESIGN 1\r\n");
    EXPECT_NE(saved.find("TextRegion X1=20 Y1=20 X2=120 Y2=44 FC=0 BC=15 Text=\"Name:\"\r\n"), std::string::npos)
        << saved;
    // What was saved opens as the same design.
    hv::harness::SetDialogAnswers({"Yes", path});
    Command(w, hv::CM_OPENDESIGN);
    EXPECT_EQ(hv::ListCount(), 2u);
}

TEST_F(DesignerFullDisk, AnAddedIconLeavesTheLibraryAsItWasAndSaysWhy) {
    Library({{1000, 40, 4}, {1001, 41, 5}});
    const std::string ndx = home.read("ICONBASE.NDX"), dat = home.read("ICONBASE.DAT");
    hv::TWin* w = Open();
    hv::SetWriteFaultForTesting(0);
    Dialogs();
    hv::harness::SetDialogAnswers({"OK"});
    Command(w, hv::CM_SAVEASFILE);
    hv::SetWriteFaultForTesting(-1);
    EXPECT_TRUE(Has(Dialogs(), "The icon could not be added to " + home.path("ICONBASE.DAT") +
                                   ": No space left on device"));
    EXPECT_EQ(home.read("ICONBASE.NDX"), ndx);
    EXPECT_EQ(home.read("ICONBASE.DAT"), dat);
    Command(w, hv::CM_SAVEASFILE);
    EXPECT_EQ(home.read("ICONBASE.NDX").size(), 3 * hv::T_IconIdx::kSize);
    EXPECT_EQ(home.read("ICONBASE.DAT").size(), 3 * hv::T_IconDat::kSize);
}

} // namespace
