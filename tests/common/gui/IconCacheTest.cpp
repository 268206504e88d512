// Icon libraries through the engine and the icon cache: the files byte for
// byte, look-ups, library switches, deletion, the cache's turns and keys,
// and how icons reach the device.
#include "EngineFixture.h"

#include <filesystem>

using namespace hv;
using hvtest::Canvas;
using hvtest::EngineTest;
using hvtest::MakeLibrary;

namespace {
constexpr int32_t kA = 0x2DFD73E0, kB = 0x2DFD7B22, kC = 0x2DFD974C;

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s += char(uint8_t(v));
    return s;
}
std::string DataRecord(uint8_t deep, uint8_t sixteen) {
    return std::string(1024, char(deep)) + std::string(1024, char(sixteen));
}
} // namespace

using IconCacheTest = EngineTest;

TEST_F(IconCacheTest, HandMadeRecordsAreReadAsTheFormatSays) {
    // Index: IconID 0x2DFD73E0, IconUse 0, IconPtr 1; IconID 0x2DFD7B22, IconPtr 0.
    tmp_.write("HAND.NDX", Bytes({0xE0, 0x73, 0xFD, 0x2D, 0, 0, 1, 0, 0x22, 0x7B, 0xFD, 0x2D, 0, 0, 0, 0}));
    // Data record 0 all colour 2 (16-colour half 10); record 1 has colour 12
    // on its top left pixel and colour 9 on its bottom right one, else
    // transparent; its 16-colour half is all 14.
    std::string rec1 = std::string(1024, char(255));
    rec1[0] = char(12);
    rec1[1023] = char(9);
    tmp_.write("HAND.DAT", DataRecord(2, 10) + rec1 + std::string(1024, char(14)));
    T_ChangeLib("hand");
    EXPECT_EQ(LibName, "HAND");
    EXPECT_EQ(T_TotalIcons(), 2);
    EXPECT_EQ(T_IconIDXHandle(0), kA);
    EXPECT_EQ(T_IconIDXHandle(1), kB);
    EXPECT_EQ(T_IconIDXHandle(2), 0) << "past the end";
    EXPECT_EQ(T_IconIDXHandle(-1), 0);

    Canvas c(80, 40);
    SetDC(c.dc());
    T_Icon(2, 3, kA);
    T_Icon(40, 3, kB);
    EXPECT_EQ(c.At(2, 3), GetPalRGB(12));
    EXPECT_EQ(c.At(33, 34), GetPalRGB(9));
    EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255)) << "255 is transparent";
    EXPECT_EQ(c.At(40, 3), GetPalRGB(2));
    EXPECT_EQ(c.At(71, 34), GetPalRGB(2));
    EXPECT_EQ(c.At(72, 35), RGB(255, 255, 255));
}

TEST_F(IconCacheTest, TheFirstOfTwoEqualIdsWins) {
    MakeLibrary(tmp_, "TWICE", {{kA, 12, 12}, {kA, 9, 9}});
    T_ChangeLib("TWICE");
    Canvas c(40, 40);
    SetDC(c.dc());
    T_Icon(0, 0, kA);
    EXPECT_EQ(c.At(10, 10), GetPalRGB(12));
}

TEST_F(IconCacheTest, UnknownIdsAndAnEmptyLibraryDrawNothing) {
    Canvas c(40, 40);
    SetDC(c.dc());
    const auto blank = c.All();
    T_IconCacheRec rec;
    EXPECT_FALSE(T_GetIcon(kA, rec)) << "ICONSYS is empty";
    MakeLibrary(tmp_, "ONE", {{kA, 12, 12}});
    T_ChangeLib("ONE");
    EXPECT_FALSE(T_GetIcon(kB, rec));
    T_Icon(0, 0, kB);
    EXPECT_EQ(c.All(), blank);
}

TEST_F(IconCacheTest, AnAllTransparentIconDrawsNothingAndHasAnEmptyRegion) {
    MakeLibrary(tmp_, "CLEAR", {{kA, 255, 255}});
    T_ChangeLib("CLEAR");
    Canvas c(40, 40);
    SetDC(c.dc());
    const auto blank = c.All();
    T_Icon(4, 4, kA);
    EXPECT_EQ(c.All(), blank);
    T_IconCacheRec rec;
    ASSERT_TRUE(IconFromCache(kA, rec));
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(rec.IconRGN, &box), NULLREGION);
}

TEST_F(IconCacheTest, IconsLandOnTheLogicalPointWithTheViewportMoved) {
    std::array<uint8_t, 1024> px;
    px.fill(255);
    px[0] = 12;           // (0, 0)
    px[5 * 32 + 7] = 9;   // (7, 5)
    T_CacheIcon(kA, px.data(), IconForm::Deep);
    Canvas c(60, 60);
    SetDC(c.dc());
    SetViewportOrg(c.dc(), 10, 6);
    T_Icon(3, 4, kA);
    SetViewportOrg(c.dc(), 0, 0);
    EXPECT_EQ(c.At(13, 10), GetPalRGB(12));
    EXPECT_EQ(c.At(20, 15), GetPalRGB(9));
    EXPECT_EQ(c.At(14, 10), RGB(255, 255, 255));
    // The device's own clip region is back afterwards.
    IntersectClipRect(c.dc(), 0, 0, 30, 30);
    T_Icon(0, 0, kA);
    T_FBox(40, 40, 45, 45, 0, 0);
    SelectClipRgn(c.dc(), HRGN{});
    EXPECT_EQ(c.At(42, 42), RGB(255, 255, 255));
}

TEST_F(IconCacheTest, LibrarySwitchToTheOpenNameDoesNothingWhateverItsCase) {
    MakeLibrary(tmp_, "ICONBASE", {{kA, 1, 1}});
    T_ChangeLib(" IconBase ");
    EXPECT_EQ(LibName, "ICONBASE");
    EXPECT_EQ(T_TotalIcons(), 1);
    // The files go away behind the engine's back; a switch that reopened
    // them would create them anew.
    std::filesystem::remove(tmp_ / "ICONBASE.NDX");
    std::filesystem::remove(tmp_ / "ICONBASE.DAT");
    T_ChangeLib("iconbase");
    T_ChangeLib("\tICONBASE");
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "ICONBASE.NDX"));
    EXPECT_EQ(T_TotalIcons(), 1) << "still the open files";
    // Another name opens that library, in LibDir; ICONSYS comes from Sysdir.
    T_ChangeLib("ICONSYS");
    EXPECT_EQ(LibName, "ICONSYS");
    EXPECT_EQ(T_TotalIcons(), 0);
}

TEST_F(IconCacheTest, LibrariesLiveInTheirDirectories) {
    hvtest::TempDir sys, lib;
    MakeLibrary(sys, "ICONSYS", {{kA, 1, 1}});
    MakeLibrary(lib, "ICONBASE", {{kB, 1, 1}, {kC, 1, 1}});
    Sysdir = sys.dir().substr(0, sys.dir().size() - 1); // a final separator is added
    LibDir = lib.dir();
    T_ChangeLib("ICONBASE");
    EXPECT_EQ(T_TotalIcons(), 2);
    T_ChangeLib("ICONSYS");
    EXPECT_EQ(T_TotalIcons(), 1);
    EXPECT_EQ(T_IconIDXHandle(0), kA);
}

TEST_F(IconCacheTest, DeletingEntryZeroOfThreePacksBothFiles) {
    MakeLibrary(tmp_, "PACK", {{kA, 1, 1}, {kB, 2, 3}, {kC, 4, 5}});
    T_ChangeLib("PACK");
    ASSERT_TRUE(T_DeleteIcon(0));
    EXPECT_EQ(tmp_.read("PACK.NDX"), Bytes({0x22, 0x7B, 0xFD, 0x2D, 0, 0, 0, 0, 0x4C, 0x97, 0xFD, 0x2D, 0, 0, 1, 0}));
    EXPECT_EQ(tmp_.read("PACK.DAT"), DataRecord(2, 3) + DataRecord(4, 5));
    EXPECT_EQ(T_TotalIcons(), 2) << "the open files are the packed ones";
    // A negative position packs without removing.
    ASSERT_TRUE(T_DeleteIcon(-1));
    EXPECT_EQ(tmp_.read("PACK.DAT"), DataRecord(2, 3) + DataRecord(4, 5));
    // An index record pointing past the data: nothing is written.
    tmp_.write("BAD.NDX", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 7, 0}));
    tmp_.write("BAD.DAT", DataRecord(1, 1));
    T_ChangeLib("BAD");
    std::string why;
    EXPECT_FALSE(T_DeleteIcon(0, &why));
    EXPECT_NE(why.find("BAD"), std::string::npos) << why;
    EXPECT_EQ(tmp_.read("BAD.DAT"), DataRecord(1, 1));
}

TEST_F(IconCacheTest, Slots75AreReusedStrictlyInTurn) {
    std::array<uint8_t, 1024> px;
    px.fill(3);
    EXPECT_EQ(T_CachePtr(), 0);
    for (int i = 1; i <= 75; ++i)
        T_CacheIcon(1000 + i, px.data(), IconForm::Deep);
    EXPECT_EQ(T_CachePtr(), 75);
    T_IconCacheRec rec;
    EXPECT_TRUE(IconFromCache(1001, IconForm::Deep, rec));
    T_CacheIcon(2000, px.data(), IconForm::Deep); // the 76th
    EXPECT_EQ(T_CachePtr(), 1);
    EXPECT_FALSE(IconFromCache(1001, IconForm::Deep, rec)) << "the first cached goes first";
    EXPECT_TRUE(IconFromCache(1002, IconForm::Deep, rec));
    EXPECT_EQ(IconCacheSlot(1).IconID, 2000);
    // Drawing 76 icons from a library evicts the first one drawn too.
    FreeIconCache();
    AllocIconCache();
    IconLibrary lib;
    ASSERT_TRUE(lib.Open(tmp_.dir(), "MANY"));
    T_IconDat d;
    d.Idata4.fill(1);
    for (int i = 0; i < 76; ++i)
        ASSERT_TRUE(lib.Append(5000 + i, d));
    lib.Close();
    T_ChangeLib("MANY");
    Canvas c(40, 40);
    SetDC(c.dc());
    for (int i = 0; i < 76; ++i)
        T_Icon(0, 0, 5000 + i);
    EXPECT_FALSE(IconFromCache(5000, rec));
    EXPECT_TRUE(IconFromCache(5001, rec));
    EXPECT_TRUE(IconFromCache(5075, rec));
}

TEST_F(IconCacheTest, EachFormIsCachedUnderItsOwnKey) {
    // Icon kA and an icon whose id is 4 more: were the 16-colour form keyed
    // by its id plus 4, the one's key would be the other's.
    MakeLibrary(tmp_, "KEYS", {{kA, 12, 9}, {kA + 4, 2, 10}});
    T_ChangeLib("KEYS");
    W_RealScreenBPP = 4;
    Canvas c(80, 40);
    SetDC(c.dc());
    T_Icon(0, 0, kA);
    EXPECT_EQ(c.At(5, 5), GetPalRGB(9)) << "a 16-colour screen shows bytes 1024 to 2047";
    T_IconCacheRec rec;
    EXPECT_TRUE(IconFromCache(kA, rec));
    EXPECT_EQ(rec.Form, IconForm::Colour16);
    EXPECT_FALSE(IconFromCache(kA, IconForm::Deep, rec));
    T_Icon(40, 0, kA + 4);
    EXPECT_EQ(c.At(45, 5), GetPalRGB(10)) << "no collision with the other icon's key";
    W_RealScreenBPP = 24;
    T_Icon(0, 0, kA);
    EXPECT_EQ(c.At(5, 5), GetPalRGB(12)) << "deeper screens show bytes 0 to 1023";
    EXPECT_TRUE(IconFromCache(kA, IconForm::Deep, rec));
    EXPECT_TRUE(IconFromCache(kA, IconForm::Colour16, rec));
    // Both forms go with one call; the other icon stays.
    IconCacheFree(kA);
    EXPECT_FALSE(IconFromCache(kA, IconForm::Deep, rec));
    EXPECT_FALSE(IconFromCache(kA, IconForm::Colour16, rec));
    EXPECT_TRUE(IconFromCache(kA + 4, IconForm::Colour16, rec));
}

TEST_F(IconCacheTest, RecachingAnIdReplacesTheOldCopy) {
    std::array<uint8_t, 1024> px;
    px.fill(12);
    T_CacheIcon(kA, px.data(), IconForm::Deep);
    px.fill(9);
    T_CacheIcon(kA, px.data(), IconForm::Deep);
    Canvas c(40, 40);
    SetDC(c.dc());
    T_Icon(0, 0, kA);
    EXPECT_EQ(c.At(1, 1), GetPalRGB(9));
    int copies = 0;
    for (int s = 1; s <= kIconCacheSlots; ++s)
        copies += IconCacheSlot(s).IconID == kA;
    EXPECT_EQ(copies, 1);
}
