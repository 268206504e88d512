// The status server on the toolkit's HTTP server. Requests are parsed by the
// toolkit; this file routes them and bounds what each connection may cost,
// which the toolkit's server of this generation does not: it keeps any
// request head or body whole in memory, keeps idle connections for ever and
// takes as many as come. The sockets are ours (our listener makes them and
// hands them on), so we see every byte that arrives before the toolkit does.
//
// Built as the module modules/libhvstatus.so (see StatusBackend.h): it links the
// toolkit's network libraries and nothing of the suite.
#include "platform/web/StatusBackend.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace hv {

namespace {

struct State;

using Status = QHttpServerResponder::StatusCode;

// Headers of every answer: nothing is cached, nothing is guessed from the
// content, and the page may load nothing from anywhere but its own text and
// its own status.
const std::pair<QByteArray, QByteArray> kCommonHeaders[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                "img-src data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                "frame-ancestors 'none'"},
};

// The answers given without a parsed request (it is too large or too slow
// to wait for): fixed texts, the connection closed after them.
QByteArray Refusal(int code, const char* reason, const char* text) {
    const QByteArray body = QByteArray(text) + "\n";
    return "HTTP/1.1 " + QByteArray::number(code) + " " + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct Conn {
    QPointer<QTcpSocket> socket;
    qint64 lastActive = 0;   // last byte in or out, or the connection's start
    qint64 requestStart = 0; // first byte of the request being received
    qint64 pending = 0;      // bytes received since the last whole request
    bool refused = false;    // answered 408 or 413: only draining until closed
    qint64 refusedAt = 0;
};


class Http final : public QAbstractHttpServer {
public:
    explicit Http(State& owner) : owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
        // Only an upgrade to another protocol ends here; the toolkit closes it.
        socket->disconnectFromHost();
    }

private:
    State& owner_;
};

// The listening socket is the toolkit's (it binds and reports why it
// cannot), but connections are taken by Impl::AcceptWaiting: out of
// descriptors, the toolkit's own accepting tries again and again at full
// speed. So its accepting stays paused, also after it hands a connection on
// (which would resume it).
class Listener final : public QTcpServer {
public:
    explicit Listener(State& owner) : owner_(owner) {}
    QTcpSocket* nextPendingConnection() override {
        QTcpSocket* s = QTcpServer::nextPendingConnection();
        pauseAccepting();
        return s;
    }
    void Take(qintptr fd) { incomingConnection(fd); }

protected:
    void incomingConnection(qintptr fd) override;

private:
    State& owner_;
};

struct State {
    ConsoleLineFn console = nullptr;
    std::string page;
    std::function<std::string()> status;
    StatusServerLimits limits;
    std::unique_ptr<Http> http;
    Listener* listener = nullptr; // owned by http once bound
    QTimer sweep;
    QElapsedTimer clock;
    std::map<QTcpSocket*, Conn> conns;
    std::unique_ptr<QSocketNotifier> waiting; // connections to take
    QHostAddress address;
    uint16_t port = 0;
    qint64 lastShortage = -1; // when running out of descriptors was last said

    qint64 Now() const { return clock.elapsed(); }

    Conn* Find(QTcpSocket* s) {
        auto it = conns.find(s);
        return it == conns.end() ? nullptr : &it->second;
    }

    void Accept(QTcpSocket* s) {
        if (int(conns.size()) >= limits.maxConnections)
            EvictQuietest();
        Conn& c = conns[s];
        c.socket = s;
        c.lastActive = Now();
        QObject::connect(s, &QObject::destroyed, [this, s] { conns.erase(s); });
        // Connected before the toolkit's own reader, so it sees each arrival first.
        QObject::connect(s, &QIODevice::readyRead, s, [this, s] { Arrived(s); });
        QObject::connect(s, &QIODevice::bytesWritten, s, [this, s] {
            if (Conn* c = Find(s))
                c->lastActive = Now();
        });
    }

    void EvictQuietest() {
        auto quietest = conns.end();
        for (auto it = conns.begin(); it != conns.end(); ++it)
            if (quietest == conns.end() || it->second.lastActive < quietest->second.lastActive)
                quietest = it;
        if (quietest != conns.end() && quietest->second.socket)
            quietest->second.socket->abort(); // the socket goes later, its entry now
        if (quietest != conns.end())
            conns.erase(quietest);
    }

    // Takes the connections that wait (some at a time, so the loop goes on
    // meanwhile). Out of descriptors, the quietest connection makes room;
    // with none to close, the waiting ones wait a second.
    void AcceptWaiting() {
        const int fd = int(listener->socketDescriptor());
        bool madeRoom = false;
        for (int taken = 0; taken < 64;) {
            const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                listener->Take(c);
                ++taken;
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM)
                return; // none waiting (or nothing to do about it)
            if (lastShortage < 0 || Now() - lastShortage > 60000) {
                console(std::string("Status page: cannot take a connection: ") + std::strerror(errno));
                lastShortage = Now();
            }
            if (!madeRoom && !conns.empty()) {
                EvictQuietest();
                madeRoom = true;
                continue;
            }
            waiting->setEnabled(false);
            QTimer::singleShot(1000, waiting.get(), [this] { waiting->setEnabled(true); });
            return;
        }
    }

    void Arrived(QTcpSocket* s) {
        Conn* c = Find(s);
        if (!c)
            return;
        const qint64 fresh = s->bytesAvailable();
        if (fresh <= 0)
            return;
        if (c->pending == 0)
            c->requestStart = Now();
        c->pending += fresh;
        c->lastActive = Now();
        if (c->pending > qint64(limits.maxRequestBytes))
            Refuse(*c, Refusal(413, "Content Too Large", "Request too large"));
    }

    // Answers without the toolkit, then only reads (and drops) what still
    // comes until the client closes or the next sweep ends it: a close with
    // unread input would reset the connection and lose the answer.
    void Refuse(Conn& c, const QByteArray& answer) {
        QTcpSocket* s = c.socket;
        if (!s || c.refused)
            return;
        c.refused = true;
        c.refusedAt = Now();
        QObject::disconnect(s, &QIODevice::readyRead, nullptr, nullptr);
        if (s->isTransactionStarted())
            s->commitTransaction();
        s->readAll();
        QObject::connect(s, &QIODevice::readyRead, s, [s] { s->readAll(); });
        s->write(answer);
        s->flush();
    }

    void Sweep() {
        const qint64 now = Now();
        std::vector<QPointer<QTcpSocket>> drop, close;
        for (auto& [s, c] : conns) {
            if (!c.socket)
                continue;
            const qint64 quiet = now - c.lastActive;
            if (c.refused) {
                // A second to read the answer; what the client still sends is dropped meanwhile.
                if (now - c.refusedAt > 1000)
                    drop.push_back(c.socket);
            } else if (c.pending > 0 && now - c.requestStart > qint64(limits.requestSeconds) * 1000) {
                Refuse(c, Refusal(408, "Request Timeout", "Request not complete in time"));
            } else if (quiet > qint64(limits.idleSeconds) * 1000) {
                // Quiet with an answer still unsent: the client takes nothing.
                (c.socket->bytesToWrite() > 0 ? drop : close).push_back(c.socket);
            }
        }
        for (auto& s : drop)
            if (s)
                s->abort();
        for (auto& s : close)
            if (s)
                s->disconnectFromHost();
    }

    bool Answer(const QHttpServerRequest& request, QTcpSocket* socket, QHttpServerResponder responder) {
        Conn* c = Find(socket);
        if (!c || c->refused)
            return true;
        c->pending = 0;
        c->lastActive = Now();
        if (socket->bytesToWrite() > qint64(limits.maxUnsentBytes)) {
            socket->abort();
            return true;
        }
        const auto method = request.method();
        const bool head = method == QHttpServerRequest::Method::Head;
        const QString path = request.url().path();
        Status code = Status::Ok;
        QByteArray type = "text/plain; charset=utf-8", body;
        if (!head && method != QHttpServerRequest::Method::Get) {
            code = Status::MethodNotAllowed;
            body = "Only GET and HEAD\n";
        } else if (path == QLatin1String("/")) {
            type = "text/html; charset=utf-8";
            body = QByteArray::fromStdString(page);
        } else if (path == QLatin1String("/status.json")) {
            try {
                type = "application/json";
                body = QByteArray::fromStdString(status());
            } catch (const std::exception& e) {
                console(std::string("Status page: no status to show: ") + e.what());
                code = Status::InternalServerError;
                type = "text/plain; charset=utf-8";
                body = "No status\n";
            }
        } else {
            code = Status::NotFound;
            body = "Not found\n";
        }
        responder.writeStatusLine(code);
        for (const auto& [k, v] : kCommonHeaders)
            responder.writeHeader(k, v);
        if (code == Status::MethodNotAllowed)
            responder.writeHeader("Allow", "GET, HEAD");
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(head ? QByteArray() : body);
        if (request.value("connection").toLower().contains("close"))
            socket->disconnectFromHost();
        return true;
    }
};

bool Http::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    return owner_.Answer(request, socket, makeResponder(request, socket));
}

void Listener::incomingConnection(qintptr fd) {
    auto* s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(fd)) {
        delete s;
        return;
    }
    // The toolkit keeps a request being read whole in this buffer: beyond
    // the request limit the socket stops reading, and the limit answers.
    s->setReadBufferSize(qint64(owner_.limits.maxRequestBytes) + 1);
    owner_.Accept(s);
    addPendingConnection(s);
}

class Backend final : public StatusBackend {
public:
    Backend(std::string page, std::function<std::string()> status, StatusServerLimits limits, ConsoleLineFn console);
    ~Backend() override;
    bool Listen(const std::string& address, uint16_t port, std::string* why) override;
    uint16_t Port() const override { return impl_->port; }
    std::string Url() const override;
    int Connections() const override { return int(impl_->conns.size()); }

private:
    std::unique_ptr<State> impl_ = std::make_unique<State>();
};

Backend::Backend(std::string page, std::function<std::string()> status, StatusServerLimits limits,
                 ConsoleLineFn console) {
    impl_->console = console;
    impl_->page = std::move(page);
    impl_->status = std::move(status);
    impl_->limits = limits;
    impl_->clock.start();
}

Backend::~Backend() {
    // Closed while everything is there: the toolkit frees what it keeps per
    // connection when the connection ends.
    std::vector<QPointer<QTcpSocket>> open;
    for (auto& [s, c] : impl_->conns)
        open.push_back(c.socket);
    for (auto& s : open)
        if (s)
            s->abort();
    impl_->sweep.stop();
    impl_->waiting.reset();
    impl_->http.reset();
}

bool Backend::Listen(const std::string& address, uint16_t port, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (impl_->http)
        return fail("already listening");
    QHostAddress addr;
    if (address == "localhost")
        addr = QHostAddress(QHostAddress::LocalHost);
    else if (!addr.setAddress(QString::fromStdString(address)))
        return fail("\"" + address + "\" is not an IP address");
    auto http = std::make_unique<Http>(*impl_);
    auto* listener = new Listener(*impl_);
    if (!listener->listen(addr, port)) {
        std::string reason = listener->errorString().toStdString();
        delete listener;
        return fail(reason);
    }
    listener->pauseAccepting();
    const int fd = int(listener->socketDescriptor());
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    impl_->waiting = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(impl_->waiting.get(), &QSocketNotifier::activated, [this] { impl_->AcceptWaiting(); });
    http->bind(listener);
    impl_->listener = listener;
    impl_->http = std::move(http);
    impl_->address = addr;
    impl_->port = listener->serverPort();
    impl_->sweep.setInterval(500);
    QObject::connect(&impl_->sweep, &QTimer::timeout, [this] { impl_->Sweep(); });
    impl_->sweep.start();
    return true;
}

std::string Backend::Url() const {
    if (!impl_->http)
        return {};
    QString host = impl_->address.toString();
    if (impl_->address.protocol() == QAbstractSocket::IPv6Protocol)
        host = "[" + host + "]";
    return "http://" + host.toStdString() + ":" + std::to_string(impl_->port) + "/";
}


} // namespace

} // namespace hv

extern "C" __attribute__((visibility("default"))) hv::StatusBackend*
hv_make_status_backend(std::string page, std::function<std::string()> status, hv::StatusServerLimits limits,
                       hv::ConsoleLineFn console) {
    return new hv::Backend(std::move(page), std::move(status), limits, console);
}
