/*
 * Runs the photo compiler's window: a message with the chosen area leads to SelectArea, which
 * starts the compile at once and stays in it until the last picture is done. Meanwhile a local
 * observer carries results back to the window, drawing new previews and gathering the reasons for
 * failed ones. Those reasons wait in Skipped until the compile returns, then appear in a single
 * box.
 */
#include "photocomp/PrevWindow.h"

#include "common/core/Console.h"
#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/core/TarnStr.h"
#include "common/core/WorkDir.h"
#include "common/gui/Lead.h"
#include "common/gui/W_Draw.h"
#include "common/gui/W_Photo.h"

namespace hv {

namespace {

constexpr int32_t kCompilerIcon = 0x2E317A45;
constexpr std::string_view kCompilerTitle = "Harborvue Photo Compiler";
// A box lists this many pictures at most; the console has every one.
constexpr size_t kMaxListed = 20;

std::string SkippedText(const std::vector<std::string>& skipped) {
    std::string text = skipped.size() == 1 ? std::string("1 picture got no preview:")
                                           : std::to_string(skipped.size()) + " pictures got no preview:";
    for (size_t i = 0; i < skipped.size() && i < kMaxListed; ++i)
        text += "\n" + skipped[i];
    // With 23 skipped pictures the loop lists 20 and this line adds "... and 3 more"; with exactly
    // 20 nothing is added.
    if (skipped.size() > kMaxListed)
        text += "\n... and " + std::to_string(skipped.size() - kMaxListed) + " more (each is on the console).";
    return text;
}

// The compile as the window shows it: up to five pending window messages
// before each picture, every preview drawn as it is made.
class WindowObserver : public CompileObserver {
public:
    explicit WindowObserver(PrevWin& win) : win_(win) {}
    bool WantsDisplay() const override { return true; }
    int ScreenBits() const override { return W_RealScreenBPP; }
    void ShowPreview(const std::string& bitmapFile, const PictureReport& report) override {
        win_.ShowPreview(bitmapFile, report);
    }
    void PictureDone(const PictureReport& report) override {
        if (!report.stored)
            win_.Skipped.push_back(report.name + ": " + report.why);
    }

private:
    PrevWin& win_;
};

} // namespace

HV_BEGIN_RESPONSE_TABLE(PrevWin, TAreaWin)
HV_MESSAGE(WM_AREA_CHOSEN, SelectArea)
HV_END_RESPONSE_TABLE;

PrevWin::PrevWin() : TAreaWin(kCompilerTitle, 360, "Select File Folder to Compile:") {}

void PrevWin::Paint(HDC dc, PAINTSTRUCT&) {
    SetDC(dc);
    PaintHeading(kCompilerIcon, "Photo Compiler v1.0",
                 {{"Area Name:", BaseName}, {"DataBase:", BaseFile}, {"File Path:", FilePath}});
    // The preview's frame.
    T_SBox(79, 130, 325, 316, 8, 15, -1);
    T_FBox(80, 131, 323, 314, 0, 7);
}

void PrevWin::SelectArea(TMessage& msg) {
    if (!ChooseArea(int32_t(msg.LParam)))
        return;
    Compile();
}

void PrevWin::Compile() {
    WindowObserver observer(*this);
    // The window can compile again, and the observer only appends to Skipped, so names from an
    // earlier run would show up again without this reset.
    LastRun = CompileResult{};
    Skipped.clear();
    std::string why;
    // The hv:: is needed: inside the class, plain Compile names this member, which takes no
    // arguments.
    if (!hv::Compile(*FGoPtr, observer, LastRun, why)) {
        ConsoleLine(why);
        MessageBox(HWindow, why, kCompilerTitle, MB_OK);
        return;
    }
    if (!Skipped.empty())
        MessageBox(HWindow, SkippedText(Skipped), kCompilerTitle, MB_OK | MB_ICONEXCLAMATION);
}

void PrevWin::ShowPreview(const std::string& bitmapFile, const PictureReport& report) {
    BMPMan picture;
    picture.LoadBitmapFile(bitmapFile);
    RECT c;
    GetClientRect(HWindow, &c);
    HDC dc = GetDC(HWindow);
    SetDC(dc);
    // Wipes the previous preview, which may have been larger than the new one; the border drawn by
    // Paint lies just outside.
    T_FBox(80, 131, 323, 314, 0, 7);
    picture.Paint(dc, 82, 133);
    T_FBox(3, 317, c.right - 10, 341, 7, 7);
    T_SetFont(1);
    const std::string caption =
        report.name + " " + std::to_string(report.fullWidth) + "x" + std::to_string(report.fullHeight);
    // Keeps the caption's middle at x = 197: a text 100 pixels wide starts at 147.
    T_Write(197 - T_StringWidth(caption) / 2, 320, 8, caption);
    DisposeFont();
    ReleaseDC(HWindow, dc);
}

} // namespace hv
