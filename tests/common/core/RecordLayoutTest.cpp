// The check on records' field tables: a table that leaves a byte out, lets
// two fields overlap, ends short of its record or gives a field a width its
// member cannot hold is refused when it is compiled.
#include "common/core/Records.h"

#include <gtest/gtest.h>

namespace {

using namespace hv::record;

struct Rec {
    int32_t a = 0;
    uint16_t b = 0;
    bool c = false;
    std::string s;
    std::array<uint8_t, 3> d{};
};

constexpr auto kGood = MakeLayout<Rec>(16, Number("a", 0, 4, &Rec::a), Number("b", 4, 2, &Rec::b),
                                       Number("c", 6, 1, &Rec::c), ShortString("s", 7, 6, &Rec::s),
                                       Bytes("d", 13, 3, &Rec::d));

} // namespace

TEST(RecordLayout, PackedTablesAreAcceptedOthersRefused) {
    static_assert(Packed(kGood));
    // A byte left out between two fields.
    static_assert(!Packed(MakeLayout<Rec>(7, Number("a", 0, 4, &Rec::a), Number("b", 5, 2, &Rec::b))));
    // Two fields over one byte.
    static_assert(!Packed(MakeLayout<Rec>(5, Number("a", 0, 4, &Rec::a), Number("b", 3, 2, &Rec::b))));
    // The fields end before the record does, or run past it.
    static_assert(!Packed(MakeLayout<Rec>(7, Number("a", 0, 4, &Rec::a), Number("b", 4, 2, &Rec::b))));
    static_assert(!Packed(MakeLayout<Rec>(5, Number("a", 0, 4, &Rec::a), Number("b", 4, 2, &Rec::b))));
    // Widths the members cannot hold: a number of another size, a short
    // string longer than its length byte counts, an array of another size.
    static_assert(!Packed(MakeLayout<Rec>(2, Number("a", 0, 2, &Rec::a))));
    static_assert(!Packed(MakeLayout<Rec>(2, Number("c", 0, 2, &Rec::c))));
    static_assert(!Packed(MakeLayout<Rec>(257, ShortString("s", 0, 257, &Rec::s))));
    static_assert(!Packed(MakeLayout<Rec>(4, Bytes("d", 0, 4, &Rec::d))));

    static_assert(FieldOf(kGood, &Rec::s).offset == 7 && FieldOf(kGood, &Rec::s).width == 6);
    static_assert(FieldOf(kGood, &Rec::b).offset == 4 && FieldOf(kGood, &Rec::b).width == 2);
}

TEST(RecordLayout, EveryFormReadsBackWhatWasWritten) {
    Rec r;
    r.a = -2;
    r.b = 0xBEEF;
    r.c = true;
    r.s = "abcdefgh"; // longer than the five characters the field holds
    r.d = {7, 8, 9};
    uint8_t b[16];
    Write(kGood, r, b);
    const uint8_t want[16] = {0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 1, 5, 'a', 'b', 'c', 'd', 'e', 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(b, want, sizeof b));
    Rec back;
    Read(kGood, b, back);
    EXPECT_EQ(back.a, -2);
    EXPECT_EQ(back.b, 0xBEEF);
    EXPECT_TRUE(back.c);
    EXPECT_EQ(back.s, "abcde");
    EXPECT_EQ(back.d, r.d);
}
