// How a program of the suite with windows starts and ends. Every such program
// runs the same steps in the same order; what tells one program from another
// is a `ProgramStart`. RunProgram takes the steps:
//   1. the options checked (--help, --version, an unknown option end here);
//   2. the program's name and its command line kept; `early`;
//   3. the single-copy lock, when the program keeps one;
//   4. the configuration loaded (with the file-area units when `fileAreas`);
//   5. StartProgramEngine: the library directories, the drawing engine,
//      `beforeLoop`;
//   6. the application object and its main window, the message loop until
//      the main window closes (SIGINT, SIGTERM and SIGHUP close it the
//      operator's way; --snapshot and HV_SHOW are the application object's);
//   7. the windows left destroyed, StopProgramEngine;
//   8. the file-area units stopped; `afterRun`; the lock released.
// The exit code is the message loop's, unless a step before it ended the
// program.
#pragma once

#include "common/core/ProgramOptions.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

class InstanceLock;
class TWindow;

struct ProgramStart {
    // The name console lines and the single-copy lock go by ("HV_MAN").
    std::string_view name = {};
    // The application object's name.
    std::string_view appName = "C_test";
    // Once the command line is kept, before anything is loaded, with its
    // arguments: an exit code ends the program there (a batch run, a
    // question to a running copy); -1 goes on.
    std::function<int(const std::vector<std::string>& args)> early = {};
    // One copy at a time when set: a second copy shows `alreadyLoaded` in a
    // box captioned `caption` and ends with exit code 0.
    std::string_view alreadyLoaded = {};
    std::string_view caption = {};
    // When the lock cannot tell whether another copy runs (its reason
    // given): the exit code that ends the program, or -1 to go on.
    std::function<int(const std::string& why)> lockUnsure = {};
    // The file-area units (GoFile) run beside the windows.
    bool fileAreas = false;
    // The icon libraries are looked for in HVLAUNCHDIR (LibDir and Sysdir);
    // otherwise in the working directory.
    bool libraries = true;
    // The drawing engine and its work device run while the program does. A
    // program without them has the screen-size settings measured instead.
    bool engine = true;
    // The last step before the application object is made, once the engine
    // runs.
    std::function<void()> beforeLoop = {};
    // Makes the main window (the application object creates and shows it).
    std::function<TWindow*()> mainWindow = {};
    // The last step of the exit, once the engine has stopped.
    std::function<void()> afterRun = {};
};

// The whole program: main's arguments, its usage text, its steps.
int RunProgram(int argc, char** argv, const ProgramUsage& usage, const ProgramStart& start);

// Steps 5 and 7 alone, for tests that make the main window themselves on a
// configuration they loaded.
void StartProgramEngine(const ProgramStart& start);
void StopProgramEngine(const ProgramStart& start);

// The running program's single-copy lock (nullptr when it keeps none, or
// outside RunProgram): a program names in it what other programs may find.
InstanceLock* ProgramLock();

} // namespace hv
