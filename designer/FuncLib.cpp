/*
 * Computes directions and points for line geometry, with newang giving an angle that newpol can
 * step along.
 */
#include "designer/FuncLib.h"

#include <cmath>
#include <numbers>

namespace hv {

double dtr(double degrees) { return degrees / 180.0 * std::numbers::pi; }

double newang(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1;
    double dy = y2 - y1;
    if (dx == 0)
        dx = 0.001;
    if (dy == 0)
        dy = 0.001;
    double a = std::atan2(dy, dx);
    if (a < 0)
        a += 2 * std::numbers::pi;
    // A tiny negative angle plus 2*pi can round to 2*pi itself, which lies outside the range.
    if (a >= 2 * std::numbers::pi)
        a = 0;
    return a;
}

FPoint newpol(double x, double y, double a, double d) {
    return FPoint{int(std::lround(x + d * std::cos(a))), int(std::lround(y + d * std::sin(a)))};
}

} // namespace hv
