// What the launcher keeps per node (nodes 1 to 32; entry 0 is unused): the
// registered window handle, the node clock behind the board's Time column,
// and the node log, a RAM file of CR LF lines that is appended to
// "NODE<n>.LOG" when the launcher ends; and the dispatch of the NodeTalk
// messages the nodes send.
#pragma once

#include "common/core/RamFile.h"
#include "common/core/TarnTool.h"
#include "launcher/Board.h"
#include "launcher/Spawn.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

extern std::array<uint16_t, kMaxNodes + 1> NodeHands;
extern std::array<EventTimer, kMaxNodes + 1> NodeTimers;
extern std::array<FileObj, kMaxNodes + 1> NodeLogs;

// The node number the launcher sends as.
extern uint16_t NodeNum;

// The node log's growth limit. A log that would pass it is appended to its
// disk file at that moment and emptied, so no line is lost.
inline constexpr int32_t kNodeLogLimit = 500000;

// For every node: the clock restarted, an empty log "NODE.LOG.<n>", no
// registration. Logs of an earlier call are closed first.
void InitNodeTables();
// Closes every node log (without writing it).
void DoneNodeTables();

// "NODE.LOG.<n>", the log's RAM file; "NODE<n>.LOG", its disk file in the
// working directory.
std::string NodeLogName(int n);
std::string NodeLogFile(int n);

// NT_Log from node n: "> HH:MM:SS  " and the text, cut to 255 characters;
// a text that begins with "*" writes a blank line and a dated separator
// instead.
void NodeLogLine(int n, std::string_view text);

// Appends node n's log to its disk file and empties it. Nothing happens to
// an empty log. False (the log kept, the reason on the console) when the
// file could not be written.
bool WriteNodeLog(int n);

// What a message changed, for the window to redraw.
struct NodeTalkEffect {
    int boardLine = 0;     // the board line to redraw, 0 for none
    bool counters = false; // the call counters changed
};

// The main window's dispatch of one message from node Node. A node number
// outside 1 to 32 changes nothing. board may be null (nothing shown yet).
NodeTalkEffect DispatchNodeTalk(uint16_t MsgID, uint16_t Node, std::string_view Text, BoardList* board);

// The minutes since each node's clock was last restarted.
uint16_t NodeMinutes(int n);

// Every 20 ticks: stores each node's minutes in its board line when they
// changed and the line has a caption; returns the lines changed.
std::vector<int> UpdateBoardMinutes(BoardList& board);

} // namespace hv
