// The status page's keys of HV_CFG.INI, and the console lines of starting it.
#include "common/core/Console.h"
#include "launcher/StatusPage.h"
#include "platform/Platform.h"
#include "tests/launcher/LaunchHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One row of the table. A non-empty cfg has to end each of its lines with \r\n itself, because the
// test puts the next section header straight after it.
struct KeyCase {
    const char* cfg; // the lines of [GENERAL]
    bool on;
    const char* address;
    // Stays 0 in the rows where the page is off, whether the key was absent, empty, 0 or refused.
    uint16_t port;
    // Empty unless a value was refused; a missing or zero port is a way to turn the page off and
    // gives no error.
    const char* error;
};

class StatusPageKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StatusPageKeys, Read) {
    const KeyCase& k = GetParam();
    // The home has to exist before the call below, which takes no argument and finds its settings
    // through it. The [LOAD] header ends [GENERAL], so the keys are read from a section with
    // another one after it.
    hvtest::LaunchHome home(std::string("[GENERAL]\r\n") + k.cfg + "[LOAD]\r\n");
    hv::StatusPageConfig c = hv::ReadStatusPageConfig();
    EXPECT_EQ(c.on, k.on);
    EXPECT_EQ(c.address, k.address);
    EXPECT_EQ(c.port, k.port);
    EXPECT_EQ(c.error, k.error);
}

// Columns: the lines, then on, address, port and the error.
INSTANTIATE_TEST_SUITE_P(
    Values, StatusPageKeys,
    ::testing::Values(KeyCase{"", false, "127.0.0.1", 0, ""}, KeyCase{"StatusPort=\r\n", false, "127.0.0.1", 0, ""},
                      KeyCase{"StatusPort=0\r\n", false, "127.0.0.1", 0, ""},
                      KeyCase{"statusport= 8080 \r\n", true, "127.0.0.1", 8080, ""},
                      KeyCase{"StatusPort=65535\r\n", true, "127.0.0.1", 65535, ""},
                      KeyCase{"StatusAddress=0.0.0.0\r\nStatusPort=80\r\n", true, "0.0.0.0", 80, ""},
                      KeyCase{"StatusAddress=\r\nStatusPort=80\r\n", true, "127.0.0.1", 80, ""},
                      // Never a port the operator did not write: no wrap, no cut.
                      KeyCase{"StatusPort=65536\r\n", false, "127.0.0.1", 0,
                              "StatusPort=65536 in HV_CFG.INI is not a port (1 to 65535)"},
                      KeyCase{"StatusPort=99999999999999999999\r\n", false, "127.0.0.1", 0,
                              "StatusPort=99999999999999999999 in HV_CFG.INI is not a port (1 to 65535)"},
                      KeyCase{"StatusPort=80x\r\n", false, "127.0.0.1", 0,
                              "StatusPort=80x in HV_CFG.INI is not a port (1 to 65535)"},
                      KeyCase{"StatusPort=-1\r\n", false, "127.0.0.1", 0,
                              "StatusPort=-1 in HV_CFG.INI is not a port (1 to 65535)"},
                      KeyCase{"StatusPort=8 080\r\n", false, "127.0.0.1", 0,
                              "StatusPort=8 080 in HV_CFG.INI is not a port (1 to 65535)"}));

// Binds a loopback socket so that the kernel picks an unused port, reads the number back and
// closes the socket, leaving the port for the page to bind. Nothing reserves the number after
// that, so it is meant for use straight away.
uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port is what asks the kernel to choose a port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Goes in as the room available and comes back as the length written.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port is held high byte first: 8080 is stored as 1F 90, which a little-endian machine
    // would read as 36895 without ntohs.
    return ntohs(a.sin_port);
}

// One console line, whether it serves or not; nothing when it is off.
TEST(StatusPageStart, SaysWhereOrWhyNot) {
    hv::EnsureWindowSystem(); // its own console line comes first
    // Shared by two rows: one listens on it, the other only names it in its message.
    const std::string port = std::to_string(FreePort());
    struct Case {
        std::string cfg;
        bool serves;
        std::string console;
    };
    for (const Case& c : std::vector<Case>{
             {"", false, ""},
             {"StatusPort=" + port + "\r\n", true, "HVLAUNCH: Status page at http://127.0.0.1:" + port + "/\n"},
             {"StatusPort=http\r\n", false,
              "HVLAUNCH: No status page: StatusPort=http in HV_CFG.INI is not a port (1 to 65535)\n"},
             {"StatusAddress=host.example\r\nStatusPort=" + port + "\r\n", false,
              "HVLAUNCH: No status page: cannot listen at host.example port " + port +
                  ": \"host.example\" is not an IP address\n"}}) {
        hvtest::LaunchHome home("[GENERAL]\r\n" + c.cfg);
        hv::SetProgramName("HVLAUNCH");
        // Started after the home and the name are set, so the exact comparison below covers just
        // what starting the page prints.
        testing::internal::CaptureStderr();
        EXPECT_EQ(hv::StartStatusPage([] { return std::string("{}"); }), c.serves) << c.cfg;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.console);
        // Runs for rows that serve nothing too, so no page lasts into the next row.
        hv::StopStatusPage();
    }
}

// The libraries this process has mapped, as /proc/self/maps lists them.
std::string MappedFiles() {
    std::ifstream maps("/proc/self/maps");
    std::ostringstream all;
    all << maps.rdbuf();
    return all.str();
}

// The toolkit's network libraries are loaded only for a page that listens:
// a launcher without StatusPort (the default) does without them.
TEST(StatusPageStart, LoadsTheNetworkLibrariesOnlyForAPage) {
    hv::EnsureWindowSystem();
    // Absence can be shown only in a process that has not loaded the library yet. The test above
    // starts a page, so in one run with it this test may have nothing left to prove.
    if (MappedFiles().find("libhvstatus.so") != std::string::npos)
        GTEST_SKIP() << "a page was started in this process before";
    {
        // The block ends this home before the second one is made.
        hvtest::LaunchHome home("[GENERAL]\r\n");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(hv::StartStatusPage([] { return std::string("{}"); }));
        testing::internal::GetCapturedStderr();
        const std::string maps = MappedFiles();
        EXPECT_EQ(maps.find("libQt6Network"), std::string::npos);
        EXPECT_EQ(maps.find("libQt6HttpServer"), std::string::npos);
    }
    hvtest::LaunchHome home("[GENERAL]\r\nStatusPort=" + std::to_string(FreePort()) + "\r\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(hv::StartStatusPage([] { return std::string("{}"); }));
    testing::internal::GetCapturedStderr();
    // Read while the page is still up, before it is stopped.
    const std::string maps = MappedFiles();
    EXPECT_NE(maps.find("libhvstatus.so"), std::string::npos);
    EXPECT_NE(maps.find("libQt6HttpServer"), std::string::npos);
    hv::StopStatusPage();
}

} // namespace
