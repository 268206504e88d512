/*
 * Plays made-up callers to the launcher over the node channel. HvsrvMain parses the arguments,
 * reads the settings, opens the endpoint and runs Play, which sends the opening script and then
 * one script per call. DemoOpening and DemoCall build these scripts as plain lists; PlayScript
 * sends them and spends each wait in WaitServing, which serves the endpoint and notices a close
 * request, a lost launcher or a stop signal. All random choices come from one generator, so the
 * same settings give the same calls.
 */
#include "nodes/DemoNode.h"

#include "common/core/Console.h"
#include "common/core/HvIni.h"
#include "common/core/Initools.h"
#include "common/core/NodeTalkRec.h"
#include "common/core/W_Vars.h"
#include "nodes/hvnode.h"
#include "platform/posix/StopSignal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace hv {

namespace {

constexpr std::array kCallers = {
    "Alice Moreau", "Bert Jansen",  "Carla Diaz",   "Dmitri Volkov", "Elena Rossi", "Frank Miller",
    "Grace Okafor", "Hiro Tanaka",  "Ingrid Berg",  "Jamal Wright",  "Kate Brennan", "Luis Ortega",
    "Mira Novak",   "Nils Eriksen", "Olga Petrova", "Pablo Reyes",
};

constexpr std::array kActivities = {
    "Reading mail",         "Writing a message",   "Browsing file areas",    "Downloading a file",
    "Uploading a file",     "Reading bulletins",   "Chatting with the sysop", "Playing a door game",
    "Looking at pictures",  "Checking the user list", "Reading news",         "Voting in a poll",
};

const char* const kWaiting = "Waiting for caller";

// `n` must not be zero. The standard fixes the output of mt19937 but not that of
// uniform_int_distribution, so a plain remainder lets a seed replay alike with any library.
size_t Pick(std::mt19937& rng, size_t n) { return size_t(rng() % n); }

// Seconds, decimals allowed, not below zero.
bool ReadSeconds(FileObj section, const char* key, double& out) {
    std::string text = INI_GetString(section, key);
    // An empty text is no error: `out` keeps the default it came in with and nothing is printed.
    if (text.empty()) return true;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod by itself would accept the start of "5s" as well as "inf" and "nan"; the *end and
    // isfinite tests refuse them. "2.5" passes, while "90000" lies above the limit of one day,
    // 86400 seconds.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0 || v > 86400) {
        ConsoleLine(std::string(key) + "=" + text + " is not a number of seconds; using " + std::to_string(out));
        return false;
    }
    out = v;
    return true;
}

template <class T>
bool ReadWhole(FileObj section, const char* key, T& out, long long lo, long long hi) {
    std::string text = INI_GetString(section, key);
    if (text.empty()) return true;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // On overflow strtoll returns the largest or smallest long long, which falls outside lo to hi,
    // so errno need not be looked at. The range must fit T, or the cast below would cut the value.
    if (end == text.c_str() || *end != '\0' || v < lo || v > hi) {
        ConsoleLine(std::string(key) + "=" + text + " must be a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + "; using " + std::to_string(out));
        return false;
    }
    out = T(v);
    return true;
}

} // namespace

DemoSettings ReadDemoSettings(FileObj section, int node) {
    DemoSettings s;
    // Set before the section is looked at, so nodes without a Seed key still start from different
    // seeds.
    s.Seed = uint32_t(node);
    if (!section) return s;
    ReadSeconds(section, "CallEvery", s.CallEvery);
    ReadSeconds(section, "StepEvery", s.StepEvery);
    ReadWhole(section, "Seed", s.Seed, 0, 0xFFFFFFFFll);
    // The limit is one below the 16-bit maximum because DemoCall sends Tasks + 1; 0xFFFF would
    // wrap round to 0.
    ReadWhole(section, "Tasks", s.Tasks, 0, 0xFFFE);
    ReadWhole(section, "Calls", s.Calls, 0, 0x7FFFFFFF);
    return s;
}

std::vector<DemoMessage> DemoOpening(uint16_t handle, const DemoSettings& s) {
    return {
        {0, NT_Register, Word2Hex(handle)},
        {0, NT_Caption, kWaiting},
        {0, NT_Tasks, Word2Hex(s.Tasks)},
        {0, NT_StartTime, ""},
        // The node's log says when it came up, so every node's log holds
        // something from its first minute.
        {0, NT_Log, "Node up, waiting for a caller"},
    };
}

std::vector<DemoMessage> DemoCall(std::mt19937& rng, const DemoSettings& s) {
    // The order of the draws, caller first, then the number of steps, then an activity for each
    // step, is part of what a seed means: a draw added or moved changes the calls it gives.
    std::string caller = kCallers[Pick(rng, kCallers.size())];
    std::vector<DemoMessage> m{
        {s.CallEvery, NT_NewCall, ""},
        {0, NT_StartTime, ""},
        {0, NT_Tasks, Word2Hex(uint16_t(s.Tasks + 1))},
        {0, NT_Caption, caller},
        {0, NT_Log, caller + " logged on"},
    };
    // Gives 2 to 5 activities. With 3 of them and StepEvery at 5, the caller logs off 20 seconds
    // after logging on: three waits before activities and one before the logoff.
    size_t steps = 2 + Pick(rng, 4);
    for (size_t i = 0; i < steps; ++i) {
        std::string activity = kActivities[Pick(rng, kActivities.size())];
        m.push_back({s.StepEvery, NT_Caption, caller + ": " + activity});
        m.push_back({0, NT_Log, activity});
    }
    m.push_back({s.StepEvery, NT_Log, caller + " logged off"});
    m.push_back({0, NT_Log, "*"});
    m.push_back({0, NT_StopTime, ""});
    // Count and caption go back to what DemoOpening sent, so the next call starts from the same
    // idle state.
    m.push_back({0, NT_Tasks, Word2Hex(s.Tasks)});
    m.push_back({0, NT_Caption, kWaiting});
    return m;
}

namespace {

std::atomic<bool> g_stop{false};

// Only sets a flag, since little else is allowed in a signal handler; WaitServing reads it on each
// turn of its loop.
void OnStopSignal(int) { g_stop = true; }

enum class Waited { Done, CloseRequest, LauncherGone, Stopped };

// Waits `seconds` while serving the node's endpoint; checks about once a
// second that the launcher is still there.
Waited WaitServing(hvnode* n, double seconds) {
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the pace even when the system time is changed during a wait.
    auto deadline = Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
    auto nextCheck = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (g_stop) return Waited::Stopped;
        auto now = Clock::now();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        hvnode_message msg;
        // Short slices, so that a stop signal is seen soon.
        int slice = int(std::clamp<long long>(left, 0, 200));
        // A wait of 0 still polls once, with a slice of 0, so a close request is noticed between
        // messages that follow each other without delay.
        if (hvnode_poll(n, slice, &msg) == 1) {
            if (msg.id == HVNODE_CLOSE_NODE) return Waited::CloseRequest;
            // Anything but a close request is taken from the inbox and dropped.
            continue;
        }
        if (Clock::now() >= nextCheck) {
            nextCheck = Clock::now() + std::chrono::seconds(1);
            if (!hvnode_link_alive(n)) return Waited::LauncherGone;
        }
        if (Clock::now() >= deadline) return Waited::Done;
    }
}

// Sends a script at its pace; false when the node is to end.
bool PlayScript(hvnode* n, const std::vector<DemoMessage>& script) {
    for (const DemoMessage& m : script) {
        switch (WaitServing(n, m.delay)) {
        // Leaves only the switch, so the message is sent below.
        case Waited::Done: break;
        case Waited::LauncherGone: ConsoleLine("the launcher is gone"); return false;
        case Waited::CloseRequest:
        case Waited::Stopped: return false;
        }
        int r = hvnode_send(n, m.id, m.text.c_str());
        // A closed connection alone does not end the node, as the launcher may still be reachable.
        // Other failures are printed and the script goes on without sending that message again.
        if (r == HVNODE_ENOLINK || (r == HVNODE_ECLOSED && !hvnode_link_alive(n))) {
            ConsoleLine("the launcher is gone");
            return false;
        }
        if (r != HVNODE_OK) ConsoleLine(std::string("a message to the launcher failed: ") + hvnode_error(n));
    }
    return true;
}

void Play(hvnode* n, const DemoSettings& s) {
    std::mt19937 rng(s.Seed);
    if (!PlayScript(n, DemoOpening(hvnode_handle(n), s))) return;
    for (int32_t played = 0; s.Calls == 0 || played < s.Calls; ++played) {
        if (!PlayScript(n, DemoCall(rng, s))) return;
    }
    // Every call played: the node waits for its close request.
    for (;;) {
        // The hour has no meaning of its own: Done simply starts another wait, and any other
        // result ends the node.
        Waited w = WaitServing(n, 3600);
        if (w == Waited::LauncherGone) ConsoleLine("the launcher is gone");
        if (w != Waited::Done) return;
    }
}

} // namespace

// Exit code 2 stands for arguments that cannot be used and 1 for an endpoint that cannot be
// opened. Any other end gives 0, a lost launcher included.
int HvsrvMain(int argc, char** argv) {
    SetProgramName("HVSRV");
    SetCommandLine(argc, argv);
    hvnode_args args;
    char err[256];
    if (hvnode_parse_args(argc, argv, &args, err, sizeof err) != HVNODE_OK) {
        ConsoleLine(err);
        ConsoleLine("usage: HVSRV <number>=<SECTION> LINK=<XXXX> CFG=<dir>/");
        return 2;
    }
    Load_HV_INI();
    DemoSettings settings;
    if (INI_IsSection(CfgFile, args.section)) {
        FileObj section = INI_ExtractSection(CfgFile, args.section);
        settings = ReadDemoSettings(section, args.node);
        // The settings are plain numbers by now, so nothing refers to the section any longer.
        RamCloseObject(section);
    } else {
        settings = ReadDemoSettings(nullptr, args.node);
        ConsoleLine(std::string("section [") + args.section + "] is not in HV_CFG.INI; playing with the defaults");
    }

    // A stop request, or the terminal the host was started from closing,
    // ends the node its own way, with its endpoint removed.
    CatchStopSignals(OnStopSignal, 0);

    // The signal handler is in place before the endpoint exists: a stop arriving during the open
    // only sets g_stop, and the first wait in Play then returns Stopped.
    hvnode* n = hvnode_open(args.link, uint16_t(args.node), err, sizeof err);
    if (!n) {
        ConsoleLine(std::string("cannot open the node's endpoint: ") + err);
        return 1;
    }
    Play(n, settings);
    hvnode_close(n);
    return 0;
}

} // namespace hv
