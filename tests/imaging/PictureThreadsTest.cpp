#include "platform/Image.h"
#include "tools/gifgen/Scenes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

hv::PixelImage Photo() {
    const std::string gif = gifgen::EncodeGif(gifgen::PhotoPicture(640, 480, 5));
    hv::PixelImage full;
    std::string why;
    EXPECT_TRUE(hv::DecodeImageBytes({reinterpret_cast<const uint8_t*>(gif.data()), gif.size()}, full, why)) << why;
    return full;
}

// More bodies than the machine has cores all run at once; while every one
// of them waits, a large picture scaled on another thread (which the toolkit
// spreads over its pool) still gets threads of the pool; and a picture
// scaled on the workers is the same as one scaled anywhere else.
TEST(PictureThreads, AllRunAtOnceAndLeaveThePoolItsThreads) {
    const hv::PixelImage full = Photo();
    const hv::PixelImage want = hv::SmoothScale(full, 240, 180);
    const int n = int(std::max(1u, std::thread::hardware_concurrency())) + 2;
    std::latch started{n}, release{1};
    std::vector<hv::PixelImage> scaled(static_cast<size_t>(n));
    std::atomic<int> ran{0};
    {
        hv::PictureThreads threads(n, [&](int i) {
            started.count_down();
            release.wait();
            scaled[size_t(i)] = hv::SmoothScale(full, 240, 180);
            ++ran;
        });
        started.wait();
        EXPECT_EQ(hv::SmoothScale(full, 240, 180).bytes, want.bytes);
        release.count_down();
    }
    EXPECT_EQ(ran.load(), n);
    for (const hv::PixelImage& p : scaled)
        EXPECT_EQ(p.bytes, want.bytes);
    // The pool is the size it was: a second set starts just the same.
    std::atomic<int> again{0};
    { hv::PictureThreads threads(2, [&](int) { ++again; }); }
    EXPECT_EQ(again.load(), 2);
}

} // namespace
