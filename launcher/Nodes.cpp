/*
 * Keeps the launcher's tables per node and applies the messages that nodes send to them.
 * DispatchNodeTalk changes a handle, a clock, a log or a board record and returns what the window
 * has to redraw. Log texts go through NodeLogLine into a RAM file, which WriteNodeLog appends to
 * disk and empties. InitNodeTables has to run before log lines are kept, since a node without an
 * open log is passed over.
 */
#include "launcher/Nodes.h"

#include "common/core/Console.h"
#include "common/core/NodeTalkRec.h"
#include "common/core/Strg.h"
#include "common/core/W_Vars.h"
#include "launcher/CallStat.h"
#include "platform/posix/EndpointHandles.h"

#include <cerrno>
#include <cstring>

namespace hv {

std::array<uint16_t, kMaxNodes + 1> NodeHands{};
std::array<EventTimer, kMaxNodes + 1> NodeTimers{};
std::array<FileObj, kMaxNodes + 1> NodeLogs{};
uint16_t NodeNum = NT_LauncherNode;

namespace {

// log must be node n's own entry, because WriteNodeLog(n) is what makes room in it. The 2 is for
// CR and LF: at 499990 bytes a line of 20 would reach 500012, so the log goes to disk first. If
// that fails, the line is still tried and its loss reported.
void WriteLogLine(FileObj log, int n, std::string_view line) {
    if (log->ActiveSize + int32_t(line.size()) + 2 > kNodeLogLimit)
        WriteNodeLog(n);
    // ActiveSize is read again here since the flush may have set it to 0; the line goes to the end
    // wherever the file's position was.
    log->RF_Seek(log->ActiveSize);
    if (!log->RF_WriteLn(line))
        ConsoleLine("Node " + std::to_string(n) + " log line lost: the log is full");
}

} // namespace

std::string NodeLogName(int n) { return "NODE.LOG." + std::to_string(n); }
std::string NodeLogFile(int n) { return "NODE" + std::to_string(n) + ".LOG"; }

void InitNodeTables() {
    // Closing discards whatever the old logs still hold; WriteNodeLog must come first for lines
    // that are to be kept.
    DoneNodeTables();
    for (int n = 1; n <= kMaxNodes; ++n) {
        NewTimer(NodeTimers[size_t(n)], 0);
        NodeLogs[size_t(n)] = RamOpenFile(NodeLogName(n), 16000, 1, kNodeLogLimit);
        NodeHands[size_t(n)] = 0;
    }
}

void DoneNodeTables() {
    for (FileObj& f : NodeLogs) {
        if (f)
            RamCloseObject(f);
        // With the entry cleared, NodeLogLine and WriteNodeLog skip the node, and a second call
        // here finds nothing to close.
        f = nullptr;
    }
    NodeHands.fill(0);
}

void NodeLogLine(int n, std::string_view text) {
    if (!ValidNodeNumber(n) || !NodeLogs[size_t(n)])
        return;
    FileObj log = NodeLogs[size_t(n)];
    int32_t now = UnixNow();
    // The rest of a "*" text is not logged. LogLineToRow depends on both layouts: the two
    // characters before the time, the blank after it, and the leading dashes of a separator.
    if (!text.empty() && text[0] == '*') {
        WriteLogLine(log, n, " ");
        WriteLogLine(log, n, "----------  " + UnixToString(now));
    } else {
        WriteLogLine(log, n, Copy("> " + UnixToShortTimeString(now) + "  " + std::string(text), 1, 255));
    }
}

// True also covers an invalid node, a missing log and an empty one: nothing was left unwritten.
bool WriteNodeLog(int n) {
    if (!ValidNodeNumber(n) || !NodeLogs[size_t(n)])
        return true;
    FileObj log = NodeLogs[size_t(n)];
    if (log->ActiveSize == 0)
        return true;
    // Cleared so that a failure that sets no errno is reported as "write failed", not with the
    // reason of an earlier call.
    errno = 0;
    if (!log->RF_WriteFileAppend(NodeLogFile(n))) {
        ConsoleLine("Could not write " + NodeLogFile(n) + ": " + (errno ? std::strerror(errno) : "write failed"));
        return false;
    }
    // Emptied only after the append succeeded, so a failed write keeps its lines for the next
    // attempt.
    log->ActiveSize = 0;
    log->RF_Seek(0);
    return true;
}

namespace {
// A node's text as the log and the board keep it: control characters as
// blanks. A CR or LF would otherwise start a line of the node's log that
// the node wrote itself, time stamp and all.
std::string Blanked(std::string_view text) {
    std::string out(text);
    // The cast matters where char is signed: bytes from 128 up would be negative, count as below
    // 32 and be blanked.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return out;
}
} // namespace

// The handle, clock and log tables are indexed by the node number itself, the board's records by
// Node - 1. Board changes read the whole record, alter one field and store it back, so the other
// columns survive. Without a board, boardLine stays 0.
NodeTalkEffect DispatchNodeTalk(uint16_t MsgID, uint16_t Node, std::string_view Text, BoardList* board) {
    NodeTalkEffect e;
    if (!ValidNodeNumber(Node))
        return e;
    const size_t n = Node;
    board::T_SListStruct rec;
    switch (MsgID) {
    case NT_Register: {
        uint16_t h = Hex2Word(Text);
        // Only a handle another program's window can have: a node
        // registering anything else could not be reached (and would name
        // one of our own windows), so it stays unregistered.
        NodeHands[n] = IsEndpointHandle(h) ? h : 0;
        break;
    }
    case NT_NewCall:
        CountNewCall();
        e.counters = true;
        break;
    case NT_Caption:
        if (board) {
            board->GetBlock(Node - 1, rec);
            rec.Name = Copy(Blanked(Text), 1, int(board::T_SListStruct::NameMax));
            board->SetBlock(Node - 1, rec);
            e.boardLine = Node;
        }
        break;
    case NT_Tasks:
        if (board) {
            board->GetBlock(Node - 1, rec);
            rec.Tasks = Hex2Word(Text);
            board->SetBlock(Node - 1, rec);
            e.boardLine = Node;
        }
        break;
    case NT_StartTime:
    case NT_StopTime:
        // Both messages restart the clock, so the minutes count from zero after a stop as well.
        NewTimer(NodeTimers[n], 0);
        break;
    case NT_Log:
        NodeLogLine(Node, Blanked(Text));
        break;
    default: // NT_CloseNode, NT_LinkTo, NT_StartLog, NT_StopLog, NT_Beat and unknown ids
        break;
    }
    return e;
}

uint16_t NodeMinutes(int n) {
    if (!ValidNodeNumber(n))
        return 0;
    // One minute is 18 * 60 = 1080 units of ElapsedTime, fractions dropped: 2159 gives 1, 2160
    // gives 2.
    return uint16_t(ElapsedTime(NodeTimers[size_t(n)]) / 18 / 60);
}

std::vector<int> UpdateBoardMinutes(BoardList& board) {
    std::vector<int> changed;
    board::T_SListStruct rec;
    for (int n = 1; n <= kMaxNodes; ++n) {
        uint16_t minutes = NodeMinutes(n);
        board.GetBlock(n - 1, rec);
        // Storing only real changes keeps the returned list, and so the redrawing, short. A line
        // without a caption keeps its old Time until it has one.
        if (rec.Time != minutes && !rec.Name.empty()) {
            rec.Time = minutes;
            board.SetBlock(n - 1, rec);
            changed.push_back(n);
        }
    }
    return changed;
}

} // namespace hv
