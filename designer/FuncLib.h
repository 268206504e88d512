// Geometry of the designer's lines: angles in radians on screen axes (y
// grows downwards) and points at a distance in a direction. A line's hit
// band is built from these.
#pragma once

namespace hv {

struct FPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const FPoint&, const FPoint&) = default;
};

// Degrees to radians.
double dtr(double degrees);

// The direction from (x1, y1) to (x2, y2), in [0, 2*pi). A component that is
// 0 counts as 0.001, so a vertical or horizontal line still has a defined
// side and a zero-length line points (almost) along the diagonal.
double newang(double x1, double y1, double x2, double y2);

// The point at distance d in direction a (radians) from (x, y), each
// coordinate rounded to the nearest whole pixel.
FPoint newpol(double x, double y, double a, double d);

} // namespace hv
