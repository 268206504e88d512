// Whole-file saves where the temporary file and rename cannot be used: a
// read-only directory, a hard link, a file that belongs to someone else, a
// disk with no room for a second copy. The save then goes in place; it keeps
// the file's owner, group, mode and links.
#include "TempDir.h"

#include "common/core/Initools.h"
#include "common/core/RamFile.h"
#include "common/core/SafeWrite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

using namespace hv;
using hvtest::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

bool IsRoot() { return ::geteuid() == 0; }

// Runs `save` as an ordinary user: as the user nobody in a child process
// when the test runs as root (root may write into any directory), else
// right here. Its result.
bool AsOrdinaryUser(const std::function<bool()>& save) {
    if (!IsRoot())
        return save();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A directory the ordinary user may enter; with `writable` false they may
// not create files in it.
void OpenUp(const TempDir& t, bool writable) { ::chmod(t.dir().c_str(), writable ? 0777 : 0555); }

} // namespace

TEST(WholeFileSave, ReadOnlyDirectoryIsWrittenInPlace) {
    TempDir t;
    // A writable CALLSTAT.INI in a directory the program may not write into.
    t.write("CALLSTAT.INI", "TotalCalls=5\r\n");
    ::chmod((t / "CALLSTAT.INI").c_str(), IsRoot() ? 0666 : 0644);
    const ino_t inode = StatOf(t / "CALLSTAT.INI").st_ino;
    OpenUp(t, false);
    const bool saved = AsOrdinaryUser([&] {
        FileObj f = INI_Load(t / "CALLSTAT.INI").value();
        INI_SetString(f, "TotalCalls", "6");
        return INI_Close(f, t / "CALLSTAT.INI").ok();
    });
    OpenUp(t, true);
    EXPECT_TRUE(saved);
    EXPECT_EQ(t.read("CALLSTAT.INI"), "TotalCalls=6\r\n");
    EXPECT_EQ(StatOf(t / "CALLSTAT.INI").st_ino, inode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir()), {}), 1); // no temporary left

    // Where the file itself may not be written either, the save fails and
    // says so, as a write in place would.
    ::chmod((t / "CALLSTAT.INI").c_str(), 0444);
    OpenUp(t, false);
    const bool refused = !AsOrdinaryUser([&] { return WriteFileAtomically(t / "CALLSTAT.INI", "x").ok(); });
    OpenUp(t, true);
    EXPECT_TRUE(refused);
    EXPECT_EQ(t.read("CALLSTAT.INI"), "TotalCalls=6\r\n");
}

TEST(WholeFileSave, AHardLinkStaysOneFile) {
    TempDir t;
    t.write("HV_CFG.INI", "old");
    ::chmod((t / "HV_CFG.INI").c_str(), 0640);
    ASSERT_EQ(::link((t / "HV_CFG.INI").c_str(), (t / "linked.ini").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(t / "HV_CFG.INI", "new contents"));
    EXPECT_EQ(t.read("linked.ini"), "new contents");
    const struct stat a = StatOf(t / "HV_CFG.INI"), b = StatOf(t / "linked.ini");
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(a.st_mode & 07777, 0640u);
}

TEST(WholeFileSave, KeepsOwnerGroupAndMode) {
    if (!IsRoot())
        GTEST_SKIP() << "giving a file to another user needs root";
    TempDir t;
    OpenUp(t, true);
    // Saved by root: the rename keeps the file its owner's.
    t.write("HV_MAN.CFG", "old");
    ASSERT_EQ(::chown((t / "HV_MAN.CFG").c_str(), kNobody, kNobody), 0);
    ::chmod((t / "HV_MAN.CFG").c_str(), 0620);
    ASSERT_TRUE(WriteFileAtomically(t / "HV_MAN.CFG", "saved by root"));
    struct stat st = StatOf(t / "HV_MAN.CFG");
    EXPECT_EQ(t.read("HV_MAN.CFG"), "saved by root");
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0620u);

    // Saved by an ordinary user into a file of root's that they may write,
    // in a directory they may write too: the file stays root's.
    t.write("SHARED.INI", "old");
    ::chmod((t / "SHARED.INI").c_str(), 0666);
    ASSERT_TRUE(AsOrdinaryUser([&] { return WriteFileAtomically(t / "SHARED.INI", "saved by nobody").ok(); }));
    st = StatOf(t / "SHARED.INI");
    EXPECT_EQ(t.read("SHARED.INI"), "saved by nobody");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir()), {}), 2); // no temporary left
}

TEST(WholeFileSave, AFullDiskStillTakesAFileThatFitsWhereTheOldOneWas) {
    TempDir t;
    t.write("HV_DIRS.INI", "INDEXDIR=/srv/host/INDEX/\r\nHVLAUNCHDIR=/srv/host/\r\n");
    SetWriteFaultForTesting(0); // not a byte more fits on the disk
    const Status shorter = WriteFileAtomically(t / "HV_DIRS.INI", "INDEXDIR=/srv/host/\r\n");
    const Status longer = WriteFileAtomically(t / "HV_DIRS.INI", std::string(100, 'x'));
    SetWriteFaultForTesting(-1);
    EXPECT_TRUE(shorter) << shorter.why();
    EXPECT_FALSE(longer);
    EXPECT_EQ(t.read("HV_DIRS.INI"), "INDEXDIR=/srv/host/\r\n");
    EXPECT_EQ(longer.why(), "No space left on device");
    EXPECT_EQ(longer.errnum(), ENOSPC);
}
