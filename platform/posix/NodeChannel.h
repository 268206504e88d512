// The node channel: window messages between programs over Unix stream
// sockets in the runtime directory.
//
// A window that other programs may address owns an endpoint, the listening
// socket <runtime>/win-XXXX.sock, XXXX its handle (EndpointHandles.h). Another
// program sends it a frame (Frame.h) and waits for the 4-byte answer; the
// receiver runs the addressed window's handler and answers with its result.
//
// One NodeChannel serves every endpoint of a program and keeps the program's
// outgoing connections. It is single-threaded: one thread owns it and calls
// everything on it (several channels in one process are independent). The
// window layer plugs it into its message loop: it watches Fd() and calls
// Dispatch() whenever Fd() is readable. A program without a message loop
// (a node) calls Poll().
//
// Receiving:
// - only a peer of the same user is accepted (peer credentials);
// - only the message numbers given to AcceptMessage reach the handler, with a
//   data length in the range given; a frame of another number or length is
//   dropped and answered 0 at once, so its sender does not wait;
// - a header with N > 4096 is dropped with its data, and answered 0;
// - bytes that are not a frame are discarded up to the next "HVWM";
// - a connection carries any number of frames, handled one after the other;
//   a peer that stops mid-frame or never reads its answers holds nothing up:
//   sockets are non-blocking and each connection buffers what it has;
// - at the descriptor limit no connection can be accepted: the endpoints stop
//   being watched (said once on the console) until a descriptor is free
//   again, so the program waits idle and goes on serving what it has;
// - the handler learns the sending process (CurrentPeerPid).
//
// Queries: a frame of a message number given to AcceptQuery is answered with
// a text, sent as an int32 length followed by that many bytes, instead of the
// plain 4-byte answer (Query() is the asking side). A program that does not
// know the query answers 0, which reads as an empty text.
//
// Sending: Send() connects (and keeps the connection for later sends),
// writes the frame and waits for the answer, at most AnswerTimeout(). While
// it waits it serves frames that arrive for this channel's own endpoints, so
// two programs that send to each other at once do not deadlock; the handler
// may therefore run inside Send, and may itself send. Post() sends without
// waiting: the frame goes out as the receiver takes it, and its answer is
// read and dropped when it comes (or given up after AnswerTimeout()).
//
// A receiver that closes the connection instead of answering is gone (or
// going): the frame may not have been handled (SendStatus::Closed). A
// program that stops an endpoint (StopEndpoint) first handles and answers
// every whole frame it has received, so only frames that come later meet
// such a close.
#pragma once

#include "platform/posix/EndpointHandles.h"
#include "platform/posix/Frame.h"
#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hv {

// How long a program waits for another to finish making its endpoint.
inline constexpr int kEndpointLockWaitMs = 5000;
// The longest text a query is answered with.
inline constexpr size_t kMaxQueryReply = 48 * 1024;

// True when a connecting peer may be served: the same user as this program.
bool PeerAllowed(uint32_t peerUid, uint32_t ownUid);

// Removes the endpoint sockets (win-XXXX.sock) of `runtimeDir` that no live
// program serves: those a connect is refused at. A socket that answers, or
// whose owner is only busy, stays; so does anything that is not a socket.
// Returns how many were removed.
int RemoveStaleEndpoints(const std::string& runtimeDir);
// The same, the first time it is called in this program for `runtimeDir`;
// later calls do nothing. Every channel calls it when it first uses its
// directory, so every program of the suite clears what dead ones left.
void RemoveStaleEndpointsOnce(const std::string& runtimeDir);

enum class SendStatus {
    Answered,    // the receiver answered; SendResult::answer holds it
    Closed,      // the receiver closed the connection instead of answering: it is gone, and
                 // the frame may not have been handled
    NoEndpoint,  // nobody listens at that handle; nothing was sent
    TimedOut,    // no answer within the time limit; the connection is dropped
    Failed,      // the frame could not be sent (too long, a socket error); see LastError()
};

struct SendResult {
    SendStatus status = SendStatus::Failed;
    int32_t answer = 0;
    bool ok() const { return status == SendStatus::Answered; }
};

class NodeChannel {
public:
    // The handler of frames that reach an endpoint: the handle it arrived at
    // and the frame; its result is the answer.
    using Handler = std::function<int32_t(uint16_t toHandle, const Frame& frame)>;
    // The handler of a query: its text is the answer (at most kMaxQueryReply
    // bytes; a longer one is answered as empty).
    using QueryHandler = std::function<std::string(uint16_t toHandle, const Frame& frame)>;

    // `runtimeDir` empty: the suite's runtime directory (RuntimeDir.h),
    // looked up when it is first needed.
    explicit NodeChannel(std::string runtimeDir = {});
    // Closes every endpoint (removing its socket) and every connection.
    ~NodeChannel();
    NodeChannel(const NodeChannel&) = delete;
    NodeChannel& operator=(const NodeChannel&) = delete;

    void SetHandler(Handler handler);
    // Lets frames of message number `msg` whose data length is from minData to
    // maxData reach the handler. Nothing is accepted until this is called.
    void AcceptMessage(uint16_t msg, uint16_t minData = 0, uint16_t maxData = kFrameMaxData);
    // Makes frames of message number `msg` with at most maxData data bytes
    // queries answered by `handler`; a null handler takes that back.
    void AcceptQuery(uint16_t msg, QueryHandler handler, uint16_t maxData = 0);

    // Opens an endpoint at a free handle and returns it; 0 when none could be
    // opened (LastError() says why).
    uint16_t OpenEndpoint();
    // Opens the endpoint of exactly this handle; false when it is taken by a
    // live program or cannot be created. A stale socket is replaced.
    bool OpenEndpointAt(uint16_t handle);
    // Closes an endpoint: its socket is removed and its connections closed
    // (a frame whose handler is running still gets its answer).
    void CloseEndpoint(uint16_t handle);
    // Stops an endpoint without losing what was sent to it: connections
    // already waiting are taken, the socket is removed (nothing new comes),
    // then every whole frame received or readable on its connections is
    // handled and answered; then they are closed. A frame that arrives
    // later meets a closed connection.
    void StopEndpoint(uint16_t handle);
    bool HasEndpoint(uint16_t handle) const;
    std::vector<uint16_t> Endpoints() const;

    // Readable whenever something waits to be served. Stays the same for the
    // channel's life.
    int Fd() const { return epoll_.get(); }
    // Serves what is ready (new connections, frames, pending answers) and
    // returns at once.
    void Dispatch();
    // Waits up to timeoutMs (negative: without limit) for something to serve,
    // serves it and returns true; false when nothing came.
    bool Poll(int timeoutMs);

    std::chrono::milliseconds AnswerTimeout() const { return answerTimeout_; }
    void SetAnswerTimeout(std::chrono::milliseconds t) { answerTimeout_ = t; }

    SendResult Send(uint16_t dest, const Frame& frame);
    // Sends a frame over a connection of its own without waiting. False, with
    // nothing sent, when nobody listens at `dest` or it cannot be sent at all
    // (LastError() says why). Otherwise the frame is written as the receiver
    // takes it (now, mostly), and its answer read and dropped; a receiver
    // that takes neither within AnswerTimeout() is given up on.
    // `why`, when given, tells NoEndpoint from other failures.
    bool Post(uint16_t dest, const Frame& frame, SendStatus* why = nullptr);
    // Posted frames whose answer has not come yet (nor been given up on).
    size_t PendingPosts() const { return posts_.size(); }
    // Sends a query over a connection of its own and waits for its text, at
    // most AnswerTimeout(); on success SendResult::answer is its length.
    SendResult Query(uint16_t dest, const Frame& frame, std::string& reply);
    // True when a program listens at `dest` (the connection made to find out is
    // kept for later sends).
    bool Reachable(uint16_t dest);
    // Drops the kept connection to `dest`, if any.
    void Forget(uint16_t dest);

    const std::string& LastError() const { return error_; }
    // Frames dropped by the receiving side since the channel was made.
    uint64_t DroppedFrames() const { return dropped_; }
    // While a handler runs: the process id of the program that sent its
    // frame (its peer credentials); 0 outside handlers.
    pid_t CurrentPeerPid() const { return currentPeer_; }
    // True while no connection can be accepted for want of descriptors.
    bool AcceptingPaused() const { return acceptPaused_; }

private:
    struct Listener;
    struct Conn;
    struct PostOut;
    struct Outgoing {
        UniqueFd fd;
        bool busy = false; // a send waits on it
        bool drop = false; // forgotten while busy: closed when that send ends
    };

    bool EnsureRuntimeDir();
    void PauseAccepting();
    void ResumeAccepting();
    void ArmTimer();
    void RunTimed();
    SendStatus ConnectPost(PostOut& p);
    void ProgressPost(uint64_t id, uint32_t events);
    void WatchPost(PostOut& p, uint32_t want);
    bool Fail(std::string why);
    bool CreateEndpointAt(uint16_t handle, bool& taken);
    bool TakeEndpointLock(int fd, const std::string& lockPath);
    // Removes an endpoint's socket (while it is still the one it made) and
    // its listener; the connections made to it, which the caller closes.
    std::vector<uint64_t> RemoveListener(uint16_t handle);
    int ServeReady(int timeoutMs);
    void SuspendBusy();
    int AcceptAll(uint16_t handle);
    void ServeConn(uint64_t id, uint32_t events);
    void HandleFrames(Conn& c);
    void Answer(Conn& c, const std::string& bytes);
    void FlushOut(Conn& c);
    void WatchConn(Conn& c);
    void CloseConn(uint64_t id);
    void ReapDead();
    bool Accepted(const Frame& f) const;
    int ConnectTo(uint16_t dest, SendStatus& why, bool waitForRoom);
    SendResult Exchange(int fd, const std::string& bytes, bool& nothingWritten, std::string* reply = nullptr);

    std::string runtimeDir_;
    UniqueFd epoll_;
    Handler handler_;
    struct Range {
        uint16_t min, max;
    };
    std::map<uint16_t, Range> accepted_;
    struct QueryEntry {
        QueryHandler handler;
        uint16_t maxData;
    };
    std::map<uint16_t, QueryEntry> queries_;
    std::map<uint16_t, std::unique_ptr<Listener>> listeners_;
    std::map<uint64_t, std::unique_ptr<Conn>> conns_;
    std::map<uint16_t, Outgoing> outgoing_;
    std::map<uint64_t, std::unique_ptr<PostOut>> posts_;
    UniqueFd timer_;
    bool swept_ = false; // stale sockets of the directory removed (once per program)
    bool acceptPaused_ = false;
    std::chrono::steady_clock::time_point acceptRetry_{};
    std::chrono::steady_clock::time_point pauseSaid_{};
    size_t descriptorsAtPause_ = 0;
    pid_t currentPeer_ = 0;
    uint64_t nextConnId_ = 1;
    uint64_t nextPostId_ = 1;
    int busyConns_ = 0;
    bool reapPending_ = false;
    std::chrono::milliseconds answerTimeout_{5000};
    std::string error_;
    uint64_t dropped_ = 0;
};

} // namespace hv
