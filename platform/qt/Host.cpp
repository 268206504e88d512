// The host on the desktop toolkit: the application object (offscreen when
// there is no display), the toolkit's events and the wait for them, watched
// descriptors, the screen, the wait cursor.
#include "platform/qt/QtHost.h"

#include "common/core/Console.h"
#include "platform/win/Loop.h"
#include "platform/win/Stop.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <memory>

namespace hv::qt {

namespace {

QTimer* g_wake = nullptr;
bool g_waitCursor = false;

std::map<int, std::unique_ptr<QSocketNotifier>>& Notifiers() {
    static std::map<int, std::unique_ptr<QSocketNotifier>> n;
    return n;
}

// The toolkit's own warnings go to the console, less the ones that only
// say what the offscreen platform cannot do.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (msg.contains(QLatin1String("propagateSizeHints")) || msg.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
        msg.contains(QLatin1String("This plugin does not support")))
        return;
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    ConsoleLine("Qt: " + msg.toStdString());
    // "The X11 connection broke (error 1). Did the X11 server die?" (and
    // Wayland's "The Wayland connection broke"): the toolkit ends the
    // program as soon as this returns.
    if (msg.contains(QLatin1String("connection broke")))
        win::DisplayLost();
}

} // namespace

bool Started() { return QCoreApplication::instance() != nullptr; }

void QtHost::Start() {
    if (!QCoreApplication::instance()) {
        static std::vector<std::string> args = win::ProgramArgs();
        static std::vector<char*> argv;
        static int argc = 0;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        argc = int(args.size());
        qInstallMessageHandler(QtMessages);
        if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ConsoleLine("no display: running offscreen");
        }
        PrepareWindowScale();
        // Never destroyed: the toolkit's own statics go first at exit.
        new QApplication(argc, argv.data());
        FinishWindowScale();
    }
    QApplication::setQuitOnLastWindowClosed(false);
    g_wake = new QTimer(QCoreApplication::instance());
    g_wake->setSingleShot(true);
    g_wake->setTimerType(Qt::PreciseTimer);
}

bool QtHost::Offscreen() const { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

SIZE QtHost::ScreenSize() const {
    if (QScreen* s = QGuiApplication::primaryScreen())
        return SIZE{s->size().width(), s->size().height()};
    return SIZE{0, 0};
}

void QtHost::Beep() { QApplication::beep(); }

void QtHost::ProcessEvents() {
    if (Started())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtHost::WaitForEvents(int timeoutMs) {
    if (timeoutMs >= 0)
        g_wake->start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    g_wake->stop();
}

void QtHost::WatchFd(int fd) {
    auto& n = Notifiers()[fd];
    if (!n) {
        n = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(n.get(), &QSocketNotifier::activated, [fd] {
            auto it = Notifiers().find(fd);
            if (it == Notifiers().end())
                return;
            // Once: the window system watches again when it has read.
            it->second->setEnabled(false);
            win::FdReadable(fd);
        });
    }
    n->setEnabled(true);
}

void QtHost::UnwatchFd(int fd) {
    auto it = Notifiers().find(fd);
    if (it == Notifiers().end())
        return;
    it->second->setEnabled(false);
    Notifiers().erase(it);
}

void QtHost::SetWaitCursor(bool wait) {
    if (!Started() || wait == g_waitCursor)
        return;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    g_waitCursor = wait;
}

} // namespace hv::qt

namespace hv::win {

Host& DesktopHost() {
    static qt::QtHost host;
    return host;
}

} // namespace hv::win
