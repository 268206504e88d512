// The floor of a program's start: a minimal toolkit program that opens one
// window, draws a line of text in it and, once the window has been painted,
// writes it to a PNG and ends. bench/startup times each program of the suite
// against it.
//
//   hv_startup_floor --snapshot=FILE.png
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstring>

namespace {

class Window : public QWidget {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::lightGray);
        p.drawText(20, 40, QStringLiteral("Harborvue: one line of text"));
        painted = true;
    }
};

} // namespace

int main(int argc, char** argv) {
    const char* shot = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--snapshot=", 11) == 0)
            shot = argv[i] + 11;
    if (!shot)
        return 2;
    QApplication app(argc, argv);
    Window w;
    w.resize(400, 300);
    w.show();
    while (!w.painted)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    return w.grab().save(QString::fromLocal8Bit(shot), "PNG") ? 0 : 1;
}
