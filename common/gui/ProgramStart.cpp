/*
 * Takes a windowed program from its command line to its exit code, guided by the flags and hooks
 * of a ProgramStart. The checks before the windows end the run when they return zero or more; a
 * negative value goes on. The file-area units, the engine and the application object are taken
 * down in the reverse order of their start, all while the lock, if any, is held.
 */
#include "common/gui/ProgramStart.h"

#include "common/core/Console.h"
#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/gui/W_Draw.h"
#include "platform/OWL.h"
#include "platform/WinUser.h"
#include "platform/posix/Instance.h"

namespace hv {

namespace {

InstanceLock* g_lock = nullptr;

class TProgramApp : public TApplication {
public:
    explicit TProgramApp(const ProgramStart& start) : TApplication(start.appName), start_(start) {}
    void InitMainWindow() override { MainWindow = start_.mainWindow(); }

private:
    // Held by reference: the ProgramStart must outlive the application object, which calls its
    // mainWindow hook later, not in the constructor.
    const ProgramStart& start_;
};

// The program's run from its lock on; the exit code.
int RunLocked(const ProgramStart& start) {
    if (start.fileAreas)
        StartFileAreaUnits(); // loads the configuration first
    else
        Load_HV_INI();
    StartProgramEngine(start);
    int code = 0;
    {
        // The inner block destroys the application object, and the windows it still has, before
        // the engine stops.
        TProgramApp app(start);
        code = app.Run();
    }
    StopProgramEngine(start);
    if (start.fileAreas)
        StopFileAreaUnits();
    if (start.afterRun)
        start.afterRun();
    return code;
}

} // namespace

void StartProgramEngine(const ProgramStart& start) {
    if (start.libraries)
        LibDir = Sysdir = HV_GetDir("HVLAUNCHDIR");
    if (start.engine) {
        T_EngineInit();
        T_SetWork();
    } else {
        SetResSize(); // the engine measures the screen when it starts
    }
    if (start.beforeLoop)
        start.beforeLoop();
}

void StopProgramEngine(const ProgramStart& start) {
    if (!start.engine)
        return;
    T_CloseWork();
    T_EngineDone();
}

InstanceLock* ProgramLock() { return g_lock; }

int RunProgram(int argc, char** argv, const ProgramUsage& usage, const ProgramStart& start) {
    if (int rc = CheckProgramOptions(argc, argv, usage); rc >= 0)
        return rc;
    SetProgramName(std::string(start.name));
    SetCommandLine(argc, argv);
    if (start.early)
        if (int rc = start.early(CommandLineArgs()); rc >= 0)
            return rc;
    if (start.alreadyLoaded.empty())
        return RunLocked(start);
    InstanceLock lock(start.name);
    if (lock.state() == InstanceLock::HeldElsewhere) {
        MessageBox(0, start.alreadyLoaded, start.caption, MB_OK);
        return 0;
    }
    if (lock.state() == InstanceLock::Failed && start.lockUnsure)
        if (int rc = start.lockUnsure(lock.error()); rc >= 0)
            return rc;
    g_lock = &lock;
    // Declared after the lock and so destroyed before it: ProgramLock already gives nullptr when
    // the lock object goes.
    struct Forget {
        ~Forget() { g_lock = nullptr; }
    } forget;
    return RunLocked(start);
}

} // namespace hv
