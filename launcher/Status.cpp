/*
 * Collects the launcher's state, renders it as JSON or as a text table, and contains the client
 * that asks a running launcher for it. In the answering launcher, AnswerStatusQuery has
 * CollectStatus merge the board, the node tables and the supervisor's view into a LauncherStatus,
 * which StatusJson or StatusText then renders. In the asking process, StatusMain takes the process
 * id and handle from the lock file, sends one query over a NodeChannel and prints the reply
 * unchanged. Captions stay single bytes until they are rendered, and only there become UTF-8.
 */
#include "launcher/Status.h"

#include "common/core/Console.h"
#include "common/core/NodeTalkRec.h"
#include "launcher/Board.h"
#include "launcher/CallStat.h"
#include "launcher/HvLaunch.h"
#include "launcher/Nodes.h"
#include "launcher/Supervise.h"
#include "platform/posix/NodeChannel.h"
#include "platform/posix/RuntimeDir.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace hv {

namespace {

// Code page 1252's characters 0x80 to 0x9F; the five it leaves out keep
// their own code points.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80 to 0x9F a byte equals its Unicode code point, so only that range goes through the
// table: 0x80 gives 0x20AC, while 0xE9 stays 0xE9.
char32_t FromCp1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char32_t(c); }

// Writes one to three bytes, which is enough because no value from FromCp1252 exceeds 0x2122; a
// code point above 0xFFFF must not be passed. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Covers 0x7F and the range 0x80 to 0x9F as well. The five bytes the code page leaves out keep
// their own values and so count as controls here.
bool IsControl(char32_t u) { return u < 0x20 || (u >= 0x7F && u < 0xA0); }

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and miss
    // the table range.
    for (unsigned char c : text) {
        char32_t u = FromCp1252(c);
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (IsControl(u)) {
            // Room for the six characters of the escape and the terminating zero; controls lie
            // below 0xA0, so four hex digits suffice.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", unsigned(u));
            out += esc;
        } else {
            AppendUtf8(out, u);
        }
    }
    return out + "\"";
}

// A text for a terminal: control characters (a node could send escape
// sequences) are shown as '?'.
std::string TerminalText(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        char32_t u = FromCp1252(c);
        AppendUtf8(out, IsControl(u) ? char32_t('?') : u);
    }
    return out;
}

// Rounding to whole tenths before splitting lets a carry reach the integer part: 9.96 gives 100
// tenths and so "10.0". The split expects v to be zero or more.
std::string OneDecimal(double v) {
    long long tenths = std::llround(v * 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
    return buf;
}

// The width of a text as a terminal shows it: one column per character.
size_t Columns(std::string_view utf8) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the three bytes of a
    // euro sign make one column.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Measures in bytes, so it suits ASCII only, such as the numbers in the table; PadRight measures
// in columns and can take captions.
std::string PadLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string PadRight(const std::string& s, size_t width) {
    size_t cols = Columns(s);
    return cols >= width ? s : s + std::string(width - cols, ' ');
}

// The first two lines of the lock file: the holder's process id and its
// LINK= handle (0 when not given yet).
struct LockNote {
    pid_t pid = 0;
    uint16_t link = 0;
};

// True means a usable process id was found. A missing or malformed LINK= line is no failure:
// note.link then keeps its old value, so the caller passes a fresh note and reads 0 as "no handle
// yet".
bool ReadLockNote(const std::string& path, LockNote& note) {
    std::ifstream in(path);
    if (!in) return false;
    std::string pidLine, linkLine;
    if (!std::getline(in, pidLine) || pidLine.empty()) return false;
    char* end = nullptr;
    long pid = std::strtol(pidLine.c_str(), &end, 10);
    // Rejects trailing characters, zero and negative numbers; kill would take the last two as
    // process groups rather than a single process.
    if (*end != '\0' || pid <= 0) return false;
    note.pid = pid_t(pid);
    if (std::getline(in, linkLine) && linkLine.rfind("LINK=", 0) == 0) {
        unsigned long h = std::strtoul(linkLine.c_str() + 5, &end, 16);
        if (*end == '\0' && IsEndpointHandle(h)) note.link = uint16_t(h);
    }
    return true;
}

// Signal 0 delivers nothing and only tests for existence. EPERM means that the process exists but
// belongs to another user.
bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

std::string_view RunStateName(NodeRunState s) {
    switch (s) {
    case NodeRunState::Stopped: return "stopped";
    case NodeRunState::Starting: return "starting";
    case NodeRunState::Running: return "running";
    case NodeRunState::Restarting: return "restarting";
    case NodeRunState::GivenUp: return "given up";
    }
    return "stopped";
}

LauncherStatus CollectStatus(const BoardList* board, uint16_t link) {
    LauncherStatus s;
    s.pid = getpid();
    s.link = link;
    s.callsTotal = Calls_Total;
    s.callsToday = Calls_Today;
    s.load = Load.LoadPercent;
    for (int n = 1; n <= kMaxNodes; ++n) {
        // A fresh record for each node, so nothing carries over from the previous one when there
        // is no board. Board lines count from 0, nodes from 1.
        board::T_SListStruct rec;
        if (board) board->GetBlock(n - 1, rec);
        NodeStatus ns;
        ns.node = n;
        ns.caption = rec.Name;
        ns.minutes = rec.Time;
        ns.tasks = rec.Tasks;
        ns.handle = NodeHands[size_t(n)];
        const NodeRun run = NodeRunOf(n);
        ns.state = run.state;
        ns.pid = run.pid;
        ns.restarts = run.restarts;
        // A node is skipped only if every source is blank. One whose start failed with a nonzero
        // code in NodeList is therefore still listed, as stopped.
        if (NodeList[size_t(n)] == 0 && ns.handle == 0 && rec.Name.empty() && rec.Tasks == 0 &&
            ns.state == NodeRunState::Stopped && ns.restarts == 0)
            continue;
        s.nodes.push_back(std::move(ns));
    }
    return s;
}

std::string StatusJson(const LauncherStatus& s) {
    std::string j = "{\n";
    j += "  \"version\": 1,\n";
    j += "  \"launcher\": {\"pid\": " + std::to_string(s.pid) + ", \"link\": \"" + Hex4(s.link) + "\"},\n";
    j += "  \"nodes\": [";
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        const NodeStatus& n = s.nodes[i];
        // The comma goes before each entry except the first, so none trails the last one. With no
        // nodes the array closes at once as [].
        j += i ? ",\n    " : "\n    ";
        j += "{\"node\": " + std::to_string(n.node) + ", \"caption\": " + JsonString(n.caption) +
             ", \"minutes\": " + std::to_string(n.minutes) + ", \"tasks\": " + std::to_string(n.tasks) +
             ", \"running\": " + (n.running() ? "true" : "false") + ", \"state\": \"" +
             std::string(RunStateName(n.state)) + "\", \"restarts\": " + std::to_string(n.restarts) +
             ", \"handle\": " + (n.handle ? "\"" + Hex4(n.handle) + "\"" : "null") +
             ", \"pid\": " + (n.pid > 0 ? std::to_string(n.pid) : "null") + "}";
    }
    j += s.nodes.empty() ? "],\n" : "\n  ],\n";
    j += "  \"calls\": {\"total\": " + std::to_string(s.callsTotal) + ", \"today\": " + std::to_string(s.callsToday) +
         "},\n";
    j += "  \"load\": " + OneDecimal(s.load) + "\n";
    j += "}\n";
    return j;
}

std::string StatusText(const LauncherStatus& s) {
    std::string t = std::string(kLauncherTitle) + ", process " + std::to_string(s.pid) + ", LINK=" + Hex4(s.link) +
                    "\n\n";
    // A minimum width in columns: a longer caption is not cut but pushes the rest of its row to
    // the right.
    constexpr size_t kCaption = 40;
    t += "Node  " + PadRight("User/Activity", kCaption) + "      Time  Tasks  State       Restarts\n";
    for (const NodeStatus& n : s.nodes) {
        t += PadLeft(std::to_string(n.node), 4) + "  " + PadRight(TerminalText(n.caption), kCaption) + "  " +
             PadLeft(std::to_string(n.minutes) + " mins", 8) + "  " + PadLeft(std::to_string(n.tasks), 5) + "  " +
             PadRight(std::string(RunStateName(n.state)), 10) + "  " + PadLeft(std::to_string(n.restarts), 8) + "\n";
    }
    if (s.nodes.empty()) t += "  (no nodes)\n";
    t += "\nTotal Calls : " + std::to_string(s.callsTotal) + "\n";
    t += "Calls Today : " + std::to_string(s.callsToday) + "\n";
    t += "Average Load is " + OneDecimal(s.load) + "%\n";
    return t;
}

std::string AnswerStatusQuery(uint16_t wParam, const BoardList* board, uint16_t link) {
    LauncherStatus s = CollectStatus(board, link);
    // Any form other than kStatusJson, including an unknown one, is answered with the text.
    return wParam == kStatusJson ? StatusJson(s) : StatusText(s);
}

int StatusMain(bool json) {
    RuntimeDirResult dir = RuntimeDir();
    if (!dir.ok()) {
        ConsoleLine("Cannot look for a running launcher: " + dir.error);
        return kStatusFailed;
    }
    const std::string lockPath = dir.path + "/HVLAUNCH.lock";
    LockNote note;
    // A launcher that has just started names its handle a moment later.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        // Reset on each pass, because ReadLockNote leaves link alone when it finds none, and the
        // file may by now name another process.
        note = LockNote{};
        // The file alone proves nothing, as it can outlast its launcher; the process it names must
        // exist too.
        if (!ReadLockNote(lockPath, note) || !ProcessAlive(note.pid)) {
            ConsoleLine("No launcher is running.");
            return kStatusNoLauncher;
        }
        // Looks again every 50 ms until a handle appears or three seconds have passed.
        if (note.link || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The process is alive but gave no handle in time, so this is a failed query, not an absent
    // launcher.
    if (!note.link) {
        ConsoleLine("The launcher (process " + std::to_string(note.pid) + ") has no handle for other programs.");
        return kStatusFailed;
    }
    NodeChannel channel(dir.path);
    Frame query;
    query.msg = kStatusQuery;
    query.wParam = json ? kStatusJson : kStatusText;
    query.lParam = NodeTalkLParam(NT_LauncherNode);
    std::string reply;
    SendResult r = channel.Query(note.link, query, reply);
    if (r.status == SendStatus::NoEndpoint || (r.status == SendStatus::Answered && reply.empty())) {
        // Its socket is gone, or another program has the handle now: the
        // launcher that wrote the lock file has ended.
        ConsoleLine("No launcher is running.");
        return kStatusNoLauncher;
    }
    if (r.status != SendStatus::Answered) {
        ConsoleLine("The launcher (process " + std::to_string(note.pid) + ") did not answer: " + channel.LastError());
        return kStatusFailed;
    }
    // Written by length, so the reply's bytes go out exactly as received, with no line added.
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    std::fflush(stdout);
    return kStatusShown;
}

} // namespace hv
