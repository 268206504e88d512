// The window scale: on a screen of many small pixels every window is shown N
// times as large, each pixel of its surface a block of N x N screen pixels,
// never smoothed. Windows, positions, metrics and input stay in the design's
// pixels; the toolkit's own scaling makes the outer sizes N times as large
// and maps the mouse back, and the canvas enlarges what the layer composed.
#include "platform/qt/QtHost.h"

#include "common/core/Console.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hv::qt {

namespace {

constexpr int kMaxScale = 10;

// A whole number from 1 to kMaxScale, or nothing.
std::optional<int> ParseScale(const char* v) {
    if (!v || !*v)
        return std::nullopt;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    if (*end != '\0' || n < 1 || n > kMaxScale)
        return std::nullopt;
    return int(n);
}

// A setting of the toolkit's changed while the application object is made,
// and put back after, so the programs this one starts read their own.
struct SavedEnv {
    std::string name;
    std::optional<std::string> value;
};
std::vector<SavedEnv> g_saved;

void SetForStart(const char* name, const char* value) { // value nullptr: unset
    const char* old = std::getenv(name);
    g_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

} // namespace

std::optional<int> ScaleSetting(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    std::optional<int> n = ParseScale(v);
    if (!n)
        ConsoleLine(std::string(name) + "=" + v + " is not a whole number from 1 to " + std::to_string(kMaxScale) +
                    "; it is not used");
    return n;
}

void PrepareWindowScale() {
    // The screen's own ratio counts in whole steps only (a 1.5 screen shows
    // the windows at 1), so every surface pixel is a whole block.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    if (std::optional<int> n = ScaleSetting("HV_SCALE")) {
        // HV_SCALE replaces the screen's ratio.
        SetForStart("QT_ENABLE_HIGHDPI_SCALING", "0");
        SetForStart("QT_SCALE_FACTOR", std::to_string(*n).c_str());
        SetForStart("QT_SCREEN_SCALE_FACTORS", nullptr);
    }
}

void FinishWindowScale() {
    for (const SavedEnv& s : g_saved) {
        if (s.value)
            ::setenv(s.name.c_str(), s.value->c_str(), 1);
        else
            ::unsetenv(s.name.c_str());
    }
    g_saved.clear();
}

int WholeScale(double ratio) {
    const double n = std::round(ratio);
    return n >= 1 && std::abs(ratio - n) < 1e-6 ? int(n) : 0;
}

QImage Enlarge(const QImage& img, int n) {
    if (n <= 1)
        return img;
    const QImage src = img.convertToFormat(QImage::Format_RGB32);
    QImage out(src.width() * n, src.height() * n, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        auto* first = reinterpret_cast<uint32_t*>(out.scanLine(y * n));
        for (int x = 0; x < src.width(); ++x)
            std::fill_n(first + ptrdiff_t(x) * n, n, in[x]);
        for (int k = 1; k < n; ++k)
            std::memcpy(out.scanLine(y * n + k), first, size_t(out.width()) * 4);
    }
    return out;
}

} // namespace hv::qt
