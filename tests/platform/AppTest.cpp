// A small program written against the layer: in-process it paints, takes
// mouse, keys and menu commands; as the program hv_testwin it writes its
// snapshot (compared pixel by pixel), answers its dialogs from a file, and
// runs its exit steps on SIGTERM and on a quit met inside WinSlice.
#include "Fixture.h"

#include "platform/qt/QtHost.h"
#include "tests/common/core/TempDir.h"
#include "tests/platform/testwin/TestWin.h"

#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Two fixtures drive the same test window. TestWinTest creates it inside the test process, sends
// it input through the harness and reads the lines collected in testwin::Report(). TestWinProgram
// starts hv_testwin as a child through RunTestWin and judges it by its exit status, its output
// lines, its standard error and the files it leaves in the scratch directory. The in-process
// report is shared state that outlives a window, so it is emptied before each new one is created.
extern char** environ;

namespace hv::test {
namespace {

// Matches a whole line anywhere in the report, so neither the order of the lines nor their number
// is checked.
bool Reported(const std::string& line) {
    const auto& r = testwin::Report();
    return std::find(r.begin(), r.end(), line) != r.end();
}

class TestWinTest : public HarnessTest {
protected:
    void SetUp() override {
        HarnessTest::SetUp();
        testwin::Report().clear();
        dir.write("TESTWIN.MNU", "POPUP \"&File\"\r\n MENUITEM \"&Ask\\tCtrl+A\", 101\r\nEND\r\n"
                                 "POPUP \"&Help\" HELP\r\n MENUITEM \"&About\", 900, GRAYED\r\nEND\r\n");
        testwin::Options o;
        // The file was written as TESTWIN.MNU and is asked for in lower case, so on a
        // case-sensitive disk the menu appears only if the lookup ignores case.
        o.menuFile = dir / "testwin.mnu";
        win = new testwin::TTestWin(o);
        ASSERT_TRUE(win->Create());
        harness::RunUntilIdle();
    }
    hvtest::TempDir dir;
    testwin::TTestWin* win = nullptr;
};

TEST_F(TestWinTest, PaintsTakesMouseKeysAndMenuCommands) {
    const HWND h = win->HWindow;
    EXPECT_EQ(harness::Pixel(h, 5, 5), RGB(0, 0, 0));         // the rectangle's corner
    EXPECT_EQ(harness::Pixel(h, 125, 30), RGB(255, 0, 0));    // inside the ellipse
    // The same point is read again after the click: grey here and green there shows that the click
    // painted it.
    EXPECT_EQ(harness::Pixel(h, 150, 100), RGB(192, 192, 192));
    harness::Click(h, 150, 100, harness::Button::Left, MK_SHIFT);
    harness::RunUntilIdle();
    // The keys value is the sum of the mouse flags: MK_LBUTTON (1) + MK_SHIFT (4) = 5.
    EXPECT_TRUE(Reported("click 150,100 keys 5"));
    EXPECT_EQ(harness::Pixel(h, 150, 100), RGB(0, 160, 0));
    harness::DoubleClick(win->panel->HWindow, 10, 10);
    harness::PressKey(h, VK_DELETE);
    harness::TypeText(h, "x");
    harness::RunUntilIdle();
    EXPECT_TRUE(Reported("panel double click"));
    EXPECT_TRUE(Reported("key 2E 0153"));
    EXPECT_TRUE(Reported("char x"));
    EXPECT_TRUE(Reported("menu: 2 popups"));
    // The answer is queued before the command is chosen, so it is there when the box opens. Item
    // 900 is GRAYED in the menu file, hence the refusal below.
    harness::SetDialogAnswers({"Yes"});
    ASSERT_TRUE(harness::ChooseMenuItem(h, 101));
    EXPECT_FALSE(harness::ChooseMenuItem(h, 900));
    harness::RunUntilIdle();
    EXPECT_TRUE(Reported("answer yes"));
}

TEST_F(TestWinTest, TheToolkitWindowShowsTheComposedSurfaces) {
    QWidget* canvas = qt::CanvasOf(win::FindRec(win->HWindow));
    ASSERT_NE(canvas, nullptr);
    QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    harness::Image composed = harness::Composed(win->HWindow);
    // The sizes are asserted first, so the loop reads no pixel outside either image.
    ASSERT_EQ(shown.width(), composed.width);
    ASSERT_EQ(shown.height(), composed.height);
    for (int y = 0; y < composed.height; ++y)
        for (int x = 0; x < composed.width; ++x)
            ASSERT_EQ(win::ColorOf(shown.pixel(x, y)), composed.At(x, y)) << x << "," << y;
}

// A main window whose class names the suite's badge as its icon.
class IconWin : public TWindow {
public:
    IconWin() : TWindow(nullptr, "icon") { Attr.W = Attr.H = 60; }
    // The icon belongs to the window class, not to one window, so this class needs a name of its
    // own.
    std::string GetClassName() override { return "ICONTEST"; }
    void GetWindowClass(WNDCLASS& wc) override {
        // The base fills the structure first; called after the assignment, it could overwrite the
        // icon.
        TWindow::GetWindowClass(wc);
        wc.hIcon = LoadIcon(HINSTANCE{}, "ICON_HVLOGO");
    }
};

TEST_F(HarnessTest, AClassIconIsTheIconOfTheWindowsMadeOfThatClass) {
    const HICON logo = LoadIcon(HINSTANCE{}, "ICON_HVLOGO");
    ASSERT_TRUE(logo);
    EXPECT_EQ(LoadIcon(HINSTANCE{}, "ICON_HVLOGO"), logo);
    EXPECT_FALSE(LoadIcon(HINSTANCE{}, "ICON_NONE"));
    auto* w = new IconWin;
    ASSERT_TRUE(w->Create());
    win::WindowRec* r = win::FindRec(w->HWindow);
    ASSERT_NE(qt::CanvasOf(r), nullptr);
    // Both images are brought to ARGB32 because QImage treats images of different formats as
    // unequal, even when they look the same.
    QImage shown = qt::CanvasOf(r)->window()->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage want = QImage(QString::fromStdString(std::string(HV_SOURCE_DIR) + "/demo/icons/logo.png"))
                      .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), want.size());
    EXPECT_EQ(shown, want);
}

// Runs hv_testwin with the arguments and extra environment, its own runtime
// directory and working directory; returns its exit status. `onLine` sees
// each line of its standard output as it comes and may signal it.
struct ProgramRun {
    // Stays -1 when the pipe or the spawn fails, so a program that never started cannot pass for
    // one that ended with 0.
    int status = -1;
    std::vector<std::string> out;
    std::string err;
    bool Said(const std::string& line) const { return std::find(out.begin(), out.end(), line) != out.end(); }
};

// Blocks until the child closes its standard output or falls silent too long, then reaps it.
// Standard output comes through a pipe so that onLine can react while the child runs; standard
// error goes to a file, which cannot fill up and stall the child as an unread pipe could.
ProgramRun RunTestWin(const hvtest::TempDir& dir, std::vector<std::string> args, std::vector<std::string> env,
               const std::function<void(pid_t, const std::string&)>& onLine = nullptr) {
    ProgramRun run;
    std::string runtime = dir / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    std::vector<std::string> envs = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime};
    // The inherited environment is passed on without the variables set here. HV_DIALOG_ANSWERS is
    // dropped too, so the child gets an answer file only when the test passes one in env.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("QT_QPA_PLATFORM=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            v.rfind("HV_DIALOG_ANSWERS=", 0) != 0)
            envs.push_back(v);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::string prog = std::string(HV_BIN_DIR) + "/hv_testwin";
    args.insert(args.begin(), prog);
    // These pointers lead into the strings of args and envs, so both vectors must be complete by
    // now: a later insertion could move the strings.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int outPipe[2];
    if (::pipe(outPipe) != 0)
        return run;
    std::string errPath = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Relative arguments such as shot.png and mark.txt thus land in the scratch directory, where
    // the tests look for them.
    posix_spawn_file_actions_addchdir_np(&fa, dir.dir().c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
    // The parent's write end is closed next. While it stayed open, read would see no end of file
    // after the child exits, and the loop would wait out its timeout.
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        return run;
    }
    // Holds the unfinished line between reads: "rea" followed by "dy\nclo" yields "ready" and
    // keeps "clo". A last line without a newline is not reported.
    std::string partial;
    for (;;) {
        pollfd p{outPipe[0], POLLIN, 0};
        // The 30 seconds start again with each piece of output; they limit silence, not the whole
        // run.
        if (::poll(&p, 1, 30000) <= 0) { // a stuck program is a failure, not a hang
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[512];
        ssize_t n = ::read(outPipe[0], buf, sizeof buf);
        if (n <= 0)
            break;
        partial.append(buf, size_t(n));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            run.out.push_back(partial.substr(0, nl));
            partial.erase(0, nl + 1);
            if (onLine)
                onLine(pid, run.out.back());
        }
    }
    ::close(outPipe[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child ended by a signal gives 128 plus its number, as in a shell: 137 for SIGKILL, 143 for
    // SIGTERM. It can therefore not be mistaken for a clean exit with 0.
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    run.err = dir.read("stderr.txt");
    return run;
}

class TestWinProgram : public ::testing::Test {
protected:
    hvtest::TempDir dir;
};

TEST_F(TestWinProgram, SnapshotMatchesTheExpectedPicturePixelForPixel) {
    dir.write("TESTWIN.MNU", "POPUP \"&File\"\r\n MENUITEM \"&Ask\", 101\r\nEND\r\n");
    ProgramRun r = RunTestWin(dir, {"MENU=testwin.mnu", "--snapshot=shot.png"}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Said("menu: 1 popups"));
    EXPECT_TRUE(r.Said("exit steps ran"));
    // One snapshot run leaves two pictures, the second with -2 before the extension; each has its
    // own expected file.
    for (const char* name : {"testwin.png", "testwin-2.png"}) {
        std::string shot = std::string(name) == "testwin.png" ? dir / "shot.png" : dir / "shot-2.png";
        std::string golden = std::string(HV_SOURCE_DIR) + "/tests/platform/data/" + name;
        harness::Image got = harness::LoadPng(shot);
        ASSERT_FALSE(got.Empty()) << shot;
        // With this variable set, the expected files are replaced and the pixel comparison is
        // skipped. The check above keeps an empty picture from replacing one.
        if (std::getenv("HV_UPDATE_GOLDEN")) {
            harness::SavePng(got, golden);
            continue;
        }
        harness::Image want = harness::LoadPng(golden);
        ASSERT_EQ(got.width, want.width) << name;
        ASSERT_EQ(got.height, want.height) << name;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                ASSERT_EQ(got.At(x, y), want.At(x, y)) << name << " at " << x << "," << y;
    }
}

TEST_F(TestWinProgram, DialogsTakeTheirAnswersFromTheFile) {
    // One line answers one dialog, in the order they open: the box, the input, the font.
    dir.write("answers.txt", "Yes\r\nMy caption\r\nArial,20,400,0\r\n");
    ProgramRun r = RunTestWin(dir, {"MODE=dialogs", "--snapshot=shot.png"}, {"HV_DIALOG_ANSWERS=" + (dir / "answers.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Said("box yes"));
    EXPECT_TRUE(r.Said("input ok My caption"));
    EXPECT_TRUE(r.Said("font Arial 20"));
    EXPECT_NE(r.err.find("HV_TESTWIN: MessageBox \"New Design\": Abandon current graphic? -> Yes"), std::string::npos)
        << r.err;
    // With the file exhausted, the rest are cancelled.
    dir.write("answers.txt", "No\r\n");
    r = RunTestWin(dir, {"MODE=dialogs", "--snapshot=shot.png"}, {"HV_DIALOG_ANSWERS=" + (dir / "answers.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Said("box no"));
    EXPECT_TRUE(r.Said("input cancel old text"));
    EXPECT_TRUE(r.Said("font cancelled"));
}

TEST_F(TestWinProgram, SigtermClosesTheMainWindowAndTheExitStepsRun) {
    ProgramRun r = RunTestWin(dir, {"MODE=ready", "MARK=mark.txt"}, {}, [](pid_t pid, const std::string& line) {
        // The signal waits for the "ready" line; sent sooner, it would meet the start-up that the
        // next test covers. Status 0 instead of 143 shows that the program handled it.
        if (line == "ready")
            ::kill(pid, SIGTERM);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Said("closing"));
    EXPECT_TRUE(r.Said("exit steps ran"));
    EXPECT_EQ(dir.read("mark.txt"), "done\n");
    EXPECT_NE(r.err.find("closing on SIGTERM"), std::string::npos);
}

TEST_F(TestWinProgram, ASigtermDuringStartUpStillEndsThroughTheExitSteps) {
    ProgramRun r = RunTestWin(dir, {"MODE=earlysignal", "MARK=mark.txt"}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.Said("exit steps ran"));
    EXPECT_EQ(dir.read("mark.txt"), "done\n");
}

TEST_F(TestWinProgram, QuitInsideWinSliceUnwindsToTheExitSteps) {
    ProgramRun r = RunTestWin(dir, {"MODE=quitslice", "MARK=mark.txt"}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    // This line would appear if WinSlice returned to its caller after the quit.
    EXPECT_FALSE(r.Said("not reached"));
    EXPECT_TRUE(r.Said("exit steps ran"));
    EXPECT_TRUE(dir.exists("mark.txt"));
}

TEST_F(TestWinProgram, ASnapshotOfAProgramThatNeverSettlesIsTakenAfterTwoSeconds) {
    ProgramRun r = RunTestWin(dir, {"MODE=busy", "--snapshot=shot.png"}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("shot.png"));
    EXPECT_TRUE(r.Said("exit steps ran"));
}

TEST_F(TestWinProgram, ASnapshotThatCannotBeWrittenEndsTheRunWithExitCode1) {
    // The folder does not exist, so the write must fail; the exit steps are still expected to run
    // before the program ends with 1.
    ProgramRun r = RunTestWin(dir, {"--snapshot=no/such/folder/shot.png"}, {});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write the snapshot no/such/folder/shot.png"), std::string::npos) << r.err;
    EXPECT_TRUE(r.Said("exit steps ran"));
}

TEST_F(TestWinProgram, RunErrorIsShownInAMessageBoxAndEndsWithItsCode) {
    ProgramRun r = RunTestWin(dir, {"MODE=runerror"}, {});
    // The exit status is the runtime error's own number. The message is expected twice on standard
    // error, once as a plain line and once in the log of the box.
    EXPECT_EQ(r.status, 103);
    EXPECT_NE(r.err.find("HV_TESTWIN: Runtime error 103: TESTWIN.DAT: file not open"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MessageBox \"HV_TESTWIN\": Runtime error 103: TESTWIN.DAT: file not open"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace hv::test
