// HVSRV, the demo node: it plays callers so that the launcher's board, logs
// and call counters have something to show. What it sends and at which pace
// is worked out here as plain data (a script of messages with the wait
// before each), so it can be checked without a launcher; hvsrv_main.cpp
// plays the script over the node channel.
#pragma once

#include "common/core/RamFile.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hv {

// The keys of the node's own section of HV_CFG.INI.
struct DemoSettings {
    double CallEvery = 30; // seconds from the end of one call to the start of the next
    double StepEvery = 5;  // seconds between the activities of one call
    uint32_t Seed = 0;     // start of the random choices; the node number unless set
    uint16_t Tasks = 1;    // task count while nobody is on (one more during a call)
    int32_t Calls = 0;     // calls to play before only waiting; 0: no end
};

// Reads the settings from the node's section (a RAM file holding its body
// lines, as INI_ExtractSection gives it; nullptr: none). A value that is not
// a number is reported on the console and the default kept.
DemoSettings ReadDemoSettings(FileObj section, int node);

struct DemoMessage {
    double delay; // seconds to wait before sending it
    uint16_t id;  // NT_...
    std::string text;
};

// What the node sends when it starts: registration with its handle, the
// caption "Waiting for caller", its task count and NT_StartTime.
std::vector<DemoMessage> DemoOpening(uint16_t handle, const DemoSettings& s);

// One call: the first message waits CallEvery, the activities StepEvery.
std::vector<DemoMessage> DemoCall(std::mt19937& rng, const DemoSettings& s);

// The program: parses the command line, reads its section, plays until
// NT_CloseNode arrives or the launcher is gone. Returns the exit code.
int HvsrvMain(int argc, char** argv);

} // namespace hv
