/*
 * Follows the run's work directory through one life: it is made on the first call, returned
 * unchanged by later calls, removed with its contents, and made anew under a different path.
 */
#include "common/core/WorkDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

TEST(RunWorkDir, IsPrivateToTheRunAndRemovedWithItsFiles) {
    const hv::Result<std::string> made = hv::RunWorkDir();
    ASSERT_TRUE(made) << made.why();
    const std::string dir = made.value();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(hv::RunWorkDir().value(), dir); // one directory for the run
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::ofstream(hv::WorkFile("TEMP.GIF")) << "x";
    // The path ends in a slash, so this makes a subdirectory, and the removal below has to be
    // recursive.
    std::filesystem::create_directories(dir + "1");
    std::ofstream(dir + "1/TEMPDRAW.BMP") << "y";
    hv::RemoveRunWorkDir();
    EXPECT_FALSE(std::filesystem::exists(dir));

    std::string again = hv::RunWorkDir().value();
    EXPECT_NE(again, dir);
    hv::RemoveRunWorkDir();
}

} // namespace
