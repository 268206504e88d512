#include "common/core/PreviewRule.h"

#include "common/core/Paths.h"
#include "common/core/Strg.h"

#include <cmath>

namespace hv {

namespace {

// Nearest whole number, exact halves to the even neighbour (the rounding of
// the processor's floating-point unit), never below 1.
int32_t RoundSide(double v) {
    double r = std::nearbyint(v); // the default rounding mode is to nearest-even
    return r < 1 ? 1 : int32_t(r);
}

} // namespace

PreviewSize PreviewSizeFor(int32_t width, int32_t height) {
    PreviewSize s;
    float scale = float(height) / float(kPreviewHeight);
    s.height = kPreviewHeight;
    s.width = RoundSide(double(width) / double(scale));
    if (s.width > kPreviewMaxWidth) {
        scale = float(width) / float(kPreviewMaxWidth);
        s.height = RoundSide(double(height) / double(scale));
        s.width = kPreviewMaxWidth;
    }
    return s;
}

std::string CmpFileName(std::string_view picturePath) {
    std::string name = BaseNameOf(picturePath);
    int dot = Pos(".", name);
    if (dot > 0)
        Delete(name, dot, 4);
    return name + ".CMP";
}

} // namespace hv
