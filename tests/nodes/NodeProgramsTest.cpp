// Node programs as the launcher runs them: started hidden with the exact
// command line, against a stand-in launcher on the node channel.
#include "common/core/NodeTalkRec.h"
#include "common/core/W_Vars.h"
#include "nodes/DemoNode.h"
#include "platform/posix/Process.h"
#include "platform/posix/RuntimeDir.h"
#include "tests/nodes/TestLauncher.h"
#include "tests/platform_posix/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using hvtest::NodeMsg;
using hvtest::TestLauncher;

bool Has(const std::vector<NodeMsg>& m, uint16_t id) {
    for (const NodeMsg& x : m)
        if (x.id == id) return true;
    return false;
}

struct NodeProgram {
    const char* name;
    const char* file; // the program, from the source or the build tree
    // True once the program has sent all it sends of itself and only waits.
    bool (*idle)(const std::vector<NodeMsg>&);
};

bool PythonIdle(const std::vector<NodeMsg>& m) { return Has(m, hv::NT_StopTime); }
bool DemoIdle(const std::vector<NodeMsg>& m) { return Has(m, hv::NT_StopTime) && m.back().text == "Waiting for caller"; }
bool CIdle(const std::vector<NodeMsg>& m) { return m.size() == 3; }

std::string ProgramFile(const NodeProgram& p) {
    std::string f = p.file;
    return f.rfind("tests/", 0) == 0 ? std::string(HV_SOURCE_DIR) + "/" + f : std::string(HV_BIN_DIR) + "/" + f;
}

// A launch directory with a blank in its name, holding the node program as
// HVSRV and the configuration the demo node reads.
class LaunchDir {
public:
    explicit LaunchDir(const NodeProgram& p) : path_(tmp_ / "my host") {
        mkdir(path_.c_str(), 0755);
        EXPECT_EQ(symlink(ProgramFile(p).c_str(), (path_ + "/HVSRV").c_str()), 0);
        hvtest::WriteFile(path_ + "/HV_CFG.INI",
                          "[LOAD]\r\n3=NODE3\r\n\r\n"
                          "[NODE3]\r\nCallEvery=0.05\r\nStepEvery=0.01\r\nSeed=5\r\nCalls=1\r\n");
    }
    std::string home() const { return path_ + "/"; }
    // The line the launcher builds: the program and the home quoted for their blank.
    std::string CommandLine(const TestLauncher& l) const {
        return l.CommandLine(hv::QuoteForCommandLine(path_ + "/HVSRV"), "03=NODE3", home());
    }

private:
    hvtest::TempDir tmp_;
    std::string path_;
};

class NodeProgramTest : public ::testing::TestWithParam<NodeProgram> {
protected:
    // Starts the node and serves the launcher until it has registered.
    void StartAndRegister() {
        uint16_t r = hv::WinExec(dir.CommandLine(launcher), hv::SW_HIDE, &pid);
        ASSERT_GE(r, 32) << "start failed with " << r;
        ASSERT_TRUE(launcher.ServeUntilMessage(hv::NT_Register)) << "no registration";
        handle = launcher.RegisteredHandle();
        socket = hv::EndpointPath(hvtest::RuntimePath(), handle);
        EXPECT_TRUE(hvtest::FileExists(socket)) << "registered a handle it does not listen on";
    }

    LaunchDir dir{GetParam()};
    TestLauncher launcher;
    pid_t pid = 0;
    uint16_t handle = 0;
    std::string socket;
};

TEST_P(NodeProgramTest, RegistersAndEndsOnTheCloseRequest) {
    StartAndRegister();
    // Its first report after the registration, then the close request.
    ASSERT_TRUE(launcher.ServeUntil([](const std::vector<NodeMsg>& m) { return m.size() >= 2; }));
    for (const NodeMsg& m : launcher.messages()) EXPECT_EQ(m.node, 3);
    EXPECT_EQ(launcher.rejected, 0);
    hv::SendResult r = launcher.CloseNode(handle);
    EXPECT_TRUE(r.ok()) << launcher.channel().LastError();
    // The launcher goes on serving meanwhile, as the real one does.
    EXPECT_TRUE(launcher.ServeUntil([&](const std::vector<NodeMsg>&) { return hvtest::ProcessEnded(pid); }))
        << "the node did not end";
    EXPECT_FALSE(hvtest::FileExists(socket));
}

TEST_P(NodeProgramTest, EndsWhenTheLaunchersEndpointDisappears) {
    StartAndRegister();
    // Gone while the node sends nothing: it has to notice by itself.
    ASSERT_TRUE(launcher.ServeUntil(GetParam().idle));
    launcher.channel().CloseEndpoint(launcher.handle());
    EXPECT_TRUE(hvtest::WaitFor([&] { return hvtest::ProcessEnded(pid); })) << "the node outlived its launcher";
    EXPECT_FALSE(hvtest::FileExists(socket));
}

INSTANTIATE_TEST_SUITE_P(Programs, NodeProgramTest,
                         ::testing::Values(NodeProgram{"Python", "tests/nodes/pynode.py", PythonIdle},
                                           NodeProgram{"HVSRV", "HVSRV", DemoIdle},
                                           NodeProgram{"C", "test_cnode", CIdle}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PythonNode, ReportsItsCallInOrder) {
    LaunchDir dir{{"Python", "tests/nodes/pynode.py", PythonIdle}};
    TestLauncher launcher;
    ASSERT_GE(hv::WinExec(dir.CommandLine(launcher), hv::SW_HIDE), 32);
    ASSERT_TRUE(launcher.ServeUntilMessage(hv::NT_StopTime));
    const auto& m = launcher.messages();
    std::vector<std::pair<uint16_t, std::string>> want = {
        {hv::NT_Register, hv::Word2Hex(launcher.RegisteredHandle())},
        {hv::NT_Caption, "Waiting for caller"},
        {hv::NT_Tasks, "0001"},
        {hv::NT_StartTime, ""},
        {hv::NT_NewCall, ""},
        {hv::NT_Caption, "Python caller"},
        {hv::NT_Log, "hello from python, section NODE3, home " + dir.home()},
        {hv::NT_Log, "*"},
        {hv::NT_StopTime, ""},
    };
    ASSERT_EQ(m.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(m[i].id, want[i].first) << i;
        EXPECT_EQ(m[i].text, want[i].second) << i;
    }
    EXPECT_TRUE(launcher.CloseNode(launcher.RegisteredHandle()).ok());
}

TEST(DemoNodeProgram, PlaysTheCallsItsSectionSets) {
    LaunchDir dir{{"HVSRV", "HVSRV", DemoIdle}};
    TestLauncher launcher;
    ASSERT_GE(hv::WinExec(dir.CommandLine(launcher), hv::SW_HIDE), 32);
    // One call (Calls=1) ends with the caption "Waiting for caller" again.
    ASSERT_TRUE(launcher.ServeUntil(DemoIdle));
    hv::DemoSettings s;
    s.Seed = 5;
    std::mt19937 rng(s.Seed);
    std::vector<hv::DemoMessage> want = hv::DemoOpening(launcher.RegisteredHandle(), s);
    for (const hv::DemoMessage& d : hv::DemoCall(rng, s)) want.push_back(d);
    const auto& m = launcher.messages();
    ASSERT_EQ(m.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(m[i].id, want[i].id) << i;
        EXPECT_EQ(m[i].text, want[i].text) << i;
        EXPECT_EQ(m[i].node, 3) << i;
    }
    // Its calls are done: it waits for the close request, and plays no more.
    launcher.ServeUntil([](const std::vector<NodeMsg>&) { return false; }, 300ms);
    EXPECT_EQ(m.size(), want.size());
    EXPECT_TRUE(launcher.CloseNode(launcher.RegisteredHandle()).ok());
}

// A stop request, and the hangup of the terminal the host was started from,
// end the demo node its own way: its endpoint is gone with it.
TEST(DemoNodeProgram, EndsCleanlyOnAStopRequestOrAHangup) {
    for (int sig : {SIGTERM, SIGHUP}) {
        LaunchDir dir{{"HVSRV", "HVSRV", DemoIdle}};
        TestLauncher launcher;
        pid_t pid = 0;
        ASSERT_GE(hv::WinExec(dir.CommandLine(launcher), hv::SW_HIDE, &pid), 32);
        ASSERT_TRUE(launcher.ServeUntilMessage(hv::NT_Register)) << sig;
        const std::string socket = hv::EndpointPath(hvtest::RuntimePath(), launcher.RegisteredHandle());
        ASSERT_TRUE(hvtest::FileExists(socket)) << sig;
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_TRUE(launcher.ServeUntil([&](const std::vector<NodeMsg>&) { return hvtest::ProcessEnded(pid); }))
            << sig << ": the node did not end";
        EXPECT_FALSE(hvtest::FileExists(socket)) << sig << ": its endpoint was left behind";
    }
}

TEST(DemoNodeProgram, RefusesACommandLineThatIsNotANodes) {
    std::string cmd = std::string(HV_BIN_DIR) + "/HVSRV 3=NODE3 2>/dev/null";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
