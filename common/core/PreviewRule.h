// The two naming and sizing rules of the photo compiler that other programs
// (and node programs that show the previews) can count on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

inline constexpr int32_t kPreviewMaxWidth = 240;
inline constexpr int32_t kPreviewHeight = 180;

struct PreviewSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};

// The size of a picture's preview: 180 high with the width in proportion;
// when that width would pass 240, 240 wide with the height in proportion.
// The scale factor is a 32-bit float, the sides are rounded to the nearest
// pixel with exact halves going to the even neighbour, and small pictures
// are enlarged by the same rule (32 x 32 gives 180 x 180). A side that would
// round to 0 (a picture a thousand times taller than wide) is 1 pixel.
// Width and height must be at least 1.
PreviewSize PreviewSizeFor(int32_t width, int32_t height);

// Name of the compressed preview file of a picture: its name without the
// directory, the four characters from its first '.' deleted, then ".CMP"
// ("SUNSET.GIF" gives "SUNSET.CMP", "A.B.GIF" gives "AIF.CMP"). A name
// without a dot just gains ".CMP".
std::string CmpFileName(std::string_view picturePath);

} // namespace hv
