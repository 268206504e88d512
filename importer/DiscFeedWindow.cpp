/*
 * Runs one import from a window and then ends the program. The area picker's message reaches
 * SelectArea, which settles the area, asks for the list and opens it into ImportFile; MakeDB then
 * hands that list to ImportList together with the global FGoPtr area. Paint draws from the members
 * these steps fill, so each step sets its member first and invalidates the matching rectangle
 * afterwards. Once an area has been chosen, a failure to open the list, a failed import and a
 * finished one all end in PostQuitMessage.
 */
#include "importer/DiscFeedWindow.h"

#include "common/core/Console.h"
#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/core/Pump.h"
#include "common/core/TarnTool.h"
#include "common/gui/W_Draw.h"
#include "importer/Import.h"
#include "importer/Report.h"
#include "platform/CommDlg.h"

#include <algorithm>

namespace hv {

namespace {

constexpr int32_t kImporterIcon = 0x2E317993;
constexpr int kSummaryY = 187; // the line under the status bar

// "Written: 40   Missing: 1   Refused: 0   Dropped: 2"
std::string SummaryLine(const ImportResult& r) {
    return "Written: " + std::to_string(r.written) + "   Missing: " + std::to_string(r.skippedMissing) +
           "   Refused: " + std::to_string(r.skippedRefused) + "   Dropped: " + std::to_string(r.droppedLines);
}

std::string SummaryText(const ImportResult& r) {
    std::string text;
    // The newline goes before each line except the first, so the message box text has no blank
    // last line.
    for (const std::string& line : ImportSummary(r))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// The import's progress on the status bar; between two lines one pending
// window message runs.
class BarProgress : public ImportProgress {
public:
    explicit BarProgress(StatBar* bar) : bar_(bar) {}
    void SetProg(int percent) override {
        if (bar_)
            bar_->SetProg(percent);
    }

private:
    // Borrowed from the window and never deleted here; null simply means no bar is moved.
    StatBar* bar_;
};

} // namespace

HV_BEGIN_RESPONSE_TABLE(DiscFeedWin, TAreaWin)
HV_MESSAGE(WM_AREA_CHOSEN, SelectArea)
HV_END_RESPONSE_TABLE;

DiscFeedWin::DiscFeedWin() : TAreaWin("Harborvue CD-ROM Importer", 205, "Select File Folder to Import to:") {
    Bar = new StatBar(this, 0, 100, 11, 150, 376, 35);
}

void DiscFeedWin::Paint(HDC dc, PAINTSTRUCT&) {
    SetDC(dc);
    PaintHeading(kImporterIcon, "CD-ROM Importer v1.0",
                 {{"Area Name:", BaseName}, {"DataBase:", BaseFile}, {"File Path:", FilePath}, {"Import File:", ImpName}});
    if (!Summary.empty()) {
        T_SetFont(1);
        T_Write(11, kSummaryY, 0, Summary);
        DisposeFont();
    }
}

std::string DiscFeedWin::FindImport() {
    OPENFILENAME ofn;
    ofn.hwndOwner = HWindow;
    ofn.lpstrFilter = "Standard Import|*.bbs;*.|All|*.*|";
    // The dialog wants zero bytes between the filter's parts, but a literal holding them would be
    // cut at the first one when assigned as a C string, so bars are swapped afterwards.
    std::replace(ofn.lpstrFilter.begin(), ofn.lpstrFilter.end(), '|', '\0');
    ofn.nFilterIndex = 1;
    // Drops the last character, so "/cd/files/" becomes "/cd/files".
    ofn.lpstrInitialDir = FilePath.empty() ? FilePath : FilePath.substr(0, FilePath.size() - 1);
    ofn.lpstrTitle = "File to Import";
    // The working directory stays where the program started: the suite's
    // files found through it must not move with the operator's choice.
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileName(&ofn))
        return {};
    return ofn.lpstrFile;
}

void DiscFeedWin::SelectArea(TMessage& msg) {
    if (!ChooseArea(int32_t(msg.LParam)))
        return;
    ImpName = FindImport();
    // A cancelled dialog takes the same path as a list that cannot be opened.
    if (ImpName.empty())
        ImpName = "N/A";
    RECT r{5, 50, 390, 150};
    ::hv::InvalidateRect(HWindow, &r, FALSE);
    std::string why;
    // When fcheck gives nothing positive, why stays empty and only the message box reports the
    // failure.
    if (fcheck(ImpName) > 0)
        ImportFile = OpenImportFile(ImpName, why);
    if (!ImportFile) {
        if (!why.empty())
            ConsoleLine(ImpName + ": " + why);
        MessageBox(HWindow, "Sorry, Import file could not be opened.", "Import Error", MB_OK);
        PostQuitMessage(0);
        return;
    }
    MakeDB();
}

void DiscFeedWin::MakeDB() {
    BarProgress progress(Bar);
    ImportResult result;
    FileObj list = ImportFile;
    ImportFile = nullptr; // the import closes it
    // False means the import never began; a refusal partway through still returns true and is
    // found in result.refusal.
    if (!ImportList(*FGoPtr, list, progress, result)) {
        MessageBox(HWindow, FGoPtr->LastError, "Import Error", MB_OK);
        PostQuitMessage(0);
        return;
    }
    Summary = SummaryLine(result);
    RECT r{5, kSummaryY - 1, 395, kSummaryY + 16};
    ::hv::InvalidateRect(HWindow, &r, FALSE);
    // Paints the summary now, before a message box or the two-second wait holds this function up.
    UpdateWindow();
    if (!result.refusal.empty())
        MessageBox(HWindow, result.refusal + "\n\n" + SummaryText(result), "Import Error", MB_OK);
    else if (ImportSkipped(result))
        MessageBox(HWindow, SummaryText(result), Title, MB_OK | MB_ICONINFORMATION);
    else
        WinDelay(2000);
    PostQuitMessage(0);
}

} // namespace hv
