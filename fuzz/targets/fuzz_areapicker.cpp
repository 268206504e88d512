// links: hvgui hvplatform hvcore
// fuzz-options: -detect_leaks=0 -max_len=70000 -len_control=20
// "FILELIST.DAT" of any content as the area picker of DISCFEED and HV_PREV
// shows it: the picker's copy of the list, its rows painted, a row chosen
// by a click and a double click, the chosen area looked up in the list.
#include "common/core/GoFile.h"
#include "common/gui/ManBox.h"
#include "common/gui/W_Draw.h"
#include "platform/Testing.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// The programs' main window: it takes the chosen area and ends the picker.
class Parent : public hv::TWindow {
    HV_DECLARE_RESPONSE_TABLE(Parent);

public:
    Parent() : TWindow(nullptr, "parent") {
        Attr.W = 400;
        Attr.H = 300;
        AutoDelete = false;
    }
    void Chosen(hv::TMessage& msg) {
        hv::GoFile::IndexStruct rec;
        (void)area.FindArea(msg.LParam, rec);
        (void)area.GetConfName(msg.LParam);
        if (picker)
            picker->Destroy();
        picker = nullptr;
    }
    hv::GoFObj area{"FILELIST.DAT"};
    hv::MoveScrollAreaObj* picker = nullptr;
};

using hv::UINT; // the response-table macros name it unqualified
HV_BEGIN_RESPONSE_TABLE(Parent, hv::TWindow)
HV_MESSAGE(hv::WM_USER + 403, Chosen)
HV_END_RESPONSE_TABLE;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hv;
    static bool ready = (harness::Start(), true);
    (void)ready;
    std::ofstream("FILELIST.DAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    FileObj moveAreas = OpenMoveAreas("FILELIST.DAT");
    auto* parent = new Parent;
    if (parent->Create()) {
        parent->picker = new MoveScrollAreaObj(parent, moveAreas, "", "Select File Folder to Compile:");
        if (parent->picker->Create()) {
            const HWND h = parent->picker->HWindow;
            harness::RunUntilIdle(1000);
            const int y = size ? data[0] : 0;
            harness::Click(h, 10, y);
            harness::AdvanceClock(1000);
            harness::DoubleClick(h, 10, y / 2);
            harness::RunUntilIdle(1000);
        }
        DestroyWindow(parent->HWindow);
        harness::RunUntilIdle(1000);
    }
    delete parent;
    RamCloseObject(moveAreas);
    return 0;
}
