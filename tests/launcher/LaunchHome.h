// A configuration home of the test's own: HV_DIRS.INI naming it as the
// launch directory, an HV_CFG.INI of the test's choosing, both loaded as the
// launcher loads them, and the working directory moved into it for the
// test (node logs are written there). Everything goes at the end.
#pragma once

#include "common/core/HvIni.h"
#include "common/core/RamFile.h"
#include "common/core/TarnTool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace hvtest {

class LaunchHome {
public:
    explicit LaunchHome(const std::string& cfg, const std::string& subdir = "home") {
        std::string tmpl = (std::filesystem::temp_directory_path() / "hvlaunch-XXXXXX").string();
        tmp_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
        home_ = tmp_ + "/" + subdir + "/";
        std::filesystem::create_directories(home_);
        write("HV_DIRS.INI", "HVLAUNCHDIR=" + home_ + "\r\n");
        write("HV_CFG.INI", cfg);
        char cwd[PATH_MAX];
        oldCwd_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        if (::chdir(home_.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << home_;
        hv::SetCommandLine({"CFG=" + home_});
        hv::Load_HV_INI();
    }
    ~LaunchHome() {
        hv::RamCloseObject(hv::DirFile);
        hv::RamCloseObject(hv::CfgFile);
        hv::DirFile = hv::CfgFile = nullptr;
        hv::SetCommandLine(std::vector<std::string>{});
        hv::SetClockForTesting({}, {});
        if (::chdir(oldCwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << oldCwd_;
        std::error_code ec;
        if (!tmp_.empty())
            std::filesystem::remove_all(tmp_, ec);
    }
    LaunchHome(const LaunchHome&) = delete;
    LaunchHome& operator=(const LaunchHome&) = delete;
    // The home, ending in '/'.
    const std::string& dir() const { return home_; }
    std::string path(const std::string& name) const { return home_ + name; }
    std::string read(const std::string& name) const {
        std::ifstream in(home_ + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(home_ + name, std::ios::binary) << bytes;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(home_ + name); }

private:
    std::string tmp_;
    std::string home_;
    std::string oldCwd_;
};

} // namespace hvtest
