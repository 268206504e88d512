// The area database object over real files in a scratch directory.
#include "TempDir.h"

#include "common/core/GoFile.h"
#include "common/core/HvIni.h"
#include "common/core/Paths.h"
#include "common/core/RamFile.h"
#include "common/core/TarnTool.h"
#include "common/core/UserUnit.h"
#include "common/core/W_Vars.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using namespace hv;
using hvtest::TempDir;

namespace {

// Records of one of the area's files, decoded.
template <class R>
std::vector<R> ReadRecords(const std::string& bytes) {
    // The loop needs R::Size bytes left before it decodes, so a fragment at the end of the file is
    // dropped without an error. A .IDX of 40 bytes gives one 36-byte record. Tests that care about
    // fragments compare the file size as well.
    std::vector<R> out;
    for (size_t at = 0; at + R::Size <= bytes.size(); at += R::Size) {
        R r;
        FromBytes(std::span<const uint8_t, R::Size>(reinterpret_cast<const uint8_t*>(bytes.data()) + at, R::Size), r);
        out.push_back(r);
    }
    return out;
}

// A registered RAM file holding `bytes`, closed at the end of the test.
struct Ram {
    // Tests that hold two of these at once give them different names, because GetFileHandle looks
    // RAM files up by name.
    explicit Ram(const std::string& bytes, const std::string& name = "GOFILE.TEST.TEXT") {
        f = RamOpenFile(name, 0, 1, int32_t(bytes.size()) + 100000);
        f->RF_Write(bytes);
    }
    ~Ram() { RamCloseObject(f); }
    FileObj f;
};

class Area : public ::testing::Test {
protected:
    // One area, AREA1, with its files under db/ and its downloads under files/.
    void SetUp() override {
        t.write("FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "db/AREA1,First area\r\n");
        area = std::make_unique<GoFObj>(t / "FILELIST.DAT");
        area->SetBaseIndex("0000ABCD");
        // A fatal failure in SetUp keeps the test body from running, so the bodies can rely on an
        // open area.
        ASSERT_TRUE(area->BaseOpen);
    }
    std::string file(const char* ext) const { return t.read(std::string("db/AREA1") + ext); }

    // Adds a file with the description; returns its identifier.
    int32_t Add(const std::string& name, const std::string& text = "", int32_t id = 0) {
        // An id of 0 lets CreateFILE draw an identifier from BaseID; another value is stored as
        // given. The records may be gathered in memory first, so a test calls FlushAppends,
        // CloseBase or a reading method such as LoadIDX before it looks at the bytes on disk.
        FBASEIDX idx;
        idx.FIL_ID = id;
        // The same number is expected back as HIS_TIME, since the history record of a new file
        // takes its time from the index record.
        idx.FIL_DT = 795225600;
        idx.FIL_SIZE = 100;
        idx.FIL_CLASS = 3;
        FBASEHDR hdr;
        hdr.FIL_NAME = name;
        Ram r(text);
        return area->CreateFILE(idx, hdr, r.f);
    }

    // Members are destroyed in reverse order, so the area closes its files before the scratch
    // directory goes. Keep t declared ahead of area.
    TempDir t;
    std::unique_ptr<GoFObj> area;
};

} // namespace

namespace {
// A home of the kind Linux hosts have, and an area name longer than the
// host's 64-character fields.
const std::string kLongDir = "/home/operator/harborvue/areas/cdrom-collections/harbour-authority-1995/FILES/";
const std::string kLongName = "Harbour Authority 1995: tide tables, berth rules, ferry timetables and the notices";
} // namespace

// Handles are hexadecimal text and the blanks around a field are trimmed. The fourth field runs to
// the end of the line, which is how a name keeps its commas.
TEST(AreaList, FieldsAndBadLines) {
    TempDir t;
    t.write("FILELIST.DAT",
            // A name with commas keeps them; the fourth field is the rest.
            "0000ABCD , /srv/Files/ , /srv/DB/Area1 , Texts, notes, and logs \r\n"
            "\r\n"
            "   \r\n"
            // Fewer fields leave the rest empty.
            "00000002,/srv/only/\r\n"
            // Fields beyond the 64 characters of the host's records are
            // kept whole; a path beyond the system's limit leaves the line out.
            "00000003," + kLongDir + "," + kLongDir + "DB/A3," + kLongName + "\r\n"
            "00000006,/" + std::string(4096, 'x') + "/,/db/A6,Too long for any system\r\n"
            // Linux line ends read as lines too.
            "00000004,/a/,/b/C,Four\n"
            "00000005,/a/,/b/D,Five");
    // The list is read in the constructor, so capturing around that one statement catches the
    // complaint about the long path.
    testing::internal::CaptureStderr();
    GoFObj area(t / "FILELIST.DAT");
    const std::string console = testing::internal::GetCapturedStderr();
    // Eight lines, less two blank ones and the one with the 4098-character path, leave five areas.
    ASSERT_EQ(area.IndexList.size(), 5u);
    GoFile::IndexStruct r;
    ASSERT_TRUE(area.FindArea(0xABCD, r));
    EXPECT_EQ(r.FilePath, "/srv/Files/"); // directories keep their case
    EXPECT_EQ(r.BasePath, "/srv/DB/Area1");
    EXPECT_EQ(r.BaseName, "Texts, notes, and logs");
    ASSERT_TRUE(area.FindArea(2, r));
    EXPECT_EQ(r.FilePath, "/srv/only/");
    EXPECT_EQ(r.BasePath, "");
    EXPECT_EQ(r.BaseName, "");
    ASSERT_TRUE(area.FindArea(3, r));
    EXPECT_EQ(r.FilePath, kLongDir);
    EXPECT_EQ(r.BasePath, kLongDir + "DB/A3");
    EXPECT_EQ(r.BaseName, kLongName);
    EXPECT_FALSE(area.FindArea(6, r));
    EXPECT_EQ(console, "HV: " + t / "FILELIST.DAT" +
                           " line 6: the file path is longer than the system's limit of 4095 characters; "
                           "the area is left out\n");
    EXPECT_TRUE(area.FindArea(4, r));
    EXPECT_EQ(area.GetConfName(5), "Five");
    // A handle that is not in the list gets the name "Mail" instead of an empty string.
    EXPECT_EQ(area.GetConfName(0x1234), "Mail");
    EXPECT_FALSE(area.BaseOpen);
    EXPECT_EQ(area.ActiveBaseCRC, 0);
}

// A missing list is no error: the object is usable with no areas, and selecting a handle leaves
// BaseOpen false.
TEST(AreaList, MissingListIsEmpty) {
    TempDir t;
    GoFObj area(t / "FILELIST.DAT");
    EXPECT_TRUE(area.IndexList.empty());
    area.SetBaseIndex("00000000");
    EXPECT_FALSE(area.BaseOpen);
}

// Message lines have no download directory, so the name starts after the second comma, one field
// earlier than in FILELIST.DAT. A line with just a handle still counts as an area.
TEST(AreaList, MessageAreas) {
    TempDir t;
    t.write("MSGLIST.DAT", "0000000A,/srv/msgs/GENERAL,General, and more\r\n0000000B\r\n"
                           "0000000C," + kLongDir + "MSGS/GENERAL," + kLongName + "\r\n");
    MessageObj m(t / "MSGLIST.DAT");
    ASSERT_EQ(m.IndexList.size(), 3u);
    const GoStruct::IndexStruct& r = m.IndexList[0];
    EXPECT_EQ(r.Handle, 10);
    EXPECT_EQ(r.BasePath, "/srv/msgs/GENERAL");
    EXPECT_EQ(r.BaseName, "General, and more");
    EXPECT_EQ(m.IndexList[2].BasePath, kLongDir + "MSGS/GENERAL");
    EXPECT_EQ(m.IndexList[2].BaseName, kLongName);
}

TEST(AreaList, StartUpReadsBothListsFromIndexDir) {
    TempDir t;
    // The chain under test is the CFG= directory, then HV_DIRS.INI in it, then INDEXDIR, where
    // both lists are found. Neither list lies in the CFG directory itself, so reading from the
    // wrong place would find nothing.
    t.write("HV_DIRS.INI", "INDEXDIR=" + t.dir() + "index\r\n");
    t.write("index/FILELIST.DAT", "00000001," + t.dir() + "f/," + t.dir() + "db/A,One\r\n");
    t.write("index/MSGLIST.DAT", "00000001,/m/M,Mail one\r\n00000002,/m/N,Mail two\r\n");
    SetCommandLine({"CFG=" + t.dir()});
    // The second clock function gives BaseID its starting value, so a fixed one makes the check on
    // 123456 possible.
    SetClockForTesting({}, [] { return 123456u; });
    StartFileAreaUnits();
    EXPECT_EQ(BaseID, 123456);
    ASSERT_NE(FGoPtr, nullptr);
    ASSERT_NE(GoPtr, nullptr);
    EXPECT_EQ(FGoPtr->GetConfName(1), "One");
    EXPECT_EQ(GoPtr->IndexList.size(), 2u);
    StopFileAreaUnits();
    EXPECT_EQ(FGoPtr, nullptr);
    // The clock, the two RAM files and the command line belong to the whole process. They are put
    // back so that tests running later in the same program do not see this test's values.
    SetClockForTesting({}, {});
    RamCloseFile("DIR.INI");
    RamCloseFile("CFG.INI");
    SetCommandLine(std::vector<std::string>{});
}

// The copy has CR LF for each line end of the list and one more CR LF at its end. A list that
// already ends its last line therefore gains an empty line, while one that does not gets its
// missing line end. An empty list stays empty.
TEST(AreaList, PickerCopy) {
    struct Case {
        std::string list;
        std::string copy;
    } cases[] = {
        {"A,1\r\nB,2\r\n", "A,1\r\nB,2\r\n\r\n"},
        {"A,1\r\nB,2", "A,1\r\nB,2\r\n"}, // the last area without a line end
        {"A,1\nB,2\n", "A,1\r\nB,2\r\n\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TempDir t;
        t.write("FILELIST.DAT", c.list);
        FileObj f = OpenMoveAreas(t / "FILELIST.DAT");
        EXPECT_EQ(f->Name, "MOVE.AREAS");
        EXPECT_EQ(std::string(f->Contents()), c.copy);
        // The working file must be gone from the RAM file registry once the copy is made, or it
        // would still be found by its name.
        EXPECT_EQ(GetFileHandle("MOVE.TEMP"), nullptr);
        RamCloseObject(f);
    }
}

// CR LF is one line end, and so is a CR or an LF alone. In "four\r\r\nfive" the first CR ends
// "four" and the CR LF after it ends an empty line. The last line is delivered without a line end,
// and its 450 characters arrive in one piece.
TEST(AreaList, ReadListLineKeepsLongLinesWhole) {
    std::string longLine(450, 'x');
    Ram r("one\r\n\r\ntwo\rthree\nfour\r\r\nfive\r\n" + longLine);
    std::vector<std::string> lines;
    std::string l;
    r.f->RF_Seek(0);
    while (ReadListLine(*r.f, l))
        lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two", "three", "four", "", "five", longLine}));
}

TEST_F(Area, SelectingCreatesTheFilesInUpperCase) {
    for (const char* ext : {".IDX", ".HDR", ".TXT"})
        EXPECT_TRUE(t.exists(std::string("db/AREA1") + ext)) << ext;
    // The preview file comes with the first OpenBase, the history with the
    // first append.
    EXPECT_FALSE(t.exists("db/AREA1.PRV"));
    EXPECT_FALSE(t.exists("db/AREA1.HIS"));
    EXPECT_FALSE(area->PrevOpen);
    EXPECT_EQ(area->Base_Name, "AREA1");
    EXPECT_EQ(area->Base_Path, t.dir() + "db/");
    EXPECT_EQ(area->Base_Files, t.dir() + "files/");
    EXPECT_EQ(area->ActiveBaseCRC, StringCRC("AREA1"));
    EXPECT_EQ(area->IDX_Size, 0);
    // Selecting the area made the files but left the preview closed. Opening the area a second
    // time is what creates and opens the .PRV.
    area->CloseBase();
    ASSERT_TRUE(area->OpenBase());
    EXPECT_TRUE(area->PrevOpen);
    EXPECT_TRUE(t.exists("db/AREA1.PRV"));
    // An unknown handle changes nothing.
    area->SetBaseIndex("12345678");
    EXPECT_TRUE(area->BaseOpen);
    EXPECT_EQ(area->Base_Name, "AREA1");
}

TEST_F(Area, FilesInAnotherCaseAreFoundAndReused) {
    Add("ONE.TXT", "kept");
    area->CloseBase();
    // The preview file has to exist for the renaming below, because std::filesystem::rename throws
    // when its source is missing. The .HIS is already there from the append in Add.
    area->OpenPreview();
    area->ClosePreview();
    for (const char* ext : {".IDX", ".HDR", ".TXT", ".PRV", ".HIS"})
        std::filesystem::rename(t / (std::string("db/AREA1") + ext), t / (std::string("db/area1") + ext));
    // The renames went past the program's own file functions, so the remembered spellings have to
    // be dropped before the area is opened again.
    FlushPathCache();
    ASSERT_TRUE(area->OpenBase());
    area->LoadIDX();
    EXPECT_EQ(area->IDX_Size, 1);
    // Emptying must act on the file that was found under the other spelling. A second, upper-case
    // .IDX beside it would leave two candidates for the same area.
    ASSERT_TRUE(area->CreateBase());
    EXPECT_FALSE(t.exists("db/AREA1.IDX"));
    EXPECT_EQ(std::filesystem::file_size(t / "db/area1.IDX"), 0u);
    EXPECT_FALSE(t.exists("db/area1.PRV")); // deleted with the records that pointed into it
}

TEST(AreaSelect, FilesThatCannotBeOpenedAreLeftAsTheyAre) {
    TempDir t;
    t.write("FILELIST.DAT", "0000ABCD," + t.dir() + "files/," + t.dir() + "db/AREA1,First area\r\n");
    {
        GoFObj area(t / "FILELIST.DAT");
        area.SetBaseIndex("0000ABCD");
        ASSERT_TRUE(area.BaseOpen);
    }
    t.write("db/AREA1.IDX", std::string(FBASEIDX::Size, '\x01'));
    t.write("db/AREA1.PRV", "pictures");
    // The header file is there but cannot be opened for writing: a folder
    // of its name (for root, whom no mode keeps out).
    std::filesystem::remove(t / "db/AREA1.HDR");
    std::filesystem::create_directory(t / "db/AREA1.HDR");
    GoFObj area(t / "FILELIST.DAT");
    area.SetBaseIndex("0000ABCD");
    EXPECT_FALSE(area.BaseOpen);
    EXPECT_EQ(area.LastError, t.dir() + "db/AREA1.HDR: Is a directory");
    // A header file that exists but does not open must not be treated like a missing one: starting
    // anew here would wipe the index record and the previews.
    EXPECT_EQ(t.read("db/AREA1.IDX"), std::string(FBASEIDX::Size, '\x01'));
    EXPECT_EQ(t.read("db/AREA1.PRV"), "pictures");

    // A missing file makes all three anew.
    std::filesystem::remove(t / "db/AREA1.HDR");
    GoFObj again(t / "FILELIST.DAT");
    again.SetBaseIndex("0000ABCD");
    EXPECT_TRUE(again.BaseOpen);
    EXPECT_EQ(t.read("db/AREA1.IDX"), "");
}

// A base path without a slash is all name: Base_Path stays empty, the name is put in upper case,
// and the files land in the current directory.
TEST(AreaSelect, BasePathWithoutDirectory) {
    TempDir t;
    t.write("FILELIST.DAT", "00000007," + t.dir() + "files/,Plain,No directory\r\n");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(t.dir());
    {
        GoFObj area(t / "FILELIST.DAT");
        area.SetBaseIndex("00000007");
        EXPECT_EQ(area.Base_Name, "PLAIN");
        EXPECT_EQ(area.Base_Path, "");
        EXPECT_TRUE(area.BaseOpen);
        EXPECT_TRUE(t.exists("PLAIN.IDX"));
    }
    // The current directory belongs to the process. It is set back after the inner block, when the
    // area has closed its files.
    std::filesystem::current_path(cwd);
}

TEST_F(Area, CreateFileWritesEveryRecord) {
    // A known start pins the range: the identifier is BaseID plus a random step of 1 to 63999,
    // here 1001 to 64999, and it becomes the new BaseID.
    BaseID = 1000;
    const int32_t id = Add("harbour.zip", "Tide tables");
    EXPECT_GT(id, 1000);
    EXPECT_LT(id, 1000 + 64000);
    EXPECT_EQ(id, BaseID);
    area->FlushAppends();

    auto idx = ReadRecords<FBASEIDX>(file(".IDX"));
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_EQ(idx[0].FIL_ID, id);
    EXPECT_EQ(idx[0].FIL_DT, 795225600);
    EXPECT_EQ(idx[0].FIL_SIZE, 100);
    EXPECT_EQ(idx[0].FIL_CRC, StringCRC("HARBOUR.ZIP")); // upper-cased, not trimmed
    EXPECT_EQ(idx[0].FIL_ATTR, 0);
    EXPECT_EQ(idx[0].HEAD_LOC, 0);
    EXPECT_EQ(idx[0].TEXT_LOC, 0);
    EXPECT_EQ(idx[0].PREV_LOC, 65535);
    EXPECT_EQ(idx[0].PREV_LEN, 0);
    EXPECT_EQ(idx[0].FIL_CLASS, 3);

    auto hdr = ReadRecords<FBASEHDR>(file(".HDR"));
    ASSERT_EQ(hdr.size(), 1u);
    EXPECT_EQ(hdr[0].FIL_ID, id);
    EXPECT_EQ(hdr[0].FIL_NAME, "harbour.zip");
    // The name starts at byte 37 of the header record and is followed by a zero byte; the 12 bytes
    // compared are its 11 letters and that zero.
    EXPECT_EQ(file(".HDR").substr(37, 12), std::string("harbour.zip\0", 12));

    auto his = ReadRecords<FBASEHIS>(file(".HIS"));
    ASSERT_EQ(his.size(), 1u);
    EXPECT_EQ(his[0].FIL_ID, id);
    EXPECT_EQ(his[0].HIS_TIME, 795225600);
    EXPECT_EQ(his[0].HIS_WHAT, 0); // GetNameCRC of the empty uploader
    EXPECT_EQ(his[0].HIS_ACTN, FHis_Created);

    // The next file's records follow; a given identifier is kept and
    // BaseID still advances.
    const int32_t before = BaseID;
    EXPECT_EQ(Add("B.TXT", "", 77), 77);
    EXPECT_GT(BaseID, before);
    area->FlushAppends();
    idx = ReadRecords<FBASEIDX>(file(".IDX"));
    ASSERT_EQ(idx.size(), 2u);
    // HEAD_LOC and TEXT_LOC count records, not bytes. The first file used one header and one
    // description record, so the second starts at 1 in both files.
    EXPECT_EQ(idx[1].HEAD_LOC, 1);
    EXPECT_EQ(idx[1].TEXT_LOC, 1);
    EXPECT_EQ(ReadRecords<FBASEHDR>(file(".HDR"))[1].FIL_ID, 77);
}

TEST_F(Area, IdentifiersOfOneRunIncrease) {
    int32_t last = Add("A");
    for (int i = 0; i < 200; ++i) {
        int32_t id = Add("A");
        // Together the two checks allow steps of 1 to 63999. A repeated identifier gives 0, and a
        // step back turns into a huge unsigned number, such as 4294967295 for -1, so either one
        // fails.
        EXPECT_GT(uint32_t(id - last), 0u);
        EXPECT_LT(uint32_t(id - last), 64000u);
        last = id;
    }
}

// A record takes up to 195 characters, and a run ends with a record that is not full. That is why
// 195 characters need a second, empty record, while 400 split into 195, 195 and 10. An empty
// description still takes one record.
TEST_F(Area, DescriptionRuns) {
    // length of the description -> TXT_LEN of each record of its run
    struct Case {
        size_t length;
        std::vector<int> lens;
    } cases[] = {{0, {0}}, {195, {195, 0}}, {196, {195, 1}}, {400, {195, 195, 10}}};
    int32_t first = 0;
    for (const Case& c : cases) {
        std::string text(c.length, 'd');
        // A last character of its own shows a description that lost or repeated its end.
        if (c.length)
            text.back() = 'z';
        const int32_t id = Add("X.TXT", text);
        area->FlushAppends();
        auto txt = ReadRecords<FBASETXT>(file(".TXT"));
        ASSERT_EQ(txt.size(), size_t(first) + c.lens.size()) << c.length;
        std::string back;
        for (size_t k = 0; k < c.lens.size(); ++k) {
            const FBASETXT& r = txt[size_t(first) + k];
            EXPECT_EQ(r.FIL_ID, id);
            EXPECT_EQ(r.TXT_LEN, c.lens[k]) << c.length << " record " << k;
            EXPECT_EQ(r.TXT_Last, k + 1 == c.lens.size());
            // What follows the text must be zeros and not leftovers of an earlier record: 201 less
            // TXT_LEN of them, so six after a full 195.
            EXPECT_EQ(std::count(r.TXT_DATA.begin() + r.TXT_LEN, r.TXT_DATA.end(), 0), 201 - r.TXT_LEN);
            back += r.Text();
        }
        EXPECT_EQ(back, text);
        EXPECT_EQ(ReadRecords<FBASEIDX>(file(".IDX")).back().TEXT_LOC, first);
        // Descriptions lie one after the other, so the runs start at records 0, 1, 3 and 5, and
        // TEXT_LOC has to name those numbers.
        first += int32_t(c.lens.size());
    }
}

TEST_F(Area, AppendsGoAfterTheLastWholeRecord) {
    Add("A");
    area->CloseBase();
    // Another writer died half way through a record of each file.
    for (const char* ext : {".IDX", ".HDR", ".TXT", ".HIS"})
        t.write(std::string("db/AREA1") + ext, file(ext) + "torn");
    ASSERT_TRUE(area->OpenBase());
    Add("B");
    area->CloseBase();
    EXPECT_EQ(file(".IDX").size(), 2 * FBASEIDX::Size);
    EXPECT_EQ(file(".HDR").size(), 2 * FBASEHDR::Size);
    EXPECT_EQ(file(".TXT").size(), 2 * FBASETXT::Size);
    EXPECT_EQ(file(".HIS").size(), 2 * FBASEHIS::Size);
    EXPECT_EQ(ReadRecords<FBASEHDR>(file(".HDR"))[1].FIL_NAME, "B");
}

TEST_F(Area, AddingFilesDoesNotLoadTheHistory) {
    // The history of earlier imports, kept across rebuilds.
    t.write("db/AREA1.HIS", std::string(1000 * FBASEHIS::Size, '\x07'));
    for (int i = 0; i < 30; ++i)
        Add("F");
    area->FlushAppends();
    // New history records go straight to the end of the file when no copy is held in memory, so
    // the cost of an import does not grow with the 1000 old records.
    EXPECT_FALSE(area->HisOpen);
    EXPECT_EQ(area->HIS_File, nullptr);
    EXPECT_EQ(file(".HIS").size(), 1030 * FBASEHIS::Size);
    EXPECT_EQ(ReadRecords<FBASEHIS>(file(".HIS"))[1000].HIS_TIME, 795225600);
}

TEST_F(Area, HistoryFollowsTheFileWithoutReloading) {
    // Unlike Add, a direct His_Append loads the history into a RAM file. From here on later
    // appends have to reach both that copy and the file on disk.
    area->His_Append(1, 2, 3, FHis_DLed);
    ASSERT_TRUE(area->HisOpen);
    const std::string name = area->HIS_Name;
    for (int i = 0; i < 50; ++i)
        Add("F");
    area->FlushAppends();
    EXPECT_EQ(std::string(area->HIS_File->Contents()), file(".HIS"));
    EXPECT_EQ(area->HIS_Name, name); // added to, not loaded again
    EXPECT_EQ(GetFileHandle(name), area->HIS_File);
    // The size is counted in records: the one appended directly and the 50 from Add.
    EXPECT_EQ(area->HIS_File->RF_FileSize(), 51);

    // Another writer appended meanwhile: the file is read again.
    t.write("db/AREA1.HIS", file(".HIS") + std::string(13, '\x01'));
    area->His_Append(9, GetNameCRC("abc"), 8, FHis_Viewed);
    EXPECT_EQ(std::string(area->HIS_File->Contents()), file(".HIS"));
    EXPECT_EQ(area->HIS_File->RF_FileSize(), 53);
    auto last = ReadRecords<FBASEHIS>(file(".HIS")).back();
    EXPECT_EQ(last.HIS_WHAT, 0x4E7775B4);
    EXPECT_EQ(last.HIS_TIME, 8);

    // DestroyHIS drops the copy in memory and its registered name. The file on disk stays, and
    // LoadHIS can build the copy from it again.
    area->DestroyHIS();
    EXPECT_FALSE(area->HisOpen);
    EXPECT_EQ(GetFileHandle(name), nullptr);
    area->LoadHIS();
    EXPECT_EQ(std::string(area->HIS_File->Contents()), file(".HIS"));
}

TEST_F(Area, CreateBaseEmptiesTheRecordFilesButKeepsTheHistory) {
    Add("A", "text");
    area->CloseBase();
    t.write("db/AREA1.PRV", "old previews");
    // The area is opened with a preview file present, so CreateBase has an open preview to close
    // before it deletes the file.
    ASSERT_TRUE(area->OpenBase());
    ASSERT_TRUE(area->CreateBase());
    EXPECT_TRUE(area->BaseOpen);
    EXPECT_FALSE(area->PrevOpen);
    EXPECT_FALSE(t.exists("db/AREA1.PRV"));
    EXPECT_EQ(file(".IDX"), "");
    EXPECT_EQ(file(".HDR"), "");
    EXPECT_EQ(file(".TXT"), "");
    EXPECT_EQ(file(".HIS").size(), FBASEHIS::Size);
}

// LoadIDX keeps the last 888 records, so IDX_Start is 1000 - 888 = 112. Window index w is file
// record w + 112 and holds identifier w + 113. The searches take and return window indexes or
// identifiers, and whatever is written to disk needs the start added.
TEST_F(Area, WindowOfTheNewest888) {
    // 1000 records written directly; record n has identifier n + 1 and
    // every seventh one is not listed.
    std::string raw;
    for (int n = 0; n < 1000; ++n) {
        FBASEIDX r;
        r.FIL_ID = n + 1;
        r.FIL_ATTR = n % 7 == 6 ? 1 : 0;
        r.PREV_LOC = kNoPreview;
        std::array<uint8_t, FBASEIDX::Size> b;
        ToBytes(r, b);
        raw.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    area->CloseBase();
    t.write("db/AREA1.IDX", raw);
    t.write("db/AREA1.PRV", "0123456789");
    ASSERT_TRUE(area->OpenBase());
    area->LoadIDX();
    EXPECT_EQ(area->IDX_Size, 888);
    EXPECT_EQ(area->IDX_Start, 112);
    FBASEIDX r;
    area->IDX_GetRecord(0, r);
    EXPECT_EQ(r.FIL_ID, 113); // file record 112
    area->IDX_GetRecord(887, r);
    EXPECT_EQ(r.FIL_ID, 1000);

    // Searches skip records with a non-zero FIL_ATTR. Record 118 (window 6)
    // is one of them.
    EXPECT_EQ(area->IDX_FindFirst(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(area->IDX_FindNext(), i + 1);
    // Window 6 is file record 118, and 118 % 7 is 6, so it is not listed and the search goes from
    // 5 to 7.
    EXPECT_EQ(area->IDX_FindNext(), 7);
    EXPECT_EQ(area->IDX_Loc, 7);
    // IDX_FindID keeps the cursor, found or not.
    EXPECT_EQ(area->IDX_FindID(113 + 5), 5);
    EXPECT_EQ(area->IDX_Loc, 7);
    EXPECT_EQ(area->IDX_FindID(119), -1); // not listed
    EXPECT_EQ(area->IDX_FindID(50), -1);  // outside the window
    EXPECT_EQ(area->IDX_Loc, 7);

    // A preview for window index 5 lands in file record 117.
    Ram img(std::string(3000, 'P') + "end", "GOFILE.TEST.IMAGE");
    ASSERT_TRUE(area->Prev_AddImage(img.f, 113 + 5));
    EXPECT_EQ(area->IDX_Loc, 7);
    const std::string after = file(".IDX");
    ASSERT_EQ(after.size(), raw.size());
    auto recs = ReadRecords<FBASEIDX>(after);
    EXPECT_EQ(recs[117].FIL_ID, 118);
    // The preview file already held 10 bytes, so the image starts at offset 10. PREV_LOC is a byte
    // offset, unlike HEAD_LOC and TEXT_LOC.
    EXPECT_EQ(recs[117].PREV_LOC, 10);
    EXPECT_EQ(recs[117].PREV_LEN, 3003);
    // The other 999 records must be unchanged byte for byte. Writing to window index 5 without
    // adding the start would damage file record 5, and this loop would show it.
    for (size_t n = 0; n < 1000; ++n)
        if (n != 117) {
            EXPECT_EQ(after.substr(n * 36, 36), raw.substr(n * 36, 36)) << n;
        }
    const std::string prv = file(".PRV");
    EXPECT_EQ(prv.size(), 10u + 3003u);
    EXPECT_EQ(prv.substr(10), std::string(3000, 'P') + "end");
    // The window keeps its old copy until LoadIDX.
    area->IDX_GetRecord(5, r);
    EXPECT_EQ(r.PREV_LOC, kNoPreview);
    // An identifier not in the window stores nothing.
    EXPECT_FALSE(area->Prev_AddImage(img.f, 50));
    EXPECT_EQ(file(".PRV").size(), 10u + 3003u);
}

// There are two ways to find nothing: no records, and records whose FIL_ATTR is not zero. The
// second kind still counts in IDX_Size, so a size above 0 does not promise that IDX_FindFirst
// succeeds.
TEST_F(Area, EmptyOrUnlistedWindowFindsNothing) {
    area->LoadIDX();
    EXPECT_EQ(area->IDX_FindFirst(), -1);
    EXPECT_EQ(area->IDX_FindNext(), -1);
    EXPECT_EQ(area->IDX_FindID(0), -1);
    std::string raw;
    for (int n = 0; n < 3; ++n) {
        FBASEIDX r;
        r.FIL_ID = n + 1;
        r.FIL_ATTR = 4;
        std::array<uint8_t, FBASEIDX::Size> b;
        ToBytes(r, b);
        raw.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    t.write("db/AREA1.IDX", raw);
    area->LoadIDX();
    EXPECT_EQ(area->IDX_Size, 3);
    EXPECT_EQ(area->IDX_FindFirst(), -1);
    EXPECT_EQ(area->IDX_FindID(2), -1);
}

TEST_F(Area, HeaderRecordsReadBack) {
    Add("ONE.TXT");
    Add("TWO.TXT");
    FBASEHDR h;
    area->HDR_GetRecord(1, h); // writes what was gathered first
    EXPECT_EQ(h.FIL_NAME, "TWO.TXT");
    h.FIL_NAME = "untouched";
    // Record 5 lies past the last one, and the caller's header is left as it was. Nothing in the
    // result tells old contents from a record just read.
    area->HDR_GetRecord(5, h);
    EXPECT_EQ(h.FIL_NAME, "untouched");
}

// B gets header record 65536 and description record 65535; C gets header record 65537 and
// description records 65536 and 65537. These are the first numbers that do not fit in 16 bits, and
// a cut-off one would point at the records of A.
TEST_F(Area, RecordNumbersGoOnPast65535) {
    Add("A");
    area->CloseBase();
    // 65,536 header and 65,535 description records (sparse, so the test
    // stays small).
    std::filesystem::resize_file(t / "db/AREA1.HDR", 65536 * FBASEHDR::Size);
    std::filesystem::resize_file(t / "db/AREA1.TXT", 65535 * FBASETXT::Size);
    ASSERT_TRUE(area->OpenBase());
    const int32_t b = Add("B", "one record");
    const int32_t c = Add("C", std::string(196, 'c')); // two records
    EXPECT_NE(b, 0);
    EXPECT_NE(c, 0);
    EXPECT_EQ(area->LastError, "");
    FBASEHDR h;
    area->HDR_GetRecord(65537, h);
    EXPECT_EQ(h.FIL_NAME, "C");
    EXPECT_EQ(h.FIL_ID, c);
    area->CloseBase();

    // The index records hold the numbers whole, as 32-bit little-endian
    // Longints at offsets 20 and 24; every file stays whole records.
    const std::string idx = file(".IDX");
    ASSERT_EQ(idx.size(), 3 * FBASEIDX::Size);
    // The length is given because the literals contain zero bytes, where a plain C string would
    // end. For B, 65536 is stored as 00 00 01 00 and 65535 as FF FF 00 00.
    EXPECT_EQ(idx.substr(FBASEIDX::Size + 20, 8), std::string("\x00\x00\x01\x00\xFF\xFF\x00\x00", 8));
    EXPECT_EQ(idx.substr(2 * FBASEIDX::Size + 20, 8), std::string("\x01\x00\x01\x00\x00\x00\x01\x00", 8));
    EXPECT_EQ(std::filesystem::file_size(t / "db/AREA1.HDR"), 65538 * FBASEHDR::Size);
    EXPECT_EQ(std::filesystem::file_size(t / "db/AREA1.TXT"), 65538 * FBASETXT::Size);
    auto txt = ReadRecords<FBASETXT>(file(".TXT"));
    EXPECT_EQ(txt[65535].Text(), "one record");
    EXPECT_EQ(txt[65536].FIL_ID, c);
    EXPECT_EQ(txt[65537].Text(), "c");
    EXPECT_TRUE(txt[65537].TXT_Last);
}

TEST(Identifiers, TheFirst52MillionOfARunNeverGoRound) {
    // However the random steps fall, the identifiers of one run stay within
    // one round of the 32-bit counter; the first files of a run take the
    // host's full range of steps.
    EXPECT_EQ(IdStepLimit(0), 63999u);
    EXPECT_EQ(IdStepLimit(32767), 63999u);
    uint64_t worst = 0;
    // The sum takes the largest step allowed for each file, so no sequence of random steps can go
    // further. With the full 63999 for every file the counter would go round after about 67,110
    // files, which is why the limit has to shrink as n grows.
    for (int64_t n = 0; n < 52'000'000; ++n)
        worst += IdStepLimit(n);
    EXPECT_LT(worst, uint64_t(1) << 32);
}

TEST_F(Area, OversizedPreviewIsRefused) {
    const int32_t id = Add("PIC.GIF");
    // Prev_AddImage looks the identifier up in the loaded window, so without this call both images
    // would be refused for the wrong reason.
    area->LoadIDX();
    Ram big(std::string(65536, 'x'), "GOFILE.TEST.IMAGE");
    EXPECT_FALSE(area->Prev_AddImage(big.f, id));
    EXPECT_NE(area->LastError.find("65535"), std::string::npos);
    // The size is checked before a byte is written. The image that fits is therefore stored at
    // offset 0 further down.
    EXPECT_EQ(file(".PRV"), "");
    EXPECT_EQ(ReadRecords<FBASEIDX>(file(".IDX"))[0].PREV_LEN, 0);
    Ram fits(std::string(65535, 'y'), "GOFILE.TEST.IMAGE2");
    EXPECT_TRUE(area->Prev_AddImage(fits.f, id));
    EXPECT_EQ(ReadRecords<FBASEIDX>(file(".IDX"))[0].PREV_LEN, 65535);
    EXPECT_EQ(ReadRecords<FBASEIDX>(file(".IDX"))[0].PREV_LOC, 0);
}

TEST_F(Area, FailedWritesAreTakenBackBeforeTheProgramStops) {
    for (int i = 0; i < 300; ++i)
        Add("KEPT.TXT", "kept");
    // The 300 records must be on disk before the copies below are taken. Left in memory, they
    // would be written by the child process and taken back with the lost ones.
    area->FlushAppends();
    const std::string idx = file(".IDX"), hdr = file(".HDR"), txt = file(".TXT"), his = file(".HIS");
    // A file size limit makes the header file's writes fail part way.
    auto fillPastTheLimit = [this] {
        // Going over a file size limit raises SIGXFSZ, which ends the process by default. Ignored,
        // it lets the write fail with EFBIG, and the program's own clean-up gets to run.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = 100000;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        for (int i = 0; i < 2000; ++i)
            Add("LOST.TXT", "lost");
        area->CloseBase();
        // This is reached when no write failed, and exit code 0 then fails the expectation.
        std::exit(0);
    };
    // The statement runs in a child process, so the limit and the ignored signal do not touch the
    // other tests. The parent then checks the four files on disk: the failure is in the .HDR, but
    // the other three must go back to their old length too, or their records would refer to
    // headers that are not there.
    EXPECT_EXIT(fillPastTheLimit(), ::testing::ExitedWithCode(EFBIG), "AREA1.HDR: File too large");
    EXPECT_EQ(file(".IDX"), idx);
    EXPECT_EQ(file(".HDR"), hdr);
    EXPECT_EQ(file(".TXT"), txt);
    EXPECT_EQ(file(".HIS"), his);
}
