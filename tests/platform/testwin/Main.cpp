// hv_testwin [MENU=file] [MARK=file] [MODE=dialogs|quitslice|ready|runerror|busy|earlysignal] [--snapshot=FILE.png]
#include "tests/platform/testwin/TestWin.h"

#include "common/core/Console.h"

#include <csignal>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    hv::SetProgramName("HV_TESTWIN");
    hv::testwin::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("MENU=", 0) == 0)
            options.menuFile = a.substr(5);
        else if (a.rfind("MARK=", 0) == 0)
            options.markFile = a.substr(5);
        else if (a.rfind("MODE=", 0) == 0)
            options.mode = a.substr(5);
    }
    // A stop request while the program is still starting, before it has a
    // window or a message loop.
    if (options.mode == "earlysignal")
        ::raise(SIGTERM);
    int status;
    {
        hv::testwin::TTestApp app(options);
        status = app.Run();
    }
    // The program's exit steps.
    hv::testwin::Say("exit steps ran");
    if (!options.markFile.empty())
        std::ofstream(options.markFile) << "done\n";
    return status;
}
