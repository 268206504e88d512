/*
 * Wraps NodeChannel in a C interface through which a node program talks to the launcher.
 * hvnode_parse_args yields the link handle and node number that hvnode_open needs to create the
 * object and its endpoint. hvnode_send carries a message out and turns the channel's result into a
 * return code, with a text for hvnode_error on failure. Incoming frames go through the channel's
 * handler to Receive, which queues them in the inbox, and hvnode_poll hands them out one at a
 * time. The caller owns the object until hvnode_close.
 */
#include "nodes/hvnode.h"

#include "common/core/NodeTalkRec.h"
#include "platform/posix/NodeChannel.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>

using hv::Frame;
using hv::NodeChannel;
using hv::NodeTalkRec;

// Must stay at one address, because the handler set in hvnode_open keeps a pointer to it.
struct hvnode {
    NodeChannel channel;
    unsigned short link = 0;
    unsigned short node = 0;
    unsigned short handle = 0;
    std::deque<hvnode_message> inbox;
    // Text of the last hvnode_send that failed. A later success does not clear it, so it is worth
    // reading only right after a failure.
    std::string error;
};

namespace {

// Messages a node that never polls leaves waiting; more are dropped.
constexpr size_t kMaxInbox = 4096;

void SetError(char* buf, size_t len, const std::string& text) {
    // snprintf cuts a long text to fit and still ends it with a zero byte. A null buffer is
    // allowed, for callers that want no text.
    if (buf && len > 0) std::snprintf(buf, len, "%s", text.c_str());
}

bool StartsWithCaseless(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

bool ParseHexWord(const char* s, unsigned short& out) {
    size_t n = std::strlen(s);
    // Four digits at most keep the value within 0xFFFF, so the cast below loses nothing: "1A2"
    // gives 256 + 160 + 2 = 418. A sign or a "0x" in front is refused.
    if (n == 0 || n > 4) return false;
    unsigned v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    out = static_cast<unsigned short>(v);
    return true;
}

bool CopyField(char* dst, size_t size, const char* src) {
    size_t n = std::strlen(src);
    // A text of exactly `size` characters is refused too, since its closing zero would not fit;
    // nothing is ever cut.
    if (n >= size) return false;
    std::memcpy(dst, src, n + 1);
    return true;
}

int32_t Receive(hvnode* n, const Frame& f) {
    NodeTalkRec rec;
    if (!hv::FromBytes(f.data, rec)) return 0;
    // When the inbox is full the new message is dropped and the older ones stay. The result is 0
    // here as well, so it does not show the loss.
    if (n->inbox.size() >= kMaxInbox) return 0;
    hvnode_message m {};
    m.id = f.wParam;
    m.from = hv::NodeTalkSender(f.lParam);
    std::memcpy(m.text, rec.ComMsg.data(), rec.ComMsg.size());
    m.text[rec.ComMsg.size()] = '\0';
    n->inbox.push_back(m);
    return 0;
}

} // namespace

extern "C" {

int hvnode_parse_args(int argc, char** argv, hvnode_args* args, char* errbuf, size_t errlen) {
    // Zeroing also sets node to 0, which serves below as the mark that no number argument has been
    // found yet.
    std::memset(args, 0, sizeof *args);
    bool haveLink = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (StartsWithCaseless(a, "LINK=")) {
            if (!ParseHexWord(a + 5, args->link) || args->link == 0) {
                SetError(errbuf, errlen, std::string("LINK= needs a window handle of 1 to 4 hexadecimal digits: ") + a);
                return HVNODE_EARGS;
            }
            haveLink = true;
        } else if (StartsWithCaseless(a, "CFG=")) {
            if (!CopyField(args->cfg, sizeof args->cfg, a + 4)) {
                SetError(errbuf, errlen, "the CFG= directory is too long");
                return HVNODE_EARGS;
            }
        } else if (const char* eq = std::strchr(a, '='); eq && eq != a && args->node == 0) {
            bool number = true;
            for (const char* p = a; p < eq && number; ++p) number = *p >= '0' && *p <= '9';
            // Arguments whose name is not all digits are passed over without an error.
            if (!number) continue;
            // The launcher passes the number as the definition writes it, with
            // as many leading zeros as it has; the value is in the digits
            // after them, and a number text too long to keep keeps its end.
            const size_t digits = size_t(eq - a);
            const size_t keep = std::min(digits, sizeof args->number_text - 1);
            std::memcpy(args->number_text, eq - keep, keep);
            args->number_text[keep] = '\0';
            const char* significant = a;
            while (significant < eq - 1 && *significant == '0') ++significant;
            // "007=NODE7" leaves "7" and gives 7, while "00=X" keeps its last zero, gives 0 and is
            // refused. Three or more digits left also count as 0, so strtol never sees a number it
            // could overflow on.
            const long v = eq - significant <= 2 ? std::strtol(significant, nullptr, 10) : 0;
            if (v < 1 || v > 32) {
                SetError(errbuf, errlen, std::string("the node number must be 1 to 32: ") + a);
                return HVNODE_EARGS;
            }
            if (!CopyField(args->section, sizeof args->section, eq + 1)) {
                SetError(errbuf, errlen, "the section name is too long");
                return HVNODE_EARGS;
            }
            // Set only after the section has been copied; from here on further number arguments
            // are ignored.
            args->node = int(v);
        }
    }
    if (args->node == 0) {
        SetError(errbuf, errlen, "no <number>=<SECTION> argument");
        return HVNODE_EARGS;
    }
    if (!haveLink) {
        SetError(errbuf, errlen, "no LINK= argument");
        return HVNODE_EARGS;
    }
    return HVNODE_OK;
}

hvnode* hvnode_open(unsigned short link, unsigned short node, char* errbuf, size_t errlen) {
    hvnode* n = new (std::nothrow) hvnode;
    if (!n) {
        SetError(errbuf, errlen, "out of memory");
        return nullptr;
    }
    n->link = link;
    n->node = node;
    n->channel.AcceptMessage(hv::WM_NODETALK, NodeTalkRec::Size, NodeTalkRec::Size);
    n->channel.SetHandler([n](uint16_t, const Frame& f) { return Receive(n, f); });
    // The accepted message and the handler are set before this call, so the first frame to arrive
    // already finds them.
    n->handle = n->channel.OpenEndpoint();
    if (n->handle == 0) {
        // The text has to be copied out before the delete, which destroys the channel that holds
        // it.
        SetError(errbuf, errlen, n->channel.LastError());
        delete n;
        return nullptr;
    }
    return n;
}

void hvnode_close(hvnode* n) { delete n; }

unsigned short hvnode_handle(const hvnode* n) { return n->handle; }

int hvnode_fd(const hvnode* n) { return n->channel.Fd(); }

void hvnode_set_timeout(hvnode* n, int ms) { n->channel.SetAnswerTimeout(std::chrono::milliseconds(ms < 0 ? 0 : ms)); }

int hvnode_send(hvnode* n, unsigned short id, const char* text) {
    NodeTalkRec rec;
    rec.ComID = id;
    rec.ComMsg = text ? text : "";
    Frame f;
    f.msg = hv::WM_NODETALK;
    // The id travels twice, in the record and in wParam; Receive takes it from wParam.
    f.wParam = id;
    f.lParam = hv::NodeTalkLParam(n->node);
    if (!hv::ToBytes(rec, f.data)) {
        n->error = "a message text holds at most 255 characters";
        return HVNODE_ETOOLONG;
    }
    hv::SendResult r = n->channel.Send(n->link, f);
    // Closed is kept apart from NoEndpoint because the launcher may already have acted on the
    // message, so sending it again could repeat its effect.
    switch (r.status) {
    case hv::SendStatus::Answered: return HVNODE_OK;
    case hv::SendStatus::Closed:
        n->error = "the launcher closed the connection without answering: the message may not have been handled";
        return HVNODE_ECLOSED;
    case hv::SendStatus::NoEndpoint: n->error = n->channel.LastError(); return HVNODE_ENOLINK;
    case hv::SendStatus::TimedOut: n->error = n->channel.LastError(); return HVNODE_ETIMEDOUT;
    case hv::SendStatus::Failed: break;
    }
    n->error = n->channel.LastError();
    return HVNODE_EFAIL;
}

int hvnode_register(hvnode* n) {
    char hex[8];
    // Pads to four digits, the form in which a handle such as 0x1A2 is sent as "01A2".
    std::snprintf(hex, sizeof hex, "%04X", unsigned(n->handle));
    return hvnode_send(n, HVNODE_REGISTER, hex);
}

int hvnode_poll(hvnode* n, int timeout_ms, hvnode_message* msg) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    bool polled = false;
    for (;;) {
        // Looked at before any polling, so messages queued by an earlier poll are returned at
        // once, whatever the timeout.
        if (!n->inbox.empty()) {
            *msg = n->inbox.front();
            n->inbox.pop_front();
            return 1;
        }
        // A negative timeout keeps this -1 and waits without limit; the deadline is then not used.
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The `polled` test makes a timeout of 0 poll the channel once before it gives up.
            if (left <= 0 && polled) return 0;
            wait = int(left < 0 ? 0 : left);
        }
        // What comes may be something other than a message (a connection
        // being made): then wait on for the rest of the time.
        n->channel.Poll(wait);
        polled = true;
    }
}

int hvnode_link_alive(hvnode* n) { return n->channel.Reachable(n->link) ? 1 : 0; }

// The pointer holds only until the next failed hvnode_send or hvnode_close, so a caller that needs
// the text longer must copy it.
const char* hvnode_error(const hvnode* n) { return n->error.c_str(); }

} // extern "C"
